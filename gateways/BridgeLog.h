// The traffic log of the bridges: a rich multi-line text control that shows state messages and one
// line per chunk of bytes that crossed the bridge, newest at the bottom. It keeps at most kMaxChars
// characters: past that the oldest whole lines go, so a bridge can run for days.
#pragma once

#include <wx/string.h>

#include <cstddef>

class wxTextCtrl;

namespace bridgelog {

constexpr long kMaxChars = 200000;   // what the log holds at most
constexpr long kKeepChars = 150000;  // what is left after a trim

// The time column: the local time as the locale writes it, ",", the milliseconds, "ms", padded
// to 14 characters, then " |".
wxString TimeColumn();

// The bytes as two upper-case hex digits each, separated by ", ".
wxString HexText(const unsigned char* data, int len);
// The bytes as text: below 0x20 "x" and two hex digits, else the character of the low 7 bits.
wxString PlainText(const unsigned char* data, int len);

// Appends a state message in whatever style the log has now.
void Status(wxTextCtrl* log, const wxString& text);
// Appends one traffic line: the time column (black on a grey blue, 7-point teletype), the marker
// ">" and the bytes (7-point bold, blue for direction true, red for false, on white), then "\n".
void Traffic(wxTextCtrl* log, const unsigned char* data, int len, bool direction, bool textMode);
// Drops the oldest whole lines once the log holds more than maxChars characters, down to about
// keepChars.
void Trim(wxTextCtrl* log, long maxChars = kMaxChars, long keepChars = kKeepChars);

}  // namespace bridgelog
