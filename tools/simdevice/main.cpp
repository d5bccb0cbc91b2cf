// simdevice: the simulated device as a program, for the demo and for manual tests.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/simdevice/SimBridge.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"

namespace {

std::atomic<bool> gStop{false};
// Only sets the flag; the loop in main sees it when its poll or sleep, each 100 ms at most,
// returns.
void OnSignal(int) { gStop = true; }

void Usage() {
  std::printf(
      "usage: simdevice [options]\n"
      "Simulated device: answers frames on a loopback TCP port and on a pseudo-terminal.\n"
      "  --tcp-port N       TCP port on 127.0.0.1 (default 0: a free port)\n"
      "  --no-tcp           no TCP port\n"
      "  --no-pty           no pseudo-terminal\n"
      "  --control-port N   command port on 127.0.0.1 (default 0: a free port)\n"
      "  --sn HEX8          serial number as it travels in frames (default 0012A3F4)\n"
      "  --key TEXT         session key text (zero-padded to 16 bytes)\n"
      "  --ram-size N       RAM image size in bytes (default 65536), filled with 0\n"
      "  --flash-size N     flash image size in bytes (default 1048576), filled with FF\n"
      "  --encrypt          encipher answers with the session key\n"
      "  --help             this text\n"
      "Prints \"tcp 127.0.0.1 PORT\", \"pty PATH\" and \"control 127.0.0.1 PORT\", then runs until\n"
      "SIGINT/SIGTERM or \"quit\". Command lines are read from stdin and the control port.\n\n%s",
      sim::SimDevice::CommandHelp());
  std::printf("%s", sim::SimCommands::CommandHelp());
  std::printf("%s", sim::SimBridge::CommandHelp());
}

// Base 0 lets strtol read 65536 and 0x10000 alike, while 010 is octal and gives 8. Trailing text
// such as 10k and negative numbers are refused. A number too large for a long comes back as
// LONG_MAX, which the range check in main turns down.
bool Number(const char* text, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 0);
  return end && *end == '\0' && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  long tcpPort = 0, ctlPort = 0, ramSize = 0x10000, flashSize = 0x100000;
  bool tcp = true, pty = true, encrypt = false;
  std::string sn, key;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Reads the argument after the current option. It holds i by reference and moves it on only
    // once the number is accepted, so the for loop then continues with the next option; a missing
    // or bad number ends the program with status 2.
    auto value = [&](long& out) {
      if (i + 1 >= argc || !Number(argv[i + 1], out)) {
        std::fprintf(stderr, "simdevice: %s needs a number\n", a.c_str());
        std::exit(2);
      }
      ++i;
    };
    if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--tcp-port") {
      value(tcpPort);
    } else if (a == "--control-port") {
      value(ctlPort);
    } else if (a == "--ram-size") {
      value(ramSize);
    } else if (a == "--flash-size") {
      value(flashSize);
    } else if (a == "--no-tcp") {
      tcp = false;
    } else if (a == "--no-pty") {
      pty = false;
    } else if (a == "--encrypt") {
      encrypt = true;
    } else if ((a == "--sn" || a == "--key") && i + 1 < argc) {
      (a == "--sn" ? sn : key) = argv[++i];
    } else {
      // An --sn or --key that is the last argument has no text to take and ends up here too.
      std::fprintf(stderr, "simdevice: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  // Checked before the casts below: a port above 65535 would be cut to 16 bits, so 65537 would
  // become 1. Each image may have at most 64 MiB, 67108864 bytes.
  if (tcpPort > 65535 || ctlPort > 65535 || ramSize > (64L << 20) || flashSize > (64L << 20)) {
    std::fprintf(stderr, "simdevice: value out of range\n");
    return 2;
  }

  sim::SimDevice dev;
  // Both helpers are built on dev and declared after it, so they are destroyed before it, the
  // bridge first.
  sim::SimCommands commands(dev);  // every request of the tool, not only memory access
  sim::SimBridge bridge(dev, commands);  // bursts and streams of the bridged lines
  // Without --sn the call is skipped and the device keeps the serial number it was built with.
  if (!sn.empty() && !dev.SetSerial(sn)) {
    std::fprintf(stderr, "simdevice: --sn needs 8 hex digits\n");
    return 2;
  }
  dev.SetSessionKey(key);
  dev.SetRam(0, sim::Bytes(static_cast<size_t>(ramSize), 0x00));
  dev.SetFlash(0, sim::Bytes(static_cast<size_t>(flashSize), 0xFF));
  dev.SetEncryptAnswers(encrypt);

  if (tcp) {
    const int port = dev.ListenTcp(static_cast<uint16_t>(tcpPort));
    if (port < 0) {
      std::fprintf(stderr, "simdevice: cannot listen on TCP port %ld\n", tcpPort);
      return 1;
    }
    // Prints the port that was returned, not tcpPort, which is 0 when a free port was asked for.
    std::printf("tcp 127.0.0.1 %d\n", port);
  }
  if (pty) {
    const std::string path = dev.OpenPty();
    if (path.empty()) {
      std::fprintf(stderr, "simdevice: cannot open a pseudo-terminal\n");
      return 1;
    }
    std::printf("pty %s\n", path.c_str());
  }
  const int control = dev.ListenControl(static_cast<uint16_t>(ctlPort));
  if (control < 0) {
    std::fprintf(stderr, "simdevice: cannot listen on control port %ld\n", ctlPort);
    return 1;
  }
  std::printf("control 127.0.0.1 %d\n", control);
  // Into a pipe or file stdout is fully buffered; without the flush a program that started this
  // one would wait for the addresses while they sit in the buffer.
  std::fflush(stdout);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!dev.Start()) return 1;

  bool stdinOpen = true;
  std::string pending;
  while (!gStop) {
    if (!stdinOpen) {
      // At its end stdin counts as readable at once, so polling it further would spin; a sleep of
      // 100 ms paces the look at gStop instead.
      usleep(100 * 1000);
      continue;
    }
    pollfd pf{0, POLLIN, 0};
    // Zero is the time-out and a negative result may be a signal that broke the wait; both go back
    // to the test of gStop.
    if (poll(&pf, 1, 100) <= 0) continue;
    char buf[1024];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) {
      stdinOpen = false;  // keep serving: the device runs until a signal
      continue;
    }
    // A read may end in the middle of a line. The rest stays in pending until its LF comes: "he"
    // and then "lp\n" run as one command, "help".
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    bool quit = false;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "quit") {
        quit = true;
        // Leaves only the inner loop, so the flag carries the decision outward. Lines that follow
        // quit in the same read are not run.
        break;
      }
      std::printf("%s\n", dev.Command(line).c_str());
      std::fflush(stdout);
    }
    if (quit) break;
  }
  dev.Stop();
  return 0;
}
