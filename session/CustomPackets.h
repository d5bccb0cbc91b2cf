// Custom packets: named raw frames that the user keeps in "tramas.sav" and sends to the device,
// either as a device frame typed in hex without its CRC, or as a plain text line.
//
// The file is Latin-1 text, one entry a line: the name, " <=> ", then the frame text, which runs to
// the end of the line and may itself hold the separator (a line is split at its first one). Lines
// end with CR LF when written; LF, CR LF and CR are accepted when read. A line without the
// separator is no entry and is skipped. The file is only ever replaced whole, atomically: a failed
// save leaves the previous file as it was.
//
// A frame text whose first character is a letter or one of the signs from 'A' (65) to 127 is a
// text line; every other text is a hex frame: its characters are taken in pairs, each giving one
// byte (high nibble first; a character that is no hex digit, a blank included, counts as 0), a
// last unpaired character is ignored. The first byte is the frame's flags byte, the rest its
// payload; the frame codec adds the CRC.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

class Cpelmora;

namespace custompackets {

constexpr const char* kFileName = "tramas.sav";
constexpr const char* kSeparator = " <=> ";
// A frame holds its flags byte and at most 127 payload bytes: 256 hex digits.
constexpr int kMaxHexDigits = 256;

struct Entry {
  wxString name;
  wxString frame;
  bool operator==(const Entry& o) const { return name == o.name && frame == o.frame; }
};

// The entries of a file's bytes, in file order (duplicates and empty names as they stand).
std::vector<Entry> Parse(const std::string& bytes);
// The file's bytes for the entries, in list order.
std::string Format(const std::vector<Entry>& entries);
// The entries of the file; none when it is missing or cannot be read.
std::vector<Entry> Load(const std::string& path);
// Replaces the file with the entries; false, with the reason in `why`, when it could not be
// written (the previous file is then untouched).
bool Save(const std::string& path, const std::vector<Entry>& entries, std::string* why);

// Why a name or a frame text cannot be stored: it would come back different from the file, or
// not at all.
enum class TextFault {
  None,
  Separator,  // a name holding " <=> " would be split there when the file is read
  LineBreak,  // a CR or LF would end the line
  NotLatin1,  // the file holds Latin-1 only
};
TextFault CheckName(const wxString& name);
TextFault CheckFrame(const wxString& frame);

// Whether the frame text is sent as a text line (its first character is 'A' to 127).
bool IsTextLine(const wxString& frame);

enum class HexFault {
  None,
  TooShort,   // fewer than 2 characters: no flags byte
  TooLong,    // more than kMaxHexDigits characters: more than a frame holds
  NotLatin1,
};
// The bytes of a hex frame text (flags byte first).
HexFault PackHex(const wxString& frame, std::vector<unsigned char>* bytes);

// Sends a frame text to the device through the session: a text line with SendAsciiFrame, a hex
// frame with TxPacket. REFUSED when the text cannot be sent as it stands (nothing goes out;
// `hexFault` or `textFault` says why); FAILED when the session did not send it (its last error
// says why).
enum class SendResult { SENT, REFUSED, FAILED };
struct SendOutcome {
  SendResult result = SendResult::REFUSED;
  HexFault hexFault = HexFault::None;
  TextFault textFault = TextFault::None;
};
SendOutcome Send(Cpelmora& session, const wxString& frame);

}  // namespace custompackets
