// "talvane.pem" of any shape put beside a working certificate store: the store is replaced only
// by an import the TLS client can use in the form the store gives back, and otherwise stays byte
// for byte with the import kept aside; the CA handed out is always what the store holds.
#include <wx/log.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/CertStore.h"
#include "core/Cipher.h"
#include "core/SiteSettings.h"
#include "core/Tls.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tools/tls-test-server/TlsTestServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxLogNull quiet;
  static const std::string ca = [] {
    SetSiteSettings(SiteSettings::Defaults());
    return tlstest::MakePki().caCertPem;
  }();
  const std::string dir = fuzz::ScratchDir() + "/certs";
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directory(dir);
  const std::string store = dir + "/qrb.zpy", import = dir + "/talvane.pem";
  if (!CipherTextToFile(ca, store)) std::abort();
  const std::string storeBytes = fuzz::ReadFile(store);
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!fuzz::WriteFile(import, input)) return 0;

  std::string pem, error;
  if (!certstore::LoadCa(dir, pem, &error)) std::abort();  // the old store serves at least
  if (std::filesystem::exists(import)) std::abort();       // taken or kept aside, never left
  if (fuzz::ReadFile(store) == storeBytes) {
    if (pem.compare(0, ca.size(), ca) != 0 || fuzz::ReadFile(import + ".bad") != input) std::abort();
  } else {
    // Replaced: by a text without NUL bytes that the client can use, and handed out as stored.
    std::string stored;
    if (input.find('\0') != std::string::npos || !UnCipherFileToText(store, stored, false) ||
        !tls::IsUsableCa(stored) || pem != stored)
      std::abort();
  }
  return 0;
}
