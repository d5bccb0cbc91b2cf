// "site.cfg" texts of any shape: a text is taken whole or not at all (a refused one changes
// nothing), and what a taken one gives is written so that it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/SiteSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  SiteSettings s = SiteSettings::Defaults();
  const std::string before = s.Text();
  std::string error;
  if (!s.Parse(input, "site.cfg", &error)) {
    if (s.Text() != before || error.empty()) std::abort();
    return 0;
  }
  const std::string text = s.Text();
  SiteSettings back = SiteSettings::Defaults();
  if (!back.Parse(text, "site.cfg", &error) || back.Text() != text) std::abort();
  return 0;
}
