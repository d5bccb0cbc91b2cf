// Test certificates made at run time with wolfCrypt's certificate generation.
#include <arpa/inet.h>

#include <cstring>
#include <stdexcept>

#include "tools/tls-test-server/TlsTestServer.h"

// clang-format off
#include <wolfssl/options.h>
#include <wolfssl/wolfcrypt/settings.h>
#include <wolfssl/wolfcrypt/asn_public.h>
#include <wolfssl/wolfcrypt/ecc.h>
#include <wolfssl/wolfcrypt/random.h>
// clang-format on

#if !defined(WOLFSSL_CERT_GEN) || !defined(WOLFSSL_ALT_NAMES) || !defined(HAVE_ECC)
#error "the TLS test server needs wolfSSL with certificate generation, alternative names and ECC"
#endif

namespace tlstest {
namespace {

// wolfCrypt reports errors as negative numbers, while some calls return a size on success;
// anything from 0 up therefore passes. The exception unwinds MakePki, whose Rng and Key objects
// free themselves.
void Check(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string("test certificates: ") + what + " failed (" + std::to_string(rc) + ")");
}

// DER tag-length-value with a definite length.
std::string Tlv(unsigned char tag, const std::string& value) {
  // Lengths below 128 take one byte. Longer ones start with a byte that tells how many length
  // bytes follow: 200 is 81 C8 and 300 is 82 01 2C. The value must stay below 65536 bytes, as two
  // length bytes are the most written here.
  std::string out(1, static_cast<char>(tag));
  size_t n = value.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else if (n < 0x100) {
    out += '\x81';
    out += static_cast<char>(n);
  } else {
    out += '\x82';
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
  }
  return out + value;
}

// GeneralNames: dNSName is [2] IA5String, iPAddress is [7] OCTET STRING (4 or 16 bytes).
std::string AltNames(const std::vector<std::string>& dns, const std::vector<std::string>& ips) {
  std::string names;
  for (const std::string& d : dns) names += Tlv(0x82, d);
  for (const std::string& ip : ips) {
    unsigned char buf[16];
    if (inet_pton(AF_INET, ip.c_str(), buf) == 1) {
      names += Tlv(0x87, std::string(reinterpret_cast<char*>(buf), 4));
    } else if (inet_pton(AF_INET6, ip.c_str(), buf) == 1) {
      names += Tlv(0x87, std::string(reinterpret_cast<char*>(buf), 16));
    } else {
      throw std::runtime_error("test certificates: not an IP address: " + ip);
    }
  }
  // The names are wrapped in a SEQUENCE; two empty lists still give one, 30 00.
  return Tlv(0x30, names);
}

std::string ToPem(const unsigned char* der, int derSz, int type) {
  // Base64 makes 4 characters of 3 bytes, so twice the DER size plus 256 has room for the line
  // breaks and the BEGIN and END lines too. For 300 bytes that is 856, of which 400 are base64.
  // The unused end is cut off below.
  std::string pem(static_cast<size_t>(derSz) * 2 + 256, '\0');
  int n = wc_DerToPem(der, static_cast<word32>(derSz), reinterpret_cast<byte*>(&pem[0]),
                      static_cast<word32>(pem.size()), type);
  Check(n, "PEM encoding");
  pem.resize(static_cast<size_t>(n));
  return pem;
}

std::string KeyPem(ecc_key* key) {
  unsigned char der[512];
  int n = wc_EccKeyToDer(key, der, sizeof der);
  Check(n, "key encoding");
  return ToPem(der, n, ECC_PRIVATEKEY_TYPE);
}

void SetName(CertName& name, const std::string& cn) {
  // strncpy writes no terminator when it cuts a long name, so the last byte of each field is left
  // alone. It is zero because wc_InitCert cleared the structure, which must therefore run before
  // SetName.
  std::strncpy(name.country, "ES", CTC_NAME_SIZE - 1);
  std::strncpy(name.org, "Pelmora tests", CTC_NAME_SIZE - 1);
  std::strncpy(name.commonName, cn.c_str(), CTC_NAME_SIZE - 1);
}

struct Rng {
  WC_RNG rng;
  Rng() { Check(wc_InitRng(&rng), "random generator"); }
  ~Rng() { wc_FreeRng(&rng); }
};

struct Key {
  ecc_key key;
  explicit Key(WC_RNG* rng) {
    Check(wc_ecc_init(&key), "key init");
    // The curve follows from the key size: 32 bytes selects P-256, which goes with the SHA-256
    // ECDSA signatures used below.
    Check(wc_ecc_make_key(rng, 32, &key), "key generation");
  }
  ~Key() { wc_ecc_free(&key); }
};

}  // namespace

