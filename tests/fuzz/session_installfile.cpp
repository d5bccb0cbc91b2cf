// Installation files end to end, as the program opens them: a file in a scratch folder, deciphered
// line by line, parsed and taken into the session's installation (the model from the program's
// data folder next to the target: "Alder4" version "230"). The first byte chooses the file: the
// input as it stands (damaged enciphering), or the input as a plain text enciphered the way the
// program writes it. An installation that opens is saved and must open again.
#include <wx/log.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Cipher.h"
#include "core/SiteSettings.h"
#include "session/Pelmora.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxLogNull quiet;
  static Cpelmora* session = [] {
    SetSiteSettings(SiteSettings::Defaults());
    return new Cpelmora(nullptr);
  }();
  if (size < 1) return 0;
  std::string path = fuzz::ScratchDir() + "/site.qvi";
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    if (!CipherTextToFile(input, path)) return 0;  // lines too long or too many to encipher
  } else if (!fuzz::WriteFile(path, input)) {
    return 0;
  }
  if (!session->OpenProfile(path)) return 0;
  std::string copy = fuzz::ScratchDir() + "/copy.qvi";
  if (!session->SaveProfile(copy)) return 0;  // e.g. a value a line cannot hold
  if (!session->OpenProfile(copy)) std::abort();  // what the program saves, it opens
  session->CloseProfile();
  return 0;
}
