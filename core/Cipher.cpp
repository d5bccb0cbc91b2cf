/*
 * Enciphers short strings and whole text files with AES-128 in CBC mode and gives the result as
 * hexadecimal text. A value is zero-padded to whole blocks, enciphered and followed by a CRC of
 * the enciphered bytes; reading checks the CRC first and then reverses the steps. Files go through
 * the same routines line by line, each line carrying its number in front so that its place can be
 * verified. The wxString functions wrap the byte versions, and the keys come from the site
 * settings, with a separate one for legacy data.
 */
#include "core/Cipher.h"

#include <cstring>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Helpers.h"
#include "core/SiteSettings.h"
#include "core/crypto/AES_iv.h"

namespace {

// Takes the place of the value when the text is too long or its CRC does not match, so a caller
// that ignores the result code gets this word and not damaged text.
const char kTamper[] = "Tamper";

// The AES-128 key: the first 16 character codes of the key text (NUL-padded if shorter).
void KeyBytes(const std::string& keyText, unsigned char key[16]) {
  std::memset(key, 0, 16);
  std::memcpy(key, keyText.data(), keyText.size() < 16 ? keyText.size() : 16);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives a line number as five upper-case hexadecimal digits, filled from the right: 26 becomes
// 0001A. CarriesIndex reads the same form back.
std::string Prefix(size_t i) {
  static const char digits[] = "0123456789ABCDEF";
  std::string p(5, '0');
  for (int k = 4; k >= 0; --k) {
    p[static_cast<size_t>(k)] = digits[i & 0xF];
    i >>= 4;
  }
  return p;
}

std::string Path(const wxString& p) { return std::string(p.fn_str()); }

// Whether a deciphered file line begins with its number: 5 hexadecimal digits giving `index`.
bool CarriesIndex(const std::string& value, size_t index) {
  if (value.size() < 5 || index >= kCipherFileMaxLines) return false;
  size_t n = 0;
  for (size_t k = 0; k < 5; ++k) {
    const int digit = HexValue(value[k]);
    if (digit < 0) return false;
    n = n * 16 + static_cast<size_t>(digit);
  }
  return n == index;
}

}  // namespace

std::string CalcAppAes() { return GetSiteSettings().appAesKey; }

std::string LegacyCalcAppAes() { return GetSiteSettings().legacyAppAesKey; }

// Fails at the first character above 0xFF and leaves the bytes before it in the output, so callers
// must look at the result.
bool ToLatin1(const wxString& text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.length());
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    wxUniChar c = *it;
    if (c.GetValue() > 0xFF) return false;
    bytes += static_cast<char>(c.GetValue());
  }
  return true;
}

wxString FromLatin1(const std::string& bytes) { return wxString::From8BitData(bytes.data(), bytes.size()); }

bool CipherTagBytes(const std::string& value, const std::string& keyText, std::string& out) {
  out.clear();
  if (value.size() > kCipherTagMaxValue) return false;
  // Rounds up to whole blocks: 20 bytes need 2 blocks, so the buffer holds 32 bytes plus 2 for the
  // CRC, and the text comes to 68 characters.
  size_t blocks = (value.size() + 15) / 16;
  std::vector<unsigned char> buf(blocks * 16 + 2, 0);
  std::memcpy(buf.data(), value.data(), value.size());
  if (blocks > 0) {
    unsigned char key[16], iv[16] = {0};
    KeyBytes(keyText, key);
    AES aes;
    aes.SetParameters(128, 128);
    aes.StartEncryption(key);
    aes.Encrypt(buf.data(), buf.data(), blocks, AES::CBC, iv);
  }
  CalcCRC(buf.data(), static_cast<int>(blocks * 16), &buf[blocks * 16]);
  out = HexChainToAscii(buf.data(), static_cast<int>(buf.size() * 2));
  return true;
}

TagCheck UnCipherTagBytes(const std::string& text, const std::string& keyText, std::string& out) {
  // Text under 16 characters is taken as not enciphered and handed back unchanged. The limit also
  // keeps n at 8 or more, so n - 2 below cannot wrap around.
  if (text.size() < 16) {
    out = text;
    return TagCheck::Plain;
  }
  out = kTamper;
  if (text.size() > kCipherTagMaxText) return TagCheck::TooLong;
  size_t n = text.size() / 2;  // a final odd character is ignored
  std::vector<unsigned char> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    // A character that is no hexadecimal digit counts as 0 here; it is the CRC comparison below
    // that accepts or refuses the text.
    bytes[i] = static_cast<unsigned char>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
  }
  unsigned char crc[2];
  CalcCRC(bytes.data(), static_cast<int>(n - 2), crc);
  if (crc[0] != bytes[n - 2] || crc[1] != bytes[n - 1]) return TagCheck::Tamper;
  size_t blocks = (n - 2) / 16;
  if (blocks > 0) {
    unsigned char key[16], iv[16] = {0};
    KeyBytes(keyText, key);
    AES aes;
    aes.SetParameters(128, 128);
    aes.StartDecryption(key);
    aes.Decrypt(bytes.data(), bytes.data(), blocks, AES::CBC, iv);
  }
  // The value ends at the first zero byte, which drops the padding; a value that itself held a
  // zero byte is cut there.
  size_t len = 0;
  while (len < blocks * 16 && bytes[len] != 0) ++len;
  out.assign(reinterpret_cast<const char*>(bytes.data()), len);
  return TagCheck::Ok;
}

