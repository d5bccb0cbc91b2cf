/*
 * Turns names into file-system bytes and back, reading bytes that do not decode as Latin-1.
 */
#include "core/FileName.h"

std::string FileNameBytes(const wxString& name) { return std::string(name.fn_str()); }

wxString FileNameText(const std::string& bytes) {
  wxString text(bytes.data(), *wxConvFileName, bytes.size());
  if (text.empty() && !bytes.empty()) text = wxString::From8BitData(bytes.data(), bytes.size());
  return text;
}
