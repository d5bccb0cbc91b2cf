// Device bytes and user texts of any shape through the value codec of every data type: decoding
// a short answer, normalising and encoding must stay within their buffers and never hit undefined
// behaviour (out-of-range numbers included).
#include "model/ProfileKey.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int code = data[0] % (CProfileKey::kMaxType + 2);  // includes 29, which is refused
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;

  CProfileKey key;
  key.SetTypeData(code);
  key.SetVal(rest, n);  // bounded: refuses answers shorter than the type
  std::string text(reinterpret_cast<const char*>(rest), n);
  key.SetStringVal(text);
  const unsigned char* raw = key.GetVal();
  key.VerifyVal(raw, static_cast<size_t>(key.GetValLength()));
  CProfileKey back;
  back.SetTypeData(code);
  back.SetVal(raw, CProfileKey::kRawSize);
  return 0;
}
