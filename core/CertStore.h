// The certificate store of the cloud and production servers: "qrb.zpy", the trusted CA
// certificate(s) in PEM form enciphered as a file (core/Cipher.h), in the program folder.
//
// A plain "talvane.pem" found there (a regular file, not a link) is imported first: enciphered
// into "qrb.zpy" (atomically) and deleted once that succeeded. The CA text is then deciphered in
// memory and handed to the TLS client; no plain copy is ever written.
#pragma once

#include <string>

namespace certstore {

constexpr const char* kStoreName = "qrb.zpy";
constexpr const char* kImportName = "talvane.pem";

// Imports a pending "talvane.pem" and returns the CA text of folder/qrb.zpy. False with a reason
// when there is no store, it is damaged, or it holds no certificate.
bool LoadCa(const std::string& folder, std::string& caPem, std::string* error = nullptr);

}  // namespace certstore
