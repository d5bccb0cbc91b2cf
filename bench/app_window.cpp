// Device operations with the window attached, beside the same operations without one.
//
// The session controller talks to the simulated device over loopback TCP at level 5 (every frame
// logged with its bytes). "With the window": the program's GUI seam (WxUiServices: the progress
// dialog, its yields and sleeps) and the program's log pane (CLogPane, in a shown frame) attached
// to the controller's logger. "Without": a headless seam that never yields and a log sink that
// drops the lines. Operations:
//   - receiving every group of the demo model (its model node);
//   - "write a file to flash": a 256 KiB image written from memory as the menu command writes
//     the file it read (TxFlashFile);
//   - writing a 256 KiB image into a flash slot (SendFlashFile, which logs the image in hex).
//
// Floors: each operation's time without the window (goal: the window within 1.5x of it). The
// receive also states the protocol's own floor, its pauses: 100 ms before every read request
// (the short settle after an answer is waited out inside the next request's pause). Each operation runs N times with the window (the
// pane keeps every line, as in the program) and N times without; the time with the window
// includes the toolkit's catching up afterwards (pending events, painting), so that the window
// is usable again; the operation's own time is printed beside it.
//
// Needs a display, so it is not part of the tests:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_app_window [--runs N]   (N = 3)
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/LogPane.h"
#include "app/WxUiServices.h"
#include "core/UiServices.h"
#include "link/ProtocolQLAP.h"
#include "model/FlashFile.h"
#include "model/Model.h"
#include "platform/ExeDir.h"
#include "session/Pelmora.h"
#include "tools/simdevice/SimDevice.h"

#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr uint32_t kFlashBase = 0x100000;
constexpr int kImageBytes = 256 * 1024;
constexpr int kPauseMs = 100;   // before every read request on a network link

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

class NoTree : public TreeView {
 public:
  TreeItemId GetItemParent(const TreeItemId&) override { return TreeItemId(); }
  TreeItemId GetSelection() override { return TreeItemId(); }
  int AddImage(const wxString&) override { return 0; }
};

// The seam without a window: progress never cancels, questions get No, sleeps are real.
class HeadlessUi : public UiServices {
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
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  }
  void Yield() override {}
  bool active = false;
};

// The window's seam, answering the questions an operation may ask without a person at the screen.
// The sounds are left out: the player runs as a process of its own and is never waited for.
class WindowUi : public WxUiServices {
 public:
  void PlaySound(const wxString&) override {}
  Answer Ask(const wxString&, const wxString&, bool) override { return ANSWER_NO; }
  void Inform(const wxString&, const wxString&, Kind) override {}
};

class DropSink : public ILogSink {
 public:
  void AppendLines(const std::vector<LogLine>& lines) override { count += lines.size(); }
  void RemoveFront(size_t) override {}
  size_t count = 0;
};

struct Result {
  std::vector<double> without, with, withOp;
  int failures = 0;
};

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

