// Single 128-byte RAM reads through the protocol engine and the product's transport against the
// simulated device (which answers at once), over loopback TCP and over a pseudo-terminal (as an RS485 line).
//
// The protocol sets a floor: the pause before every memory read (100 ms on network links, 20 ms
// on serial links). After the answer is taken, the engine settles for 10 ms more. Printed per
// carrier: ms per read, the ratio to the pause floor, and the ratio to pause + settle.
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

#include "link/Connection.h"
#include "link/ProtocolQLAP.h"
#include "platform/SerialPorts.h"
#include "tools/simdevice/SimDevice.h"

namespace {

constexpr int kReads = 50;
constexpr int kCom = 41;

sim::Bytes Pattern(size_t n) {
  sim::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

void ReadLoop(benchmark::State& state, int type) {
  sim::SimDevice device;
  device.SetSerial("0012A3F4");
  device.SetRam(0, Pattern(0x1000));
  CConnection conn;
  if (type == CON_TCPIP) {
    const int port = device.ListenTcp(0);
    conn.SetType(CON_TCPIP);
    conn.SetDestIP("127.0.0.1");
    conn.SetIPPort(port);
  } else {
    SetComPortOverride(kCom, device.OpenPty());
    conn.SetType(CON_RS485);
    conn.SetPortCom(kCom);
    conn.SetBaud(115200);
    conn.SetBitsData(8);
    conn.SetBitsStop(1);
    conn.SetParity(0);
  }
  if (!device.Start()) {
    state.SkipWithError("simulated device did not start");
    return;
  }
  CProtocolQLAP engine;
  engine.Setconnecthandler(&conn);
  if (!engine.OpenLink()) {
    state.SkipWithError("link did not open");
    return;
  }
  engine.SetSN("0012A3F4");
  engine.Start(4, type);
  engine.Run();  // the worker is part of the picture on serial links

  const int pause = type == CON_TCPIP ? 100 : 20;
  const int settle = 10;
  int failures = 0;
  double totalMs = 0;
  int reads = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::string a = "200";
    engine.GenRxMemPacket(a, true, 128, 0);
    if (!engine.SendPacket(3, false) || !engine.RxPacket(0x20)) ++failures;
    unsigned short len = 0;
    benchmark::DoNotOptimize(engine.GetData(&len));
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++reads;
  }
  engine.StopWorker();
  engine.Stop();
  engine.CloseLink();
  device.Stop();
  ClearComPortOverrides();

  const double perRead = totalMs / reads;
  state.counters["ms_per_read"] = perRead;
  state.counters["ratio_pause_floor"] = perRead / pause;
  state.counters["ratio_pause_settle_floor"] = perRead / (pause + settle);
  state.counters["failures"] = failures;
  std::printf("%-4s %d reads: %.2f ms per read; floor %d ms (pause) -> ratio %.3f; floor %d ms (pause + settle) -> ratio %.3f; failures %d\n",
              type == CON_TCPIP ? "TCP" : "pty", reads, perRead, pause, perRead / pause, pause + settle,
              perRead / (pause + settle), failures);
}

// The worker polling an idle serial link (every 5 ms) for 2 s: CPU time of the whole process
// (the simulated device sleeps in poll) as a share of one core. Goal: below 1%.
void BM_WorkerIdleSerial(benchmark::State& state) {
  sim::SimDevice device;
  SetComPortOverride(kCom, device.OpenPty());
  device.Start();
  CConnection conn;
  conn.SetType(CON_RS485);
  conn.SetPortCom(kCom);
  conn.SetBaud(115200);
  conn.SetBitsData(8);
  conn.SetBitsStop(1);
  conn.SetParity(0);
  CProtocolQLAP engine;
  engine.Setconnecthandler(&conn);
  if (!engine.OpenLink()) {
    state.SkipWithError("link did not open");
    return;
  }
  engine.Start(4, CON_RS485);
  engine.Run();
  engine.DisThreadPoll(false);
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
  engine.StopWorker();
  engine.Stop();
  engine.CloseLink();
  device.Stop();
  ClearComPortOverrides();
  state.counters["cpu_percent_of_one_core"] = share;
  std::printf("idle worker on a serial link: %.3f%% of one core\n", share);
}

// A connect whose establish failed: the port is closed again while the session stays started and
// polling is on. The worker has no link to read: CPU share of the process over 2 s. Goal: below 1%.
void BM_WorkerIdleAfterFailedConnect(benchmark::State& state) {
  sim::SimDevice device;
  SetComPortOverride(kCom, device.OpenPty());
  device.Start();
  CConnection conn;
  conn.SetType(CON_RS485);
  conn.SetPortCom(kCom);
  conn.SetBaud(115200);
  conn.SetBitsData(8);
  conn.SetBitsStop(1);
  conn.SetParity(0);
  CProtocolQLAP engine;
  engine.Setconnecthandler(&conn);
  if (!engine.OpenLink()) {
    state.SkipWithError("link did not open");
    return;
  }
  engine.Start(4, CON_RS485);
  engine.Run();
  engine.CloseLink();
  engine.DisThreadPoll(false);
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
  engine.StopWorker();
  engine.Stop();
  device.Stop();
  ClearComPortOverrides();
  state.counters["cpu_percent_of_one_core"] = share;
  std::printf("idle worker after a failed connect on a serial link: %.3f%% of one core (goal below 1%%)\n", share);
}

void BM_RamRead128_Tcp(benchmark::State& state) { ReadLoop(state, CON_TCPIP); }
void BM_RamRead128_Pty(benchmark::State& state) { ReadLoop(state, CON_RS485); }

}  // namespace

BENCHMARK(BM_RamRead128_Tcp)->Iterations(kReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RamRead128_Pty)->Iterations(kReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerIdleSerial)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerIdleAfterFailedConnect)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
