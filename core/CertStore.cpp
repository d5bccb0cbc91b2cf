#include "core/CertStore.h"

#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/Cipher.h"
#include "core/Tls.h"
#include "core/UiServices.h"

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
  std::string refused;  // why an import was not taken
  if (atomicfile::IsRegularFileNoLink(import)) {
    std::string plain, cipher, stored, why;
    if (!atomicfile::ReadWholeFile(import, plain, &why)) {
      // Unreadable now (permissions, a race): left in place for the next try.
      refused = why;
    } else if (plain.find('\0') != std::string::npos || !CipherText(plain, cipher) ||
               !UnCipherText(cipher, stored, /*legacy=*/false) || !tls::IsUsableCa(stored)) {
      // Checked as the store will give it back: the enciphered form keeps no NUL byte (a
      // certificate file holds none), so such a file is refused rather than stored altered.
      std::string keptAs;
      refused = import + " holds no usable certificate; the certificate store was left as it was";
      if (atomicfile::KeepAside(import, &keptAs)) refused += " and the file was renamed " + keptAs;
      Ui().Inform(wxString::FromUTF8(refused), "Certificate store", UiServices::KIND_WARNING);
    } else if (atomicfile::WriteFileAtomic(store, cipher, atomicfile::kOwnerOnly, &why)) {
      unlink(import.c_str());
    } else {
      // A failed write leaves the plain file for the next try; an older store may still serve.
      refused = why;
    }
  }
  std::string plain, why;
  if (!UnCipherFileToText(store, plain, /*legacy=*/false, &why)) {
    if (error) *error = refused.empty() ? why : refused + "; " + why;
    return false;
  }
  if (plain.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    if (error) *error = store + " holds no certificate";
    return false;
  }
  caPem.swap(plain);
  return true;
}

}  // namespace certstore
