// Random PC bytes and line events through the virtual modem's command interpreter: the input is
// cut into chunks by control bytes (low 4 bits: what happens before the chunk, high 4 bits: its
// length class). What the interpreter keeps of a line stays bounded, every stream frame fits a
// frame, every order is one the device knows, and every result is one of the four codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/Hayes.h"

namespace {

class CheckingPort : public CHayes::Port {
 public:
  void SendResult(const unsigned char* bytes, int len) override {
    const std::string r(reinterpret_cast<const char*>(bytes), static_cast<size_t>(len));
    if (r != "\r\nOK\r\n" && r != "\r0\r" && r != "\r\nCONNECT\r\n" && r != "1\r" && r != "\r\nRING\r\n" &&
        r != "\r\nNO CARRIER\r\n")
      __builtin_trap();
  }
  void SendOrder(unsigned char order, const unsigned char* data, int len) override {
    if (order == CHayes::kOrderModemCall && (len != 1 || data == nullptr)) __builtin_trap();
    if (order == CHayes::kOrderComClose && len != 0) __builtin_trap();
    if (order != CHayes::kOrderModemCall && order != CHayes::kOrderComClose) __builtin_trap();
  }
  void SendStream(const unsigned char* data, int len) override {
    if (data == nullptr || len < 1 || len > CHayes::kMaxChunk) __builtin_trap();
  }
  void LogCommand(const std::string& line) override {
    if (line.size() > static_cast<size_t>(CHayes::kLineCap)) __builtin_trap();
  }
  void LogResult(const std::string&) override {}
  void LogForwarded(const unsigned char*, int len, bool) override {
    if (len < 1 || len > CHayes::kMaxChunk) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckingPort port;
  CHayes h(port);
  size_t i = 0;
  while (i < size) {
    const uint8_t control = data[i++];
    switch (control & 0x0F) {
      case 1: h.LineUp(); break;
      case 2: h.LineDown(); break;
      case 3: h.Ring(); break;
      case 4: h.SetModemMode(static_cast<char>(control)); break;
      default: break;
    }
    // Length classes: short chunks, and up to 1024 bytes (taken in pieces of at most 512).
    const size_t want = (control >> 4) == 0x0F ? 1024 : (control >> 4) * 7 + 1;
    const size_t n = want < size - i ? want : size - i;
    if (n == 0) break;
    h.ProcessFrameFromPC(data + i, static_cast<int>(n));
    i += n;
    if (h.Line().size() > static_cast<size_t>(CHayes::kLineCap)) __builtin_trap();
  }
  return 0;
}