class Bench {
 public:
  bool Open() {
    device_.SetSerial("0012A3F4");
    sim::Bytes ram(0x10000);
    for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(i * 7 + 3);
    device_.SetRam(0, ram);
    device_.SetFlash(0, sim::Bytes(kFlashBase + kImageBytes, 0xFF));
    SetUiServices(&headless_);
    s_ = std::make_unique<Cpelmora>(nullptr);
    s_->treeView = &tree_;
    if (!s_->Init()) return false;
    const int port = device_.ListenTcp(0);
    s_->link.SetType(CON_TCPIP);
    s_->link.SetDestIP("127.0.0.1");
    s_->link.SetIPPort(port);
    if (!device_.Start() || !s_->engine->OpenLink()) return false;
    s_->engine->SetSN("0012A3F4");
    s_->engine->Start(5, CON_TCPIP);
    s_->engine->SetLogger(&s_->logger);  // as the connect does: the engine's start forgets it
    s_->privLevel = 5;
    s_->logger.SetLevel(5);
    s_->online = true;
    model_.SetDataDir(platform::ExecutableDir());
    model_.SetModel("Alder4");
    model_.SetVersion("230");
    if (!model_.Compile()) return false;
    s_->controlPanel = &model_;
    s_->treeReg.Add(modelItem_, &model_);

    image_.resize(kImageBytes + 4096, 0xFF);
    for (int i = 0; i < kImageBytes; ++i) image_[static_cast<size_t>(i)] = static_cast<unsigned char>((i * 13 + 5) % 251);
    char dir[] = "/tmp/bench_app_window_XXXXXX";
    if (!mkdtemp(dir)) return false;
    root_ = dir;
    imagePath_ = root_ + "/image.bin";
    FILE* f = std::fopen(imagePath_.c_str(), "wb");
    if (!f) return false;
    std::fwrite(image_.data(), 1, kImageBytes, f);
    std::fclose(f);
    group_.SetId("Sounds");
    slot_ = new CFlashFile;
    slot_->SetFileExt("bin");
    slot_->SetLon(kImageBytes / CFlashFile::kUnit);
    slot_->SetAddress("100000");
    slot_->setFileName(imagePath_);
    slot_->SetSelec(true);
    group_.Addfilef(slot_);

    frame_ = new wxFrame(nullptr, wxID_ANY, "pelmora bench", wxPoint(0, 0), wxSize(1000, 700));
    pane_ = new CLogPane(frame_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(pane_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    frame_->Show();
    window_.SetParent(frame_);
    Settle();
    return true;
  }

  ~Bench() {
    Headless();
    if (s_) {
      s_->online = false;
      s_->engine->StopWorker();
      s_->engine->Stop();
      s_->engine->CloseLink();
    }
    s_.reset();
    device_.Stop();
    SetUiServices(nullptr);
    if (frame_) frame_->Destroy();
    if (!imagePath_.empty()) std::remove(imagePath_.c_str());
    if (!root_.empty()) ::rmdir(root_.c_str());
  }

  void Headless() {
    if (pane_) pane_->Detach();
    s_->logger.SetSink(&drop_);
    SetUiServices(&headless_);
  }
  void Windowed() {
    s_->logger.SetSink(nullptr);
    pane_->Attach(&s_->logger);
    SetUiServices(&window_);
  }
  // Lets the toolkit process what is pending (events, the pane's layout, painting) until it has
  // nothing left.
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxTheApp->Yield(true);
    }
  }

  // One operation `runs` times, with the window or without it.
  void Measure(const std::function<bool()>& op, int runs, bool window, Result& r) {
    if (window) {
      Windowed();
    } else {
      Headless();
    }
    for (int i = 0; i < runs; ++i) {
      auto t0 = Clock::now();
      if (!op()) ++r.failures;
      s_->logger.Flush();
      if (!window) {
        r.without.push_back(MsSince(t0));
        continue;
      }
      r.withOp.push_back(MsSince(t0));
      Settle();
      r.with.push_back(MsSince(t0));
    }
    Headless();
  }

  bool Receive() { return s_->ReceiveValues(modelItem_); }
  bool WriteFile() { return s_->TxFlashFile(kImageBytes, "100000", image_.data()); }
  bool WriteSlot() { return s_->SendFlashFile(&group_, slot_); }

  // The receive's protocol floor from the read requests the device got during `what`.
  double ReceiveFloor(const std::function<bool()>& what, long* requests) {
    const size_t before = device_.Received().size();
    what();
    const std::vector<sim::Frame> got = device_.Received();
    *requests = 0;
    for (size_t i = before; i < got.size(); ++i) {
      const uint8_t t = got[i].head.Type();
      if ((t == 0x40 || t == 0x30) && got[i].payload.size() >= 6) ++*requests;
    }
    return static_cast<double>(*requests) * kPauseMs;
  }

