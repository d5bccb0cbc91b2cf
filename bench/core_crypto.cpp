// CRC-16/XMODEM and AES-128-CBC over 1 MiB, each against a reference doing the same work in the
// same run: the CRC against a plain bit-by-bit register (wolfSSL has no XMODEM variant), the
// AES against wolfSSL's AES-CBC. After the usual table the ratios are printed
// (reference time / our time: above 1 means ours is faster).
#include <wolfssl/options.h>
#include <wolfssl/wolfcrypt/aes.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/Helpers.h"
#include "core/crypto/AES_iv.h"

namespace {

constexpr size_t kSize = 1 << 20;

const std::vector<unsigned char>& Data() {
  static const std::vector<unsigned char> data = [] {
    std::vector<unsigned char> d(kSize);
    std::mt19937 rng(42);
    for (auto& b : d) b = static_cast<unsigned char>(rng());
    return d;
  }();
  return data;
}

const unsigned char kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const unsigned char kIv[16] = {};

uint16_t BitwiseCrc(const unsigned char* p, size_t n) {
  uint16_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    r ^= static_cast<uint16_t>(p[i] << 8);
    for (int b = 0; b < 8; ++b) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
  }
  return r;
}

void CRC16_Table(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) benchmark::DoNotOptimize(Crc16Xmodem(d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void CRC16_Bitwise(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) benchmark::DoNotOptimize(BitwiseCrc(d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

// As the callers use it: a fresh object, key set-up, one call over the whole buffer.
void AES128CBC_Encrypt_Ours(benchmark::State& state) {
  const auto& d = Data();
  std::vector<unsigned char> out(kSize);
  for (auto _ : state) {
    AES aes;
    aes.SetParameters(128, 128);
    aes.StartEncryption(kKey);
    aes.Encrypt(d.data(), out.data(), kSize / 16, AES::CBC, kIv);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void AES128CBC_Encrypt_WolfSSL(benchmark::State& state) {
  const auto& d = Data();
  std::vector<unsigned char> out(kSize);
  for (auto _ : state) {
    Aes aes;
    wc_AesInit(&aes, nullptr, INVALID_DEVID);
    wc_AesSetKey(&aes, kKey, 16, kIv, AES_ENCRYPTION);
    wc_AesCbcEncrypt(&aes, out.data(), d.data(), kSize);
    wc_AesFree(&aes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void AES128CBC_Decrypt_Ours(benchmark::State& state) {
  const auto& d = Data();
  std::vector<unsigned char> out(kSize);
  for (auto _ : state) {
    AES aes;
    aes.SetParameters(128, 128);
    aes.StartDecryption(kKey);
    aes.Decrypt(d.data(), out.data(), kSize / 16, AES::CBC, kIv);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void AES128CBC_Decrypt_WolfSSL(benchmark::State& state) {
  const auto& d = Data();
  std::vector<unsigned char> out(kSize);
  for (auto _ : state) {
    Aes aes;
    wc_AesInit(&aes, nullptr, INVALID_DEVID);
    wc_AesSetKey(&aes, kKey, 16, kIv, AES_DECRYPTION);
    wc_AesCbcDecrypt(&aes, out.data(), d.data(), kSize);
    wc_AesFree(&aes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

BENCHMARK(CRC16_Table)->Unit(benchmark::kMicrosecond);
BENCHMARK(CRC16_Bitwise)->Unit(benchmark::kMicrosecond);
BENCHMARK(AES128CBC_Encrypt_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(AES128CBC_Encrypt_WolfSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK(AES128CBC_Decrypt_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(AES128CBC_Decrypt_WolfSSL)->Unit(benchmark::kMicrosecond);

// The console table as usual, keeping each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto ratio = [&reporter](const char* label, const char* reference, const char* ours) {
    auto r = reporter.times.find(reference), o = reporter.times.find(ours);
    if (r == reporter.times.end() || o == reporter.times.end() || o->second <= 0) return;
    std::printf("%-44s %6.2f  (%s %.0f us, %s %.0f us per MiB)\n", label, r->second / o->second, reference,
                r->second, ours, o->second);
  };
  std::printf("\nRatios over 1 MiB, reference time / our time (above 1: ours faster)\n");
  ratio("CRC-16/XMODEM table vs bitwise loop", "CRC16_Bitwise", "CRC16_Table");
  ratio("AES-128-CBC encrypt, wolfSSL vs ours", "AES128CBC_Encrypt_WolfSSL", "AES128CBC_Encrypt_Ours");
  ratio("AES-128-CBC decrypt, wolfSSL vs ours", "AES128CBC_Decrypt_WolfSSL", "AES128CBC_Decrypt_Ours");
  return 0;
}
