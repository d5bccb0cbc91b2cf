// The protocol engine's receiver on arbitrary input: frames, text lines, relay envelopes and
// garbage arrive in reads of arbitrary sizes, with answer matching and hand-outs in between.
// Nothing may read or write beyond the engine's buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/ProtocolLink.h"
#include "link/ProtocolQLAP.h"

namespace {

class FuzzLink : public ProtocolLink {
 public:
  FuzzLink(int type, const uint8_t* data, size_t size) : type_(type), data_(data), size_(size) {}
  int GetTypeCon() override { return type_; }
  bool SendData(const unsigned char*, int) override { return true; }
  int ReceiveData(unsigned char* buff, int max) override {
    if (pos_ >= size_) return 0;
    // The first byte of each read decides its length (1..64 bytes).
    const size_t want = 1 + (data_[pos_++] & 0x3F);
    const size_t n = std::min({want, size_ - pos_, static_cast<size_t>(max)});
    std::copy(data_ + pos_, data_ + pos_ + n, buff);
    pos_ += n;
    return static_cast<int>(n);
  }
  std::string GetLastError() override { return ""; }
  int GetTimeoutAck() override { return 3000; }
  int GetAnswerTimeOut() override { return 3000; }
  int CalcAvTimeOut(int ms) override { return ms; }
  int GetResolucioProcessRx() override { return type_ <= 1 ? 5 : 20; }
  void SetReliefMode(bool) override {}
  bool Connect() override { return true; }
  bool Disconnect() override { return true; }
  bool Done() const { return pos_ >= size_; }

 private:
  int type_;
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int type = data[0] & 0x03;
  const bool knownSN = (data[0] & 0x04) != 0;
  FuzzLink link(type, data + 1, size - 1);
  CProtocolQLAP engine;
  engine.SetLink(&link);
  engine.SetSN(knownSN ? "0012A3F4" : "FFFFFFFF");
  engine.SetAesKey("0123456789ABCDEF");
  engine.Start(4, type);
  engine.ReceiveAllIdens();
  int steps = 0;
  while (!link.Done() && steps++ < 4096) {
    engine.ProcessRx(5);
    while (engine.SearchAnswer(true)) {
      unsigned short len = 0;
      const unsigned char* p = engine.GetData(&len);
      if (p && len > CProtocolQLAP::kAnswerCapacity) __builtin_trap();
      volatile int address = engine.GetDataAddress();
      (void)address;
      (void)engine.GetTramaRx();
    }
  }
  for (int i = 0; i < 30; ++i) engine.ProcessRx(20);  // time-outs with nothing arriving
  return 0;
}
