// The certificate store of the cloud and production servers: "qrb.zpy", the trusted CA
// certificate(s) in PEM form enciphered as a file (core/Cipher.h), in the program folder.
//
// A plain "talvane.pem" found there (a regular file, not a link) is imported first: checked to
// hold certificates that the TLS client can load (checked in the form the store will give back),
// enciphered into "qrb.zpy" (atomically) and
// deleted once that succeeded. An import that is no such file never touches the store: it is
// renamed "talvane.pem.bad" (kept for the site to look at) and the user is told. The CA text is
// then deciphered in memory and handed to the TLS client; no plain copy is ever written.
//
// GUI thread (the message goes through the GUI seam).
#pragma once

#include <string>

namespace certstore {

constexpr const char* kStoreName = "qrb.zpy";
constexpr const char* kImportName = "talvane.pem";

// Imports a pending "talvane.pem" and returns the CA text of folder/qrb.zpy. False with a reason
// when there is no store, it is damaged, or it holds no certificate (the reason then also says
// why an import was refused).
bool LoadCa(const std::string& folder, std::string& caPem, std::string* error = nullptr);

}  // namespace certstore
