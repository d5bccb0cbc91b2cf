// Multi-frame transfers through the protocol engine and the product's transport against the
// simulated device (which answers at once), over loopback TCP and over a pseudo-terminal (as an
// RS485 line), each beside its floor.
//
// - Raw read of 65535 bytes (one request, 512 answer frames of 128 bytes), placed by address as
//   the raw memory read does, read back to back (so that whatever the settle after one read costs
//   lands in the next one). Floors: the pause before a memory read (100 ms network, 20 ms
//   serial); the pause plus the wire (the same request and its 512 frames moved by a bare client
//   that only reads them off the link); the pause plus the wire plus one settle after the answer
//   (10 ms). Goal: within 1.3x of pause plus wire plus one settle. The settle is paid once per
//   answer, not per piece in which a serial line brings it, and overlaps the next read's pause.
// - Block write: 64 flash writes of 256 bytes (32 on the pty, as on a USB port), each one
//   acknowledged exchange. Floor: the same requests as a bare request/ACK ping-pong.
//
//   bench_link_transfer [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/LinkRig.h"

namespace {

using benchrig::Bare;
using benchrig::EngineOn;
using benchrig::ReadPayload;
using benchrig::Rig;
using Clock = std::chrono::steady_clock;
constexpr int kReadLen = 65535;
constexpr int kWriteBlocks = 64;
constexpr int kSettleMs = 10;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

int Pause(int type) { return type == CON_TCPIP ? 100 : 20; }
int WriteBlock(int type) { return type == CON_TCPIP ? 256 : 32; }

// One raw read of kReadLen bytes at 0, placed by address; true when every byte arrived.
bool EngineRead(CProtocolQLAP& engine, std::vector<unsigned char>& out) {
  out.assign(kReadLen, 0);
  std::vector<bool> have(kReadLen, false);
  int missing = kReadLen;
  std::string a = "0";
  engine.GenRxMemPacket(a, true, kReadLen, 0);
  if (!engine.SendPacket(3, false)) return false;
  int empty = 0;
  while (missing > 0) {
    if (!engine.RxPacket(0x20)) {
      if (++empty >= 4) return false;
      continue;
    }
    empty = 0;
    unsigned short len = 0;
    const unsigned char* p = engine.GetData(&len);
    if (!p || len < 4) continue;
    const uint32_t at = static_cast<uint32_t>(engine.GetDataAddress());
    for (int i = 4; i < len; ++i) {
      const uint32_t place = at + static_cast<uint32_t>(i - 4);
      if (place < static_cast<uint32_t>(kReadLen) && !have[place]) {
        have[place] = true;
        out[place] = p[i];
        --missing;
      }
    }
  }
  return true;
}

void RawRead(benchmark::State& state, int type) {
  Rig rig(type);
  if (!rig.started) return state.SkipWithError("simulated device did not start");
  const int frames = (kReadLen + 127) / 128;

  // The wire: the bare client moves the same request and its frames.
  double wire = 0;
  {
    Bare bare(rig);
    if (!bare.ok()) return state.SkipWithError("bare client did not connect");
    for (int i = 0; i < 3; ++i) {
      const auto t0 = Clock::now();
      if (!bare.Request(0x43, ReadPayload(0, kReadLen)) || !bare.Frames(1 + frames))
        return state.SkipWithError("bare read failed");
      const double ms = MsSince(t0);
      if (i == 0 || ms < wire) wire = ms;
    }
  }

  EngineOn e(rig);
  if (!e.open) return state.SkipWithError("link did not open");
  std::vector<unsigned char> got;
  double total = 0;
  int runs = 0, failures = 0;
  const sim::Bytes want = rig.device.ReadRam(0, kReadLen);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!EngineRead(e.engine, got) || sim::Bytes(got.begin(), got.end()) != want) ++failures;
    total += MsSince(t0);
    ++runs;
  }
  const double per = total / runs;
  const int pause = Pause(type);
  state.counters["ms_per_read"] = per;
  state.counters["ratio_pause"] = per / pause;
  state.counters["ratio_pause_wire"] = per / (pause + wire);
  state.counters["ratio_pause_wire_settle"] = per / (pause + wire + kSettleMs);
  state.counters["failures"] = failures;
  std::printf("%-4s raw read of %d bytes (%d frames): %.1f ms; floors: pause %d ms -> %.2fx, pause + wire %.1f ms -> "
              "%.2fx, pause + wire + one settle %.1f ms -> %.2fx (goal 1.3x); failures %d\n",
              type == CON_TCPIP ? "TCP" : "pty", kReadLen, frames, per, pause, per / pause, pause + wire,
              per / (pause + wire), pause + wire + kSettleMs, per / (pause + wire + kSettleMs), failures);
}

void BlockWrite(benchmark::State& state, int type) {
  Rig rig(type);
  if (!rig.started) return state.SkipWithError("simulated device did not start");
  const int block = WriteBlock(type);
  auto payload = [&](int i) {
    std::vector<unsigned char> p = ReadPayload(static_cast<uint32_t>(i * block), 0);
    p.resize(4);
    for (int k = 0; k < block; ++k) p.push_back(static_cast<unsigned char>(i + k));
    return p;
  };

  // The floor: each block as a bare request/ACK ping-pong.
  const double floor = benchrig::PingPongFloor(rig.type, rig.port, rig.path, 0, kWriteBlocks, block);
  if (floor < 0) return state.SkipWithError("bare write failed");

  EngineOn e(rig);
  if (!e.open) return state.SkipWithError("link did not open");
  double total = 0;
  int runs = 0, failures = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kWriteBlocks; ++i) {
      const std::vector<unsigned char> p = payload(i);
      e.engine.GenTxFlashPacket(p.data(), p.data() + 4, block);
      if (!e.engine.SendPacket(3, false)) ++failures;
    }
    total += MsSince(t0);
    ++runs;
  }
  const double per = total / runs;
  state.counters["ms_per_write"] = per;
  state.counters["floor_ms"] = floor;
  state.counters["ratio_floor"] = per / floor;
  state.counters["failures"] = failures;
  std::printf("%-4s write of %d blocks of %d bytes: %.1f ms (%.2f ms per block); floor (bare request/ACK ping-pong) "
              "%.1f ms -> %.2fx; failures %d\n",
              type == CON_TCPIP ? "TCP" : "pty", kWriteBlocks, block, per, per / kWriteBlocks, floor, per / floor,
              failures);
}

void BM_RawRead64K_Tcp(benchmark::State& state) { RawRead(state, CON_TCPIP); }
void BM_RawRead64K_Pty(benchmark::State& state) { RawRead(state, CON_RS485); }
void BM_BlockWrite_Tcp(benchmark::State& state) { BlockWrite(state, CON_TCPIP); }
void BM_BlockWrite_Pty(benchmark::State& state) { BlockWrite(state, CON_RS485); }

}  // namespace

BENCHMARK(BM_RawRead64K_Tcp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRead64K_Pty)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockWrite_Tcp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockWrite_Pty)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