// Makes two key pairs and two certificates in a fixed order: the authority first, because the
// server certificate takes its issuer name from the finished authority certificate and its
// signature from the authority's key.
Pki MakePki(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses,
            const std::string& commonName) {
  Rng rng;
  Key caKey(&rng.rng);
  Key serverKey(&rng.rng);
  std::vector<unsigned char> caDer(4096), der(4096);
  // One structure serves both certificates; the second wc_InitCert clears what the authority had
  // set.
  auto cert = std::make_unique<Cert>();  // large (alternative names buffer)

  // Certificate authority, self-signed.
  Check(wc_InitCert(cert.get()), "certificate init");
  SetName(cert->subject, "Pelmora Test CA");
  cert->isCA = 1;
  cert->sigType = CTC_SHA256wECDSA;
  cert->daysValid = 30;
  Check(wc_SetKeyUsage(cert.get(), "keyCertSign,cRLSign,digitalSignature"), "key usage");
  Check(wc_SetSubjectKeyIdFromPublicKey_ex(cert.get(), ECC_TYPE, &caKey.key), "subject key id");
  // Writes the unsigned body into caDer and its length into bodySz. wc_SignCert then signs that
  // body in place and returns the size of the whole certificate, so the two calls must keep this
  // order. With no issuer set, the subject is used as issuer too.
  Check(wc_MakeCert(cert.get(), caDer.data(), static_cast<word32>(caDer.size()), nullptr, &caKey.key, &rng.rng),
        "CA body");
  int caSz = wc_SignCert(cert->bodySz, cert->sigType, caDer.data(), static_cast<word32>(caDer.size()), nullptr,
                         &caKey.key, &rng.rng);
  Check(caSz, "CA signature");

  // Server certificate, signed by the CA.
  Check(wc_InitCert(cert.get()), "certificate init");
  SetName(cert->subject, commonName);
  cert->isCA = 0;
  cert->sigType = CTC_SHA256wECDSA;
  cert->daysValid = 30;
  // Copies the authority's subject from its DER, so caSz must be the signed size.
  Check(wc_SetIssuerBuffer(cert.get(), caDer.data(), caSz), "issuer");
  std::string alt = AltNames(dnsNames, ipAddresses);
  // altNames is a fixed array inside Cert, so the size is checked before the copy.
  if (alt.size() > sizeof(cert->altNames)) throw std::runtime_error("test certificates: too many names");
  std::memcpy(cert->altNames, alt.data(), alt.size());
  cert->altNamesSz = static_cast<int>(alt.size());
  Check(wc_SetKeyUsage(cert.get(), "digitalSignature,keyAgreement"), "key usage");
  // Derived from the same key as the authority's subject key id, so the two match and a client can
  // link the certificates.
  Check(wc_SetAuthKeyIdFromPublicKey_ex(cert.get(), ECC_TYPE, &caKey.key), "authority key id");
  // The body carries the server's public key, whereas the signature below is made with the
  // authority's key.
  Check(wc_MakeCert(cert.get(), der.data(), static_cast<word32>(der.size()), nullptr, &serverKey.key, &rng.rng),
        "server body");
  int sz = wc_SignCert(cert->bodySz, cert->sigType, der.data(), static_cast<word32>(der.size()), nullptr,
                       &caKey.key, &rng.rng);
  Check(sz, "server signature");

#ifdef FP_ECC
  wc_ecc_fp_free();  // the calling thread's EC point cache
#endif
  Pki pki;
  pki.caCertPem = ToPem(caDer.data(), caSz, CERT_TYPE);
  pki.caKeyPem = KeyPem(&caKey.key);
  pki.certPem = ToPem(der.data(), sz, CERT_TYPE);
  // The keys leave as PEM text, since the Key objects are freed on return.
  pki.keyPem = KeyPem(&serverKey.key);
  return pki;
}

}  // namespace tlstest
