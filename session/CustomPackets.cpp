/*
 * Converts between the stored text lines and name/frame pairs, and turns a frame text into
 * something the session can send. Load and Save wrap Parse and Format with file access. Format
 * writes entries without testing them, so CheckName and CheckFrame have to be asked beforehand if
 * a text is to survive the round trip. Send picks the text or hex route from the first character
 * alone, then validates before calling the session.
 */
#include "session/CustomPackets.h"

#include <cstring>

#include "core/AtomicFile.h"
#include "core/Helpers.h"
#include "model/Latin1.h"
#include "session/Pelmora.h"

namespace custompackets {

namespace {

bool AllLatin1(const wxString& text) {
  for (wxUniChar c : text) {
    if (c.GetValue() > 0xFF) return false;
  }
  return true;
}

bool HasLineBreak(const wxString& text) { return text.find_first_of(wxS("\r\n")) != wxString::npos; }

}  // namespace

std::vector<Entry> Parse(const std::string& bytes) {
  std::vector<Entry> entries;
  const size_t sepLen = std::strlen(kSeparator);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    // CR LF is one line end; a lone CR or LF is one too.
    at = end;
    // The order matters: CR then LF is consumed as a pair. LF then CR counts as two ends, and the
    // empty line between them is skipped for lack of a separator.
    if (at < bytes.size() && bytes[at] == '\r') ++at;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
    // The first match splits the line: "a <=> b <=> c" gives the name "a" and the frame "b <=> c".
    const size_t sep = line.find(kSeparator);
    if (sep == std::string::npos) continue;
    entries.push_back({model::FromLatin1(line.substr(0, sep)), model::FromLatin1(line.substr(sep + sepLen))});
  }
  return entries;
}

std::string Format(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    out += model::ToLatin1(e.name);
    out += kSeparator;
    out += model::ToLatin1(e.frame);
    out += "\r\n";
  }
  return out;
}

std::vector<Entry> Load(const std::string& path) {
  std::string bytes;
  if (!atomicfile::ReadWholeFile(path, bytes)) return {};
  return Parse(bytes);
}

bool Save(const std::string& path, const std::vector<Entry>& entries, std::string* why) {
  return atomicfile::WriteFileAtomic(path, Format(entries), atomicfile::ModeOrDefault(path, 0644), why);
}

TextFault CheckName(const wxString& name) {
  if (HasLineBreak(name)) return TextFault::LineBreak;
  if (!AllLatin1(name)) return TextFault::NotLatin1;
  if (name.find(wxString::FromAscii(kSeparator)) != wxString::npos) return TextFault::Separator;
  return TextFault::None;
}

TextFault CheckFrame(const wxString& frame) {
  // The frame runs to the end of the line, so a separator inside it comes back as it stands.
  if (HasLineBreak(frame)) return TextFault::LineBreak;
  if (!AllLatin1(frame)) return TextFault::NotLatin1;
  return TextFault::None;
}

bool IsTextLine(const wxString& frame) {
  if (frame.empty()) return false;
  const wxUint32 c = frame[0].GetValue();
  // This takes in the hex letters too: "A0" goes out as text, whereas "0A" is packed as a byte.
  return c >= 'A' && c <= 127;
}

HexFault PackHex(const wxString& frame, std::vector<unsigned char>* bytes) {
  bytes->clear();
  // Must precede the casts below, which keep only the low eight bits: U+0130 would otherwise pass
  // as the digit "0" (0x30).
  if (!AllLatin1(frame)) return HexFault::NotLatin1;
  const size_t n = frame.length();
  if (n < 2) return HexFault::TooShort;
  if (n > static_cast<size_t>(kMaxHexDigits)) return HexFault::TooLong;
  // Stops before an unpaired last character, so "10A" yields the single byte 0x10.
  for (size_t i = 0; i + 1 < n; i += 2) {
    const auto hi = static_cast<unsigned char>(frame[i].GetValue());
    const auto lo = static_cast<unsigned char>(frame[i + 1].GetValue());
    bytes->push_back(static_cast<unsigned char>(ascii2nibble(hi) << 4 | ascii2nibble(lo)));
  }
  return HexFault::None;
}

SendOutcome Send(Cpelmora& session, const wxString& frame) {
  SendOutcome out;
  // The outcome starts as REFUSED, so the early returns below only have to fill in the fault.
  if (IsTextLine(frame)) {
    if (!AllLatin1(frame)) {
      out.textFault = TextFault::NotLatin1;
      return out;
    }
    const std::string text = model::ToLatin1(frame);
    out.result = session.SendAsciiFrame(text, static_cast<int>(text.size())) ? SendResult::SENT : SendResult::FAILED;
    return out;
  }
  std::vector<unsigned char> bytes;
  out.hexFault = PackHex(frame, &bytes);
  if (out.hexFault != HexFault::None) return out;
  // PackHex accepted at least two characters, so bytes[0] exists. Two digits give a payload of 0
  // and a null pointer; 256 digits give 128 bytes, a payload of 127.
  const int payload = static_cast<int>(bytes.size()) - 1;
  out.result = session.TxPacket(bytes[0], payload > 0 ? bytes.data() + 1 : nullptr, payload) ? SendResult::SENT
                                                                                               : SendResult::FAILED;
  return out;
}

}  // namespace custompackets
