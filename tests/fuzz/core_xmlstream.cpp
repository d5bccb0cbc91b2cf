// The streamed walk against the walk of the tree on the same bytes: both read or refuse the same
// documents, log the same, and report the same callbacks in the same order with the same names,
// contents and attributes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/XmlTrace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (xmltrace::Walk(bytes, true) != xmltrace::Walk(bytes, false)) std::abort();
  return 0;
}
