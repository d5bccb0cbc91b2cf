// fakeprinter: a label printer on 127.0.0.1 for trying the production labels by hand.
//
//   fakeprinter [--port N] [--never-read | --reset-after BYTES | --close-after BYTES | --slow]
//               [--out FILE]
//
// --close-after reads that many bytes of each job and closes the connection; --slow takes each
// job 8 bytes every 80 ms.
//
// Prints "port N", then each job as it ends: its byte count and its bytes with CR and LF shown
// as \r and \n (or, with --out, appended raw to FILE). Stops on Ctrl-C.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tools/fakeprinter/FakePrinter.h"

namespace {

std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

std::string Shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n\n";
    else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else out += static_cast<char>(c);
  }
  return out;
}

int Usage() {
  std::fprintf(stderr,
               "usage: fakeprinter [--port N] [--never-read | --reset-after BYTES | --close-after BYTES | --slow] "
               "[--out FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  long resetAfter = -1;
  long closeAfter = -1;
  bool neverRead = false;
  bool slow = false;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--port") port = std::atoi(next().c_str());
    else if (a == "--never-read") neverRead = true;
    else if (a == "--reset-after") resetAfter = std::atol(next().c_str());
    else if (a == "--close-after") closeAfter = std::atol(next().c_str());
    else if (a == "--slow") slow = true;
    else if (a == "--out") out = next();
    else return Usage();
  }
  const int modes = (neverRead ? 1 : 0) + (resetAfter >= 0 ? 1 : 0) + (closeAfter >= 0 ? 1 : 0) + (slow ? 1 : 0);
  if (port < 0 || port > 65535 || modes > 1) return Usage();
  using fakeprinter::FakePrinter;
  FakePrinter::Mode mode = FakePrinter::Mode::Record;
  size_t count = 0;
  int intervalMs = 0;
  if (neverRead) {
    mode = FakePrinter::Mode::NeverRead;
  } else if (resetAfter >= 0) {
    mode = FakePrinter::Mode::ResetAfter;
    count = static_cast<size_t>(resetAfter);
  } else if (closeAfter >= 0) {
    mode = FakePrinter::Mode::CloseAfter;
    count = static_cast<size_t>(closeAfter);
  } else if (slow) {
    mode = FakePrinter::Mode::Slow;
    count = 8;
    intervalMs = 80;
  }
  FakePrinter printer(mode, count, intervalMs);
  if (!printer.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "fakeprinter: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  std::printf("port %u\n", printer.Port());
  std::fflush(stdout);
  size_t shown = 0;
  while (!g_stop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto jobs = printer.Jobs();
    for (; shown < jobs.size(); ++shown) {
      std::printf("job %zu: %zu bytes\n", shown + 1, jobs[shown].size());
      if (out.empty()) {
        std::printf("%s\n", Shown(jobs[shown]).c_str());
      } else {
        std::ofstream file(out, std::ios::binary | std::ios::app);
        file << jobs[shown];
      }
    }
    std::fflush(stdout);
  }
  printer.Stop();
  return 0;
}
