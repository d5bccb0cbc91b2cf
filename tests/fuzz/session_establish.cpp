// Establish answers of any content (result code, then the device's identity record) taken by a
// session whose installation holds the model "Alder4" version "230" (from the program's data
// folder next to the target), at the privilege levels that change the checks, with and without
// firmware mode. The headless GUI seam answers every question with cancel.
#include <wx/log.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/SiteSettings.h"
#include "session/Pelmora.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxLogNull quiet;
  static Cpelmora* session = [] {
    SetSiteSettings(SiteSettings::Defaults());
    auto* s = new Cpelmora(nullptr);
    if (!s->NewInstal("Alder4", "230", nullptr)) std::abort();  // the model must be there
    s->controlPanel = s->profile.GetControlPanel();
    return s;
  }();
  if (size < 1) return 0;
  static const int kLevels[] = {1, 2, 3, 4, 5, 10};
  session->privLevel = kLevels[(data[0] & 0x0F) % 6];
  session->firmwareMode = (data[0] & 0x10) != 0;
  session->TakeConnectAnswer(data + 1, size - 1);
  session->controlPanel->SetModel("Alder4");
  session->controlPanel->SetVersion("230");
  return 0;
}
