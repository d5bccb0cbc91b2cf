// Texts of the model layer are Latin-1 bytes (the encoding of the model, language and
// installation files); the toolkit's strings are Unicode. These convert at that edge without the
// locale. A character outside Latin-1 cannot be held and becomes '?', so a text never empties.
#pragma once

#include <wx/string.h>

#include <string>

namespace model {

inline std::string ToLatin1(const wxString& text) {
  std::string out;
  out.reserve(text.length());
  for (wxUniChar c : text) {
    const wxUint32 v = c.GetValue();
    out += v <= 0xFF ? static_cast<char>(static_cast<unsigned char>(v)) : '?';
  }
  return out;
}

inline wxString FromLatin1(const std::string& bytes) {
  return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

}  // namespace model
