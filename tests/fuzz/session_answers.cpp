// The device's answers to the flash signature request and to the beacon request, as any number
// of payloads of any length: the signatures and bytes taken never go beyond what was asked for
// or beyond the receiving buffer. Each payload is one length byte and up to that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "session/DeviceOps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int want = data[0];             // sectors asked for (0..255)
  const int capacity = data[1] * 16;    // beacon buffer
  std::vector<uint16_t> sigs(static_cast<size_t>(want));
  std::vector<unsigned char> buffer(static_cast<size_t>(capacity));
  int haveSigs = 0, haveBytes = 0;
  for (size_t at = 2; at < size;) {
    const size_t len = std::min<size_t>(data[at], size - at - 1);
    const unsigned char* payload = data + at + 1;
    at += 1 + len;
    const int before = haveSigs;
    haveSigs = devops::TakeSignatures(payload, static_cast<int>(len), sigs.data(), haveSigs, want);
    if (haveSigs < before || haveSigs > want || haveSigs - before > static_cast<int>(len) / 2) std::abort();
    haveBytes = devops::AppendBounded(buffer.data(), haveBytes, capacity, payload, static_cast<int>(len));
    if (haveBytes > capacity) std::abort();
  }
  return 0;
}
