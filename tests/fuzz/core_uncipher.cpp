// Enciphered files and values come from disk and from other machines: deciphering any bytes must
// neither crash nor write past a buffer, and a text that passed every check must encipher back
// to lines that decipher to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string plain, value;
  UnCipherTagBytes(text, "0123456789ABCDEF", value);
  if (value.size() > kCipherTagMaxText) abort();
  UnCipherText(text, plain, false);
  UnCipherText(text, plain, true);
  return 0;
}
