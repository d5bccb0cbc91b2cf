// Cloud login answers of any shape (the server's bytes, read as text): the level is taken only
// from a whole JSON answer with an integer "privlevel".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Login.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CloudLoginAnswer a = ParseCloudLoginAnswer(std::string(reinterpret_cast<const char*>(data), size));
  if (!a.valid && a.privLevel != PRIV_NONE) std::abort();
  return 0;
}
