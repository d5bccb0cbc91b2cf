// The JSON reader takes answers from servers: it must refuse or accept any bytes without
// crashing, and whatever it accepts must write back into text it accepts again, equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (int flags : {wxJSONREADER_STRICT, wxJSONREADER_TOLERANT}) {
    wxJSONReader reader(flags);
    wxJSONValue v;
    if (reader.Parse(text, &v) != 0) continue;
    std::string written = wxJSONWriter::ToUtf8(v);
    wxJSONValue back;
    if (wxJSONReader(wxJSONREADER_STRICT).Parse(written, &back) != 0) abort();
    if (!(back == v)) abort();
  }
  return 0;
}
