// Frames built, enciphered, checked and deciphered per second; the frame logger's cost for a
// level-4 log of a flash write (must grow linearly with the bytes written). Each beside its floor,
// timed in the same run:
//   - a frame: the checks it carries computed alone over the same bytes (the CRC, and for an
//     enciphered frame the key set-up and AES-CBC of its enciphered span);
//   - the log: the same bytes written as hex ("XX, " per byte) into one plain string, which is
//     the bulk of the text the pane receives.
//
//   bench_link_frames [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Helpers.h"
#include "core/crypto/AES_iv.h"
#include "link/Logger.h"
#include "link/QLAP.h"

namespace {

using Clock = std::chrono::steady_clock;

double NsSince(Clock::time_point t0) { return std::chrono::duration<double, std::nano>(Clock::now() - t0).count(); }

const unsigned char kKey[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// The floor of one frame of `n` bytes: its CRC and, when enciphered, the cipher over the span
// from byte 8, as the codec must compute them at the least.
uint16_t FrameFloor(unsigned char* work, int n, bool aes, bool encipher) {
  uint16_t crc = Crc16Xmodem(work, static_cast<size_t>(n - qlap::kCrcLen));
  if (aes) {
    unsigned char iv[16] = {0};
    unsigned char out[qlap::kMaxFrame];
    AES cipher;
    cipher.SetParameters(128, 128);
    const unsigned long blocks = static_cast<unsigned long>((n - 8) / 16);
    if (encipher) {
      cipher.StartEncryption(kKey);
      cipher.Encrypt(work + 8, out, blocks, AES::CBC, iv);
    } else {
      cipher.StartDecryption(kKey);
      cipher.Decrypt(work + 8, out, blocks, AES::CBC, iv);
    }
    crc = static_cast<uint16_t>(crc ^ out[0]);
  }
  return crc;
}

void PrintFrameRatio(const char* what, bool aes, double ns, double floorNs, int n) {
  std::printf("%s %-13s %7.0f ns per frame; floor (%s over the same %d bytes) %7.0f ns -> ratio %.2f\n", what,
              aes ? "crc+aes:" : "crc:", ns, aes ? "CRC and AES-CBC alone" : "CRC alone", n, floorNs, ns / floorNs);
}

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
  const auto t0 = Clock::now();
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = BuildFrame(codec, flags, out));
  const double ns = NsSince(t0) / static_cast<double>(state.iterations());
  const auto f0 = Clock::now();
  for (int64_t i = 0; i < state.iterations(); ++i) benchmark::DoNotOptimize(FrameFloor(out, n, flags & FF_AES, true));
  const double floorNs = NsSince(f0) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(flags & FF_AES ? "crc+aes" : "crc");
  state.counters["floor_ns"] = floorNs;
  state.counters["ratio_to_floor"] = ns / floorNs;
  PrintFrameRatio("build", flags & FF_AES, ns, floorNs, n);
}
BENCHMARK(BM_Build)->Arg(0x13)->Arg(0x1F)->Iterations(200000);

void BM_Check(benchmark::State& state) {
  const unsigned char flags = static_cast<unsigned char>(state.range(0));
  CQLAP tx, rx;
  tx.SetSN("0012A3F4");
  tx.SetAesKey("0123456789ABCDEF");
  rx.SetAesKey("0123456789ABCDEF");
  unsigned char frame[qlap::kMaxFrame], work[qlap::kMaxFrame];
  const int n = BuildFrame(tx, flags, frame);
  const auto t0 = Clock::now();
  for (auto _ : state) {
    std::memcpy(work, frame, static_cast<size_t>(n));
    if (rx.ProcessQLAPRx(work, n) < 0) state.SkipWithError("frame refused");
  }
  const double ns = NsSince(t0) / static_cast<double>(state.iterations());
  const auto f0 = Clock::now();
  for (int64_t i = 0; i < state.iterations(); ++i) {
    std::memcpy(work, frame, static_cast<size_t>(n));
    benchmark::DoNotOptimize(FrameFloor(work, n, flags & FF_AES, false));
  }
  const double floorNs = NsSince(f0) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(flags & FF_AES ? "decipher+crc" : "crc");
  state.counters["floor_ns"] = floorNs;
  state.counters["ratio_to_floor"] = ns / floorNs;
  PrintFrameRatio("check", flags & FF_AES, ns, floorNs, n);
}
BENCHMARK(BM_Check)->Arg(0x13)->Arg(0x1F)->Iterations(200000);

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
  const auto t0 = Clock::now();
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
  const double ms = NsSince(t0) / 1e6 / static_cast<double>(state.iterations());
  // The floor: the same frames' bytes as hex into one string, handed on every 64 requests.
  static const wchar_t kHexDigits[] = L"0123456789ABCDEF";
  const auto f0 = Clock::now();
  for (int64_t it = 0; it < state.iterations(); ++it) {
    std::wstring text;
    size_t requests = 0, handed = 0;
    for (size_t done = 0; done < total; done += kPayload) {
      for (const auto& [bytes, len] : {std::pair<const unsigned char*, int>{frame, n}, {ack, qlap::kAckLen}}) {
        for (int i = 0; i < len; ++i) {
          text += kHexDigits[bytes[i] >> 4];
          text += kHexDigits[bytes[i] & 0x0F];
          text += L", ";
        }
        text += L'\n';
      }
      if (++requests % 64 == 0) {
        handed += text.size();
        text.clear();
      }
    }
    benchmark::DoNotOptimize(handed += text.size());
  }
  const double floorMs = NsSince(f0) / 1e6 / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
  state.counters["pane_chars"] = static_cast<double>(chars);
  state.counters["floor_ms"] = floorMs;
  state.counters["ratio_to_floor"] = ms / floorMs;
  state.SetComplexityN(static_cast<int64_t>(total));
  std::printf("log of a %4zu KiB flash write at level 4: %7.2f ms; floor (its bytes as hex into one string) %6.2f ms "
              "-> ratio %.2f\n",
              total >> 10, ms, floorMs, ms / floorMs);
}
BENCHMARK(BM_LogFlashWrite)
    ->RangeMultiplier(2)
    ->Range(256 << 10, 4 << 20)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
