// The session controller's device operations against the simulated device (which answers at
// once), over loopback TCP and over a pseudo-terminal (as an RS485 line):
//   - receiving every group of the demo model (its model node), and
//   - writing a 256 KiB image into a flash slot.
//
// The protocol sets the floor of a receive: the pause before every read request (100 ms on network
// links, 20 ms on serial links). The engine's 10 ms settle after an answer lies inside the next
// request's pause. Printed: the ratio to the pauses alone (goal over TCP: 1.05x) and to the
// pauses plus one settle per answer frame (what a receive cost while the settle came on top).
// Writes have no pause of their own: their floor is one acknowledged exchange per block,
// measured as a bare request/ACK ping-pong of the same blocks over the same link before the
// session connects.
//
//   bench_session_ops [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <stdlib.h>
#include <unistd.h>

#include "bench/LinkRig.h"
#include "core/UiServices.h"
#include "session/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "model/FlashFile.h"
#include "model/Model.h"
#include "platform/ExeDir.h"
#include "platform/SerialPorts.h"
#include "tools/simdevice/SimDevice.h"

namespace {

constexpr int kCom = 43;
constexpr uint32_t kFlashBase = 0x100000;
constexpr int kImageBytes = 256 * 1024;

class NoTree : public TreeView {
 public:
  TreeItemId GetItemParent(const TreeItemId&) override { return TreeItemId(); }
  TreeItemId GetSelection() override { return TreeItemId(); }
  int AddImage(const wxString&) override { return 0; }
};

// Answers every question with Yes and never cancels; sleeps for real (the headless seam).
class BenchUi : public UiServices {
 public:
  void ProgressBegin(const wxString&, const wxString&, int) override { active = true; }
  bool ProgressUpdate(int, const wxString&) override { return true; }
  bool ProgressCancelled() override { return false; }
  void ProgressEnd() override { active = false; }
  bool ProgressActive() override { return active; }
  Answer Ask(const wxString&, const wxString&, bool) override { return ANSWER_NO; }
  void Inform(const wxString&, const wxString&, Kind) override {}
  bool PromptText(const wxString&, const wxString&, wxString&, bool) override { return false; }
  bool ChooseFile(const wxString&, const wxString&, bool, wxString&) override { return false; }
  void PlaySound(const wxString&) override {}
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  int64_t Now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Yield() override {}
  bool active = false;
};

struct Bench {
  sim::SimDevice device;
  BenchUi ui;
  NoTree tree;
  CModel model;
  std::unique_ptr<Cpelmora> s;
  TreeItemId modelItem{reinterpret_cast<void*>(0x10)};
  int type = CON_TCPIP;
  int port = -1;
  std::string ptyPath;

  // The device up and the session set up for the link, not yet connected (a bare client may use
  // the link first).
  bool Prepare(int linkType) {
    type = linkType;
    SetUiServices(&ui);
    device.SetSerial("0012A3F4");
    sim::Bytes ram(0x10000);
    for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(i * 7 + 3);
    device.SetRam(0, ram);
    device.SetFlash(0, sim::Bytes(kFlashBase + kImageBytes, 0xFF));
    s = std::make_unique<Cpelmora>(nullptr);
    s->treeView = &tree;
    if (!s->Init()) return false;
    if (type == CON_TCPIP) {
      port = device.ListenTcp(0);
      s->link.SetType(CON_TCPIP);
      s->link.SetDestIP("127.0.0.1");
      s->link.SetIPPort(port);
    } else {
      ptyPath = device.OpenPty();
      SetComPortOverride(kCom, ptyPath);
      s->link.SetType(CON_RS485);
      s->link.SetPortCom(kCom);
      s->link.SetBaud(115200);
      s->link.SetBitsData(8);
      s->link.SetBitsStop(1);
      s->link.SetParity(0);
    }
    return device.Start();
  }