  size_t PaneChars() const { return pane_->GetValue().length(); }
  size_t PaneLines() const { return pane_->LineCount(); }
  void DumpPane(const char* path) const {
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    const std::string text(pane_->GetValue().utf8_str());
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

 private:
  sim::SimDevice device_;
  HeadlessUi headless_;
  WindowUi window_;
  DropSink drop_;
  NoTree tree_;
  CModel model_;
  std::unique_ptr<Cpelmora> s_;
  TreeItemId modelItem_{reinterpret_cast<void*>(0x10)};
  std::vector<unsigned char> image_;
  std::string root_, imagePath_;
  CFlashFileGr group_;
  CFlashFile* slot_ = nullptr;
  wxFrame* frame_ = nullptr;
  CLogPane* pane_ = nullptr;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The ratio is taken of the medians: a busy machine slows single runs of either kind.
void Print(const char* what, const Result& r, int runs) {
  const double without = Median(r.without), with = Median(r.with);
  std::printf("%-34s without window %8.1f ms | with window %8.1f ms | ratio %.2f (goal <= 1.5) | medians of n=%d "
              "(means %.1f / %.1f ms), failures %d\n",
              what, without, with, without > 0 ? with / without : 0.0, runs, Mean(r.without), Mean(r.with), r.failures);
  auto list = [](const char* label, const std::vector<double>& v) {
    std::printf("%-34s   %s:", "", label);
    for (double ms : v) std::printf(" %.1f", ms);
    std::printf(" ms\n");
  };
  list("without window", r.without);
  list("with window", r.with);
  list("with window, operation alone", r.withOp);
}

int RunAll(int runs) {
  Bench b;
  if (!b.Open()) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  // One receive before the timed ones: the first exchanges of a fresh link are not the floor's.
  long requests = 0;
  const double floor = b.ReceiveFloor([&] { return b.Receive(); }, &requests);

  // Every operation with the window first, then without: the logger counts what went to the
  // pane, and lines dropped without a window would count as if the pane held them.
  Result receive, file, slot;
  b.Measure([&] { return b.Receive(); }, runs, true, receive);
  b.Measure([&] { return b.WriteFile(); }, runs, true, file);
  b.Measure([&] { return b.WriteSlot(); }, runs, true, slot);
  b.Measure([&] { return b.Receive(); }, runs, false, receive);
  b.Measure([&] { return b.WriteFile(); }, runs, false, file);
  b.Measure([&] { return b.WriteSlot(); }, runs, false, slot);
  Print("receive of the demo model", receive, runs);
  std::printf("%-34s   protocol floor %.0f ms (%ld requests x %d ms): "
              "ratio %.3f without, %.3f with the window\n",
              "", floor, requests, kPauseMs, Median(receive.without) / floor, Median(receive.with) / floor);
  Print("write a 256 KiB file to flash", file, runs);
  Print("256 KiB flash-slot write", slot, runs);
  std::printf("log pane: %zu lines, %zu characters at the end\n", b.PaneLines(), b.PaneChars());
  if (const char* dump = std::getenv("BENCH_PANE_DUMP")) b.DumpPane(dump);
  return receive.failures + file.failures + slot.failures ? 2 : 0;
}

int gRuns = 3;

class BenchApp : public wxApp {
 public:
  bool OnInit() override {
    SetExitOnFrameDelete(false);
    CallAfter([this] {
      result_ = RunAll(gRuns);
      ExitMainLoop();
    });
    return true;
  }
  int OnRun() override {
    wxApp::OnRun();
    return result_;
  }

 private:
  int result_ = 1;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) gRuns = std::max(1, std::atoi(argv[i + 1]));
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "bench_app_window needs a display: run it under xvfb-run -a -s \"-screen 0 1280x1024x24\"\n");
    return 1;
  }
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  return wxEntry(wxArgc, wxArgv);
}
