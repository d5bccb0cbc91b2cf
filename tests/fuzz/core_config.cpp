// "config.xml" of any shape (with or without a declaration, damaged, any encoding) loaded from a
// scratch folder. What is saved must load again, and save and load to the same text from then
// on; a file that did not load is kept aside byte for byte at the save.
#include <wx/log.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Config.h"
#include "core/SiteSettings.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxLogNull quiet;
  static const bool site = (SetSiteSettings(SiteSettings::Defaults()), true);
  (void)site;
  const std::string dir = fuzz::ScratchDir() + "/config";
  static const bool made = (std::filesystem::create_directory(dir), true);
  (void)made;
  const std::string path = dir + "/config.xml";
  std::remove((path + ".bad").c_str());
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!fuzz::WriteFile(path, input)) return 0;

  CConfig config;
  config.SetFolder(wxString::FromUTF8(dir));
  const bool loaded = config.Load();
  config.GetLast(0);
  config.GetConnectionParam(wxS("portcom"));
  config.GetSessionServer();
  config.GetCloudRequestPort();
  config.Login(wxS("admin"), wxS("admin123"));
  if (!config.Save()) return 0;  // e.g. a value the file cannot take back
  if (!loaded && fuzz::ReadFile(path + ".bad") != input) std::abort();  // the damaged file, as it was

  // Empty cloud settings read back as their defaults, so one round may change the text; from
  // then on what is saved reads back as the same text.
  CConfig again;
  again.SetFolder(wxString::FromUTF8(dir));
  if (!again.Load() || !again.Save()) std::abort();  // what we write must read, and write again
  std::string second;
  again.GenConfigXML(&second);
  CConfig third;
  third.SetFolder(wxString::FromUTF8(dir));
  if (!third.Load()) std::abort();
  std::string last;
  third.GenConfigXML(&last);
  if (last != second) std::abort();
  return 0;
}
