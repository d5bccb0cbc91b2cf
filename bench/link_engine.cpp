// Single 128-byte RAM reads through the protocol engine and the product's transport against the
// simulated device (which answers at once), over loopback TCP and over a pseudo-terminal (as an RS485 line).
//
// The protocol sets a floor: the pause before every memory read (100 ms on network links, 20 ms
// on serial links). The engine's 10 ms settle after an answer is waited out by the next send, so
// it lies inside the next read's pause. Printed per carrier: ms per read, the ratio to the pause
// floor, and the ratio to pause + settle (what reads cost while the settle came on top).
//
//   bench_link_engine [--benchmark_filter=...]      (N = 50 reads per carrier)
//
// Also: the idle worker's CPU share on a serial link, and on a serial link that was closed again
// after a failed or cancelled connect (the session stays started, the port is gone).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <time.h>

#include "bench/LinkRig.h"

namespace {

using benchrig::EngineOn;
using benchrig::Rig;
constexpr int kReads = 50;

void ReadLoop(benchmark::State& state, int type) {
  Rig rig(type);
  if (!rig.started) return state.SkipWithError("simulated device did not start");
  EngineOn e(rig);
  if (!e.open) return state.SkipWithError("link did not open");

  const int pause = type == CON_TCPIP ? 100 : 20;
  const int settle = 10;
  int failures = 0;
  double totalMs = 0;
  int reads = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::string a = "200";
    e.engine.GenRxMemPacket(a, true, 128, 0);
    if (!e.engine.SendPacket(3, false) || !e.engine.RxPacket(0x20)) ++failures;
    unsigned short len = 0;
    benchmark::DoNotOptimize(e.engine.GetData(&len));
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++reads;
  }

  const double perRead = totalMs / reads;
  state.counters["ms_per_read"] = perRead;
  state.counters["ratio_pause_floor"] = perRead / pause;
  state.counters["ratio_pause_settle_floor"] = perRead / (pause + settle);
  state.counters["failures"] = failures;
  std::printf("%-4s %d reads: %.2f ms per read; floor %d ms (pause) -> ratio %.3f; floor %d ms (pause + settle) -> ratio %.3f; failures %d\n",
              type == CON_TCPIP ? "TCP" : "pty", reads, perRead, pause, perRead / pause, pause + settle,
              perRead / (pause + settle), failures);
}

// The worker on an idle serial link for 2 s, polling on (as after the first exchange): CPU time
// of the whole process (the simulated device sleeps in poll) as a share of one core. With
// `closed`, the port was closed again as after a failed or cancelled connect while the session
// stays started: the worker has no link to read. Goal: below 1% either way.
void IdleWorker(benchmark::State& state, bool closed) {
  Rig rig(CON_RS485);
  if (!rig.started) return state.SkipWithError("simulated device did not start");
  EngineOn e(rig);
  if (!e.open) return state.SkipWithError("link did not open");
  if (closed) e.engine.CloseLink();
  e.engine.DisThreadPoll(false);
  double share = 0;
  for (auto _ : state) {
    timespec c0, c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    const double cpu = (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    share = 100.0 * cpu / wall;
  }
  state.counters["cpu_percent_of_one_core"] = share;
  std::printf("idle worker on a serial link%s: %.3f%% of one core (goal below 1%%)\n",
              closed ? " after a failed connect" : "", share);
}

void BM_WorkerIdleSerial(benchmark::State& state) { IdleWorker(state, false); }
void BM_WorkerIdleAfterFailedConnect(benchmark::State& state) { IdleWorker(state, true); }

void BM_RamRead128_Tcp(benchmark::State& state) { ReadLoop(state, CON_TCPIP); }
void BM_RamRead128_Pty(benchmark::State& state) { ReadLoop(state, CON_RS485); }

}  // namespace

BENCHMARK(BM_RamRead128_Tcp)->Iterations(kReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RamRead128_Pty)->Iterations(kReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerIdleSerial)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerIdleAfterFailedConnect)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
