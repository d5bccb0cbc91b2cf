// Custom packet files of any bytes: every entry read must be storable and come back unchanged
// from a rewrite, and every frame text must pack within a frame or be refused.
#include "session/CustomPackets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace cp = custompackets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<cp::Entry> entries = cp::Parse(bytes);
  if (cp::Parse(cp::Format(entries)) != entries) std::abort();
  for (const cp::Entry& e : entries) {
    if (cp::CheckName(e.name) != cp::TextFault::None || cp::CheckFrame(e.frame) != cp::TextFault::None) std::abort();
    std::vector<unsigned char> frame;
    const cp::HexFault fault = cp::PackHex(e.frame, &frame);
    if (fault == cp::HexFault::None && (frame.empty() || frame.size() > cp::kMaxHexDigits / 2)) std::abort();
    if (fault != cp::HexFault::None && !frame.empty()) std::abort();
    (void)cp::IsTextLine(e.frame);
  }
  return 0;
}
