/*
 * Formats bridge traffic and writes it to a text control of limited size. Traffic joins the time
 * column and the bytes, as hex or as text, into one line; Status appends a message as it is. Both
 * end in Trim, and all three ignore a null control.
 */
#include "gateways/BridgeLog.h"

#include <wx/datetime.h>
#include <wx/font.h>
#include <wx/textctrl.h>

#include "core/Helpers.h"

namespace bridgelog {

wxString TimeColumn() {
  const wxDateTime now = wxDateTime::UNow();
  wxString column = now.Format("%X") + wxString::Format(",%03dms", now.GetMillisecond());
  // Only short columns are padded: "14:05:09,042ms" already has 14 characters, and a longer locale
  // format is left whole.
  if (column.length() < 14) column.append(14 - column.length(), ' ');
  return column + " |";
}

wxString HexText(const unsigned char* data, int len) {
  wxString out;
  // Four characters for each byte, two digits and ", ", is slightly too much: three bytes reserve
  // 12 and use 10.
  out.reserve(static_cast<size_t>(len) * 4);
  for (int i = 0; i < len; ++i) {
    if (i > 0) out += ", ";
    out += static_cast<char>(nibble2ascii(data[i] >> 4));
    out += static_cast<char>(nibble2ascii(data[i]));
  }
  return out;
}

wxString PlainText(const unsigned char* data, int len) {
  wxString out;
  out.reserve(static_cast<size_t>(len));
  for (int i = 0; i < len; ++i) {
    if (data[i] < 0x20) {
      out += 'x';
      out += static_cast<char>(nibble2ascii(data[i] >> 4));
      out += static_cast<char>(nibble2ascii(data[i]));
    } else {
      // The top bit is dropped, so 0xC1 shows as "A"; a byte below 0x20, such as 0x05, has become
      // "x05" above.
      out += static_cast<wxChar>(data[i] & 0x7F);
    }
  }
  return out;
}

void Status(wxTextCtrl* log, const wxString& text) {
  if (!log) return;
  log->AppendText(text);
  Trim(log);
}

void Traffic(wxTextCtrl* log, const unsigned char* data, int len, bool direction, bool textMode) {
  if (!log || !data || len <= 0) return;
  const wxFont teletype(7, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
  log->SetDefaultStyle(wxTextAttr(*wxBLACK, wxColour(214, 218, 234), teletype));
  log->AppendText(TimeColumn());
  const wxFont bold(7, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
  // This style remains the default afterwards, so a following Status message appears in it.
  log->SetDefaultStyle(wxTextAttr(direction ? *wxBLUE : *wxRED, *wxWHITE, bold));
  log->AppendText(">");
  log->AppendText((textMode ? PlainText(data, len) : HexText(data, len)) + "\n");
  Trim(log);
}

void Trim(wxTextCtrl* log, long maxChars, long keepChars) {
  if (!log) return;
  const long length = log->GetLastPosition();
  if (length <= maxChars) return;
  // Cut after a line end, so that no line is left half.
  const wxString text = log->GetRange(length - keepChars, length);
  const size_t nl = text.find('\n');
  // With 200100 characters and 150000 to keep, the search starts at 50100; a line end 30
  // characters on gives a cut at 50131. Without a line end the cut is at 50100.
  const long cut = length - keepChars + (nl == wxString::npos ? 0 : static_cast<long>(nl) + 1);
  log->Remove(0, cut);
}

}  // namespace bridgelog
