#include "core/CertStore.h"

#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/Cipher.h"

namespace certstore {

namespace {
std::string Join(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}
}  // namespace

bool LoadCa(const std::string& folder, std::string& caPem, std::string* error) {
  caPem.clear();
  std::string store = Join(folder, kStoreName), import = Join(folder, kImportName);
  if (atomicfile::IsRegularFileNoLink(import)) {
    std::string plain;
    if (atomicfile::ReadWholeFile(import, plain, error) &&
        CipherTextToFile(plain, store, error)) {
      unlink(import.c_str());
    }
    // A failed import leaves the plain file for the next try; an older store may still serve.
  }
  std::string plain;
  if (!UnCipherFileToText(store, plain, /*legacy=*/false, error)) return false;
  if (plain.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    if (error) *error = store + " holds no certificate";
    return false;
  }
  caPem.swap(plain);
  return true;
}

}  // namespace certstore