wxString CipherTag(const wxString& value, bool legacy) {
  std::string bytes, out;
  if (!ToLatin1(value, bytes)) return wxString();
  if (!CipherTagBytes(bytes, legacy ? LegacyCalcAppAes() : CalcAppAes(), out)) return wxString();
  return wxString::FromAscii(out.c_str());
}

wxString UnCipherTag(const wxString& text, bool decipher, bool legacy, bool* checkOk) {
  if (checkOk) *checkOk = true;
  if (!decipher || text.length() < 16) return text;
  std::string bytes, out;
  if (!ToLatin1(text, bytes)) bytes.assign(text.length(), '?');  // not hex: fails the check below
  TagCheck r = UnCipherTagBytes(bytes, legacy ? LegacyCalcAppAes() : CalcAppAes(), out);
  if (checkOk) *checkOk = r == TagCheck::Ok || r == TagCheck::Plain;
  return FromLatin1(out);
}

bool CipherText(const std::string& plain, std::string& cipherText, std::string* error) {
  cipherText.clear();
  const std::string key = CalcAppAes();
  std::string out;
  size_t pos = 0, i = 0;
  // Every "\n" ends a line, and the piece after the last one is a line too (empty when the text
  // ends with a line end, or when it is empty).
  for (;;) {
    size_t end = plain.find('\n', pos);
    std::string line = plain.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (i >= kCipherFileMaxLines) {
      if (error) *error = "too many lines to encipher";
      cipherText.clear();
      return false;
    }
    if (line.size() > kCipherFileMaxLine || !CipherTagBytes(Prefix(i) + line, key, out)) {
      if (error) *error = "line " + std::to_string(i + 1) + " is too long to encipher";
      cipherText.clear();
      return false;
    }
    cipherText += out;
    cipherText += "\r\n";
    ++i;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return true;
}

// On damage this still runs to the end and leaves what it got in plain, so the caller must drop
// the text when the result is false, as UnCipherFileToText does. Each piece adds a line end, also
// the empty one after the last CRLF: two lines without a final line end come back with two line
// ends after the second.
bool UnCipherText(const std::string& cipherText, std::string& plain, bool legacy) {
  plain.clear();
  const std::string key = legacy ? LegacyCalcAppAes() : CalcAppAes();
  bool whole = true;
  size_t pos = 0;
  size_t index = 0;  // of the next enciphered line, as the writer numbered them
  std::string value;
  for (;;) {
    size_t end = cipherText.find('\n', pos);
    std::string line = cipherText.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines take no number, so they do not shift the numbers expected of later lines.
    if (!line.empty()) {
      TagCheck r = UnCipherTagBytes(line, key, value);
      if (r != TagCheck::Ok) whole = false;  // damaged, or not an enciphered line at all
      // Every line passes its own check, so lines exchanged, missing or repeated are told only by
      // their numbers: each must carry its place in the file.
      if (!CarriesIndex(value, index++)) whole = false;
      plain += value.size() > 5 ? value.substr(5) : std::string();
    }
    plain += '\n';
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return whole;
}

bool CipherTextToFile(const std::string& plain, const std::string& cipherPath, std::string* error) {
  std::string text;
  if (!CipherText(plain, text, error)) return false;
  // Enciphered files (installations, the certificate store) are the site's own: owner-only.
  return atomicfile::WriteFileAtomic(cipherPath, text, atomicfile::kOwnerOnly, error);
}

// The unnamed last argument has no effect: CipherText takes the current key, not the legacy one.
bool CipherFile(const wxString& plainPath, const wxString& cipherPath, bool) {
  std::string plain;
  if (!atomicfile::ReadWholeFile(Path(plainPath), plain)) return false;  // target untouched
  return CipherTextToFile(plain, Path(cipherPath));
}

bool UnCipherFileToText(const std::string& cipherPath, std::string& plain, bool legacy, std::string* error,
                        size_t maxBytes) {
  std::string text;
  plain.clear();
  if (!atomicfile::ReadWholeFile(cipherPath, text, error, maxBytes)) return false;
  if (!UnCipherText(text, plain, legacy)) {
    if (error) *error = cipherPath + " is damaged";
    plain.clear();
    return false;
  }
  return true;
}

bool UnCipherFile(const wxString& cipherPath, const wxString& plainPath, bool legacy) {
  std::string plain;
  if (!UnCipherFileToText(Path(cipherPath), plain, legacy)) return false;
  std::string crlf;
  crlf.reserve(plain.size() + plain.size() / 32);
  // The deciphered text has bare line feeds; the file gets CRLF, so each line feed grows by one
  // byte.
  for (char c : plain) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string target = Path(plainPath);
  // An existing target keeps its permission bits; a new one is readable and writable by its owner
  // only.
  return atomicfile::WriteFileAtomic(target, crlf, atomicfile::ModeOrDefault(target, 0600));
}