  bool Connect() {
    if (!s->engine->OpenLink()) return false;
    s->engine->SetSN("0012A3F4");
    s->engine->Start(5, type);
    s->privLevel = 5;
    s->online = true;
    model.SetDataDir(platform::ExecutableDir());
    model.SetModel("Alder4");
    model.SetVersion("230");
    if (!model.Compile()) return false;
    s->controlPanel = &model;
    s->treeReg.Add(modelItem, &model);
    return true;
  }
  bool Open(int linkType) { return Prepare(linkType) && Connect(); }
  ~Bench() {
    if (s) {
      s->online = false;
      s->engine->StopWorker();
      s->engine->Stop();
      s->engine->CloseLink();
    }
    s.reset();
    device.Stop();
    ClearComPortOverrides();
    SetUiServices(nullptr);
  }
};

void ReceiveModel(benchmark::State& state, int type) {
  Bench b;
  if (!b.Open(type)) {
    state.SkipWithError("set-up failed");
    return;
  }
  const int pause = type == CON_TCPIP ? 100 : 20;
  double ms = 0;
  int failures = 0;
  size_t before = 0;
  long requests = 0, frames = 0;
  // One receive before the timed ones: the first exchanges of a fresh link are not the floor's.
  if (!b.s->ReceiveValues(b.modelItem)) ++failures;
  for (auto _ : state) {
    before = b.device.Received().size();
    const auto t0 = std::chrono::steady_clock::now();
    if (!b.s->ReceiveValues(b.modelItem)) ++failures;
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const std::vector<sim::Frame> got = b.device.Received();
    for (size_t i = before; i < got.size(); ++i) {
      const uint8_t t = got[i].head.Type();
      if ((t != 0x40 && t != 0x30) || got[i].payload.size() < 6) continue;  // RAM and flash reads
      ++requests;
      const int len = got[i].payload[4] | got[i].payload[5] << 8;
      frames += (len + 127) / 128;
    }
  }
  const double pauses = static_cast<double>(requests) * pause;
  const double withSettles = pauses + static_cast<double>(frames) * 10.0;
  state.counters["ms"] = ms;
  state.counters["ratio_to_pauses"] = ms / pauses;
  state.counters["ratio_to_pauses_settles"] = ms / withSettles;
  state.counters["failures"] = failures;
  std::printf("%-4s receive of the demo model (3 times): %ld requests, %ld answer frames, %.0f ms; floors: pauses alone "
              "%.0f ms -> ratio %.3f (goal 1.05 over TCP), pauses + a settle per frame %.0f ms -> ratio %.3f; failures "
              "%d\n",
              type == CON_TCPIP ? "TCP" : "pty", requests, frames, ms, pauses, ms / pauses, withSettles,
              ms / withSettles, failures);
}

void WriteImage(benchmark::State& state, int type) {
  Bench b;
  if (!b.Prepare(type)) {
    state.SkipWithError("set-up failed");
    return;
  }
  const int block = b.s->link.GetMaxQLAPInfLen();
  const int blocks = (kImageBytes + block - 1) / block;
  const double floor = benchrig::PingPongFloor(type, b.port, b.ptyPath, kFlashBase, blocks, block);
  if (floor < 0 || !b.Connect()) {
    state.SkipWithError("link failed");
    return;
  }
  char dir[] = "/tmp/bench_link_ops_XXXXXX";
  const std::string root = mkdtemp(dir);
  const std::string path = root + "/image.bin";
  std::string bytes(kImageBytes, '\0');
  for (int i = 0; i < kImageBytes; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((i * 13 + 5) % 251);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  CFlashFileGr group;
  group.SetId("Sounds");
  auto* slot = new CFlashFile;
  slot->SetFileExt("bin");
  slot->SetLon(kImageBytes / CFlashFile::kUnit);
  slot->SetAddress("100000");
  slot->setFileName(path);
  slot->SetSelec(true);
  group.Addfilef(slot);
  double ms = 0;
  int failures = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!b.s->SendFlashFile(&group, slot)) ++failures;
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  const int runs = static_cast<int>(state.iterations());
  const double per = ms / runs;
  state.counters["ms"] = per;
  state.counters["ms_per_block"] = per / blocks;
  state.counters["floor_ms"] = floor;
  state.counters["ratio_to_floor"] = per / floor;
  state.counters["failures"] = failures;
  std::printf("%-4s write of a 256 KiB image: %d blocks of %d bytes, %.0f ms, %.3f ms per block, %.0f KiB/s; floor (bare "
              "request/ACK ping-pong) %.0f ms -> ratio %.2f; failures %d\n",
              type == CON_TCPIP ? "TCP" : "pty", blocks, block, per, per / blocks, 256.0 * 1000.0 / per, floor,
              per / floor, failures);
  std::remove(path.c_str());
  ::rmdir(root.c_str());
}

void BM_ReceiveDemoModel_Tcp(benchmark::State& state) { ReceiveModel(state, CON_TCPIP); }
void BM_ReceiveDemoModel_Pty(benchmark::State& state) { ReceiveModel(state, CON_RS485); }
void BM_WriteImage256K_Tcp(benchmark::State& state) { WriteImage(state, CON_TCPIP); }
void BM_WriteImage256K_Pty(benchmark::State& state) { WriteImage(state, CON_RS485); }

}  // namespace

BENCHMARK(BM_ReceiveDemoModel_Tcp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReceiveDemoModel_Pty)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteImage256K_Tcp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteImage256K_Pty)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
