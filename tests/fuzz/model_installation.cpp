// Installation texts of any shape read into a profile whose control panel model loads from a
// temporary data folder: the reader must survive every element order, repeated or foreign
// components, odd ids, numbers and texts. What was read is written back, and a text that the
// writer accepts must read again.
#include "model/DevProfile.h"
#include "model/InstallFormat.h"
#include "tests/fuzz/FuzzSupport.h"

#include <wx/log.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxLogNull quiet;  // parse errors go to the toolkit's log
  static const std::string dir = fuzz::ModelDataDir();
  static CDevProfile profile;
  static CDevProfile again;

  profile.Clear();
  profile.GetControlPanel()->SetDataDir(dir);
  profile.ReadText(std::string(reinterpret_cast<const char*>(data), size));
  profile.GetChanges();
  profile.GetpKeyVal("SN");
  profile.GetpKeyInstalador();

  std::string text;
  if (install::WriteInstallationText(*profile.GetDataObj(), *profile.GetControlPanel(), text, nullptr, nullptr) &&
      profile.GettotOk() && !profile.GetControlPanel()->GetModel().empty()) {
    again.Clear();
    again.GetControlPanel()->SetDataDir(dir);
    if (!again.ReadText(text)) std::abort();  // what the writer accepts must be a document
  }
  return 0;
}
