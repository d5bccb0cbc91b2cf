// Enciphered text forms of stored values and of whole text files.
//
// A value (`CipherTagText`): the value's bytes padded with NULs to a multiple of 16, AES-128-CBC
// with a zero IV under a key text (its first 16 character codes are the key), the CRC-16/XMODEM
// of the cipher bytes appended high byte first, all written as upper-case hex. A value holds at
// most 1008 bytes; an enciphered text at most 2048 characters. Longer input is refused.
//
// A file (`CipherFileText`): each plain line i, prefixed with i as 5 upper-case hex digits, as one
// enciphered value under AppAesKey, one per line, CR LF on disk. Plain lines hold at most 1003
// characters, a file at most 1,048,576 lines.
//
// The key texts come from the site settings (core/SiteSettings.h): AppAesKey for files (and the
// device link's default frame key), LegacyAppAesKey for the values of "config.xml".
//
// A value whose check fails deciphers to "Tamper", and the caller is told (`checkOk`/the result),
// so that a damaged value is never taken for a real one. A file with a damaged line, or with a
// line whose number is not its place among the enciphered lines (lines exchanged, missing or
// repeated), is reported as not read. Plain texts can stay in memory: every file form has an in-memory form.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>

// The key texts of the running site settings.
std::string CalcAppAes();
std::string LegacyCalcAppAes();

constexpr size_t kCipherTagMaxValue = 1008;
constexpr size_t kCipherTagMaxText = 2048;
constexpr size_t kCipherFileMaxLine = 1003;
constexpr size_t kCipherFileMaxLines = 0x100000;

enum class TagCheck {
  Ok,       // deciphered, check passed
  Plain,    // returned unchanged (shorter than 16 characters)
  Tamper,   // check failed: the result is "Tamper"
  TooLong,  // longer than an enciphered text can be: the result is "Tamper"
};

// ---- byte level (Latin-1 bytes) ----
// False when the value is longer than kCipherTagMaxValue.
bool CipherTagBytes(const std::string& value, const std::string& keyText, std::string& out);
TagCheck UnCipherTagBytes(const std::string& text, const std::string& keyText, std::string& out);

// ---- values as the settings hold them ----
// Under LegacyAppAesKey when legacy, else AppAesKey. Empty text when the value cannot be
// enciphered (too long, or a character outside Latin-1); an empty value gives "0000".
wxString CipherTag(const wxString& value, bool legacy);
// The text unchanged when !decipher or shorter than 16 characters; otherwise the plain value, or
// "Tamper" when the check fails (then *checkOk is false).
wxString UnCipherTag(const wxString& text, bool decipher, bool legacy, bool* checkOk = nullptr);

// ---- whole texts in memory ("\n" separates plain lines; CR before it is dropped) ----
bool CipherText(const std::string& plain, std::string& cipherText, std::string* error = nullptr);
// The plain text, each line followed by "\n" (also after the empty piece that follows the
// file's last line end). Blank lines carry no number and give empty plain lines. False when a
// line failed its check, is no enciphered line or does not carry its number (`plain` must then
// not be trusted).
bool UnCipherText(const std::string& cipherText, std::string& plain, bool legacy);

// ---- files ----
// Reads the plain file first; writes the cipher file atomically (a temporary file in the
// target's folder, renamed on success) and owner-only (0600): a failure leaves an existing
// target untouched.
bool CipherFile(const wxString& plainPath, const wxString& cipherPath, bool unused = false);
bool CipherTextToFile(const std::string& plain, const std::string& cipherPath, std::string* error = nullptr);
// Writes the plain text (CR LF line ends) only when the whole file deciphered; false for a
// missing or damaged file (the plain file is then neither created nor changed).
bool UnCipherFile(const wxString& cipherPath, const wxString& plainPath, bool legacy);
// Deciphers a file into memory; false when missing, damaged or larger than maxBytes.
bool UnCipherFileToText(const std::string& cipherPath, std::string& plain, bool legacy, std::string* error = nullptr,
                        size_t maxBytes = SIZE_MAX);

inline bool CipherBinFile(const wxString& plainPath, const wxString& cipherPath, bool unused = false) {
  return CipherFile(plainPath, cipherPath, unused);
}
inline bool UnCipherBinFile(const wxString& cipherPath, const wxString& plainPath, bool legacy) {
  return UnCipherFile(cipherPath, plainPath, legacy);
}

// Latin-1 edge: false when the text holds a character outside Latin-1.
bool ToLatin1(const wxString& text, std::string& bytes);
wxString FromLatin1(const std::string& bytes);
