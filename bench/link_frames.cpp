// Frames built, enciphered, checked and deciphered per second; the frame logger's cost for a
// level-4 log of a flash write (must grow linearly with the bytes written).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "link/Logger.h"
#include "link/QLAP.h"

namespace {

constexpr int kPayload = 256;  // the data bytes of one request on network links

int BuildFrame(CQLAP& codec, unsigned char flags, unsigned char* out) {
  static unsigned char payload[kPayload + 4];
  codec.FormatHeader(flags, 0, 0, "");
  codec.AddBlock(0xFF, payload, kPayload + 4);
  const int n = codec.CloseFr(out);
  codec.UpdateTry(1, n, out);
  return n;
}

void BM_Build(benchmark::State& state) {
  const unsigned char flags = static_cast<unsigned char>(state.range(0));
  CQLAP codec;
  codec.SetSN("0012A3F4");
  codec.SetAesKey("0123456789ABCDEF");
  unsigned char out[qlap::kMaxFrame];
  for (auto _ : state) benchmark::DoNotOptimize(BuildFrame(codec, flags, out));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(flags & FF_AES ? "crc+aes" : "crc");
}
BENCHMARK(BM_Build)->Arg(0x13)->Arg(0x1F);

void BM_Check(benchmark::State& state) {
  const unsigned char flags = static_cast<unsigned char>(state.range(0));
  CQLAP tx, rx;
  tx.SetSN("0012A3F4");
  tx.SetAesKey("0123456789ABCDEF");
  rx.SetAesKey("0123456789ABCDEF");
  unsigned char frame[qlap::kMaxFrame], work[qlap::kMaxFrame];
  const int n = BuildFrame(tx, flags, frame);
  for (auto _ : state) {
    std::memcpy(work, frame, static_cast<size_t>(n));
    if (rx.ProcessQLAPRx(work, n) < 0) state.SkipWithError("frame refused");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(flags & FF_AES ? "decipher+crc" : "crc");
}
BENCHMARK(BM_Check)->Arg(0x13)->Arg(0x1F);

class CountingSink : public ILogSink {
 public:
  void AppendLines(const std::vector<LogLine>& lines) override {
    for (const auto& l : lines) chars += l.Length() + 1;
  }
  void RemoveFront(size_t n) override { chars -= n; }
  size_t chars = 0;
};

// A flash write of range(0) bytes as the log shows it at level 4: per request the mark, the
// frame with all its bytes, and the device's ACK; the GUI drains the queue every 64 requests.
void BM_LogFlashWrite(benchmark::State& state) {
  const size_t total = static_cast<size_t>(state.range(0));
  CQLAP codec;
  codec.SetSN("0012A3F4");
  unsigned char frame[qlap::kMaxFrame];
  const int n = BuildFrame(codec, 0x13, frame);
  unsigned char ack[qlap::kAckLen];
  std::memcpy(ack, frame, 16);
  ack[1] = 0xF1;
  size_t chars = 0;
  for (auto _ : state) {
    CLogger log;
    CountingSink sink;
    log.SetSink(&sink);
    log.SetLevel(4);
    size_t requests = 0;
    for (size_t done = 0; done < total; done += kPayload) {
      log.MostraChar('>');
      log.MostraTrama(frame, n);
      log.MostraChar('<');
      log.MostraTrama(ack, qlap::kAckLen);
      if (++requests % 64 == 0) log.Flush();
    }
    log.Flush();
    chars = sink.chars;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
  state.counters["pane_chars"] = static_cast<double>(chars);
  state.SetComplexityN(static_cast<int64_t>(total));
}
BENCHMARK(BM_LogFlashWrite)->RangeMultiplier(2)->Range(256 << 10, 4 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
