// CRC-16/XMODEM and AES-128-CBC over 1 MiB, each beside its floor in the same run: for the AES
// wolfSSL's AES-CBC, for the CRC one pass that reads every byte and does nothing else (wolfSSL has
// no XMODEM variant); the CRC also beside a plain bit-by-bit register, the reference it replaced.
// After the usual table the ratios are printed: our time / floor time (1 is the floor), and
// reference time / our time for the bit-by-bit register (above 1: ours faster).
#include <wolfssl/options.h>
#include <wolfssl/wolfcrypt/aes.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "core/Helpers.h"
#include "core/crypto/AES_iv.h"

namespace {

// Times checksum and cipher routines over one shared buffer of pseudo-random bytes, then divides
// the times pairwise. Each benchmark function fetches the buffer before its timed loop and runs
// the whole of it once per iteration, so times compare directly. The registrations hand these
// functions to Google Benchmark; main() runs them through a reporter and afterwards asks it for
// times by benchmark name. The ratios therefore depend on the run having finished and on the names
// in main() matching the registered ones.
constexpr size_t kSize = 1 << 20;

// The buffer is filled on the first call and kept for the process; the fixed seed gives every run
// the same bytes.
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

// The register starts at 0 and takes each byte into its high half, then shifts out eight bits,
// most significant first. For the single byte 0x01 it holds 0x0100, seven shifts make 0x8000, and
// the eighth pushes out the set bit and leaves 0x1021. With n = 0 the result is 0.
uint16_t BitwiseCrc(const unsigned char* p, size_t n) {
  uint16_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    r ^= static_cast<uint16_t>(p[i] << 8);
    // The shift is done in int, so the cast is what drops bit 16 and keeps the register 16 bits
    // wide.
    for (int b = 0; b < 8; ++b) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
  }
  return r;
}

void CRC16_Table(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) benchmark::DoNotOptimize(Crc16Xmodem(d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

// The floor of any checksum: every byte read once.
void CRC16_Floor(benchmark::State& state) {
  const auto& d = Data();
  for (auto _ : state) {
    unsigned sum = 0;
    // The sum cannot wrap in 32 bits: 2^20 bytes of at most 255 stay below 2^28.
    for (unsigned char b : d) sum += b;
    // Without a use of the sum the compiler could drop the whole loop.
    benchmark::DoNotOptimize(sum);
  }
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
  // Allocated outside the loop, so the timing holds cipher work and no allocation.
  std::vector<unsigned char> out(kSize);
  for (auto _ : state) {
    AES aes;
    aes.SetParameters(128, 128);
    aes.StartEncryption(kKey);
    // The length is counted in blocks here, 1048576 / 16 = 65536, while wolfSSL's calls take
    // bytes; kSize must stay a multiple of 16 for both to cover the same data.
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
    // The key length is in bytes here, 16, against the 128 bits given to SetParameters. Set-up and
    // release stay inside the loop so that the floor pays for a fresh object too.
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
    // The input is the random buffer rather than real ciphertext: plain CBC deciphers any whole
    // blocks, and only the time is of interest.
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

// The function name becomes the benchmark's name, which main() looks up as a string. An option
// that extends the name, such as UseRealTime() with its "/real_time", must be followed there.
BENCHMARK(CRC16_Table)->Unit(benchmark::kMicrosecond);
BENCHMARK(CRC16_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(CRC16_Bitwise)->Unit(benchmark::kMicrosecond);
BENCHMARK(AES128CBC_Encrypt_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(AES128CBC_Encrypt_WolfSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK(AES128CBC_Decrypt_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(AES128CBC_Decrypt_WolfSSL)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken out the flags it knows, so anything left over is a mistake and
  // ends the run before any timing.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchreport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto time = [&reporter](const char* name) { return reporter.Time(name); };
  auto toFloor = [&time](const char* label, const char* ours, const char* floor) {
    const double o = time(ours), f = time(floor);
    // A pair lacking a positive time prints no line, which also keeps zero out of the division.
    if (o <= 0 || f <= 0) return;
    std::printf("%-44s %6.2f  (ours %.0f us, floor %.0f us per MiB)\n", label, o / f, o, f);
  };
  std::printf("\nRatios over 1 MiB, our time / floor time (1 is the floor)\n");
  toFloor("CRC-16/XMODEM table, floor: every byte read", "CRC16_Table", "CRC16_Floor");
  toFloor("AES-128-CBC encrypt, floor: wolfSSL", "AES128CBC_Encrypt_Ours", "AES128CBC_Encrypt_WolfSSL");
  toFloor("AES-128-CBC decrypt, floor: wolfSSL", "AES128CBC_Decrypt_Ours", "AES128CBC_Decrypt_WolfSSL");
  // This ratio is the other way up, reference over ours, so it does not go through toFloor: 3000
  // us against 1000 us prints 3.00.
  const double bitwise = time("CRC16_Bitwise"), table = time("CRC16_Table");
  if (bitwise > 0 && table > 0)
    std::printf("%-44s %6.2f  (reference %.0f us, ours %.0f us per MiB)\n", "CRC-16/XMODEM bitwise reference / table",
                bitwise / table, bitwise, table);
  return 0;
}
