// "lang.xml" of any shape loaded from a scratch folder, then looked up by keys taken from the
// input: loading adds what it can, lookups never fail.
#include <wx/log.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Language.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxLogNull quiet;
  const std::string path = fuzz::ScratchDir() + "/lang.xml";
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!fuzz::WriteFile(path, input)) return 0;
  CLanguage lang;
  lang.Load(wxString::FromUTF8(path));
  lang.GetLastError();
  // Keys as they may stand in the file: every run of name characters of the input.
  std::string key;
  for (size_t i = 0; i <= input.size(); ++i) {
    const char c = i < input.size() ? input[i] : ' ';
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      key += c;
      continue;
    }
    if (!key.empty()) {
      lang.GetAppMiss(key.c_str());
      lang.GetModelMiss(key.c_str());
      lang.GetModelMiss(wxString::FromAscii(key.c_str()));
      key.clear();
    }
  }
  return 0;
}
