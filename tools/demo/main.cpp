// demo-device: what ./run.sh shows a newcomer. Writes the demo installation (demo model "Alder4",
// firmware 2.30, a TCP link to the loopback address) when the file is missing, enciphered with
// this site's keys as the program writes installations, then runs the simulated device with that
// model's identity on a loopback TCP port until SIGINT or SIGTERM.
//
// Prints "installation PATH" and "tcp 127.0.0.1 PORT" once both are ready.
#include <unistd.h>

#include <wx/init.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "session/Pelmora.h"
#include "model/Data.h"
#include "platform/ExeDir.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"

namespace {

std::atomic<bool> gStop{false};
void OnSignal(int) { gStop = true; }

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The demo installation, written as the program's Save writes it.
bool WriteDemoInstallation(std::string path) {
  Cpelmora session(nullptr);
  CData data;
  data.setname("Demo");
  data.setcusname("Demo customer");
  data.setconType(2);
  data.sethost("127.0.0.1");
  if (!session.NewInstal("Alder4", "230", &data) || !session.SaveProfile(path)) {
    std::fprintf(stderr, "demo-device: cannot write %s: %s\n", path.c_str(), session.GetLastError().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: demo-device INSTALLATION.qvi\n");
    return 2;
  }
  wxInitializer wx;
  if (!wx.IsOk()) return 1;
  const std::string path = Absolute(argv[1]);
  // Models and site settings are files next to the executable.
  platform::ChangeToExecutableDir();
  if (!FileExists(path) && !WriteDemoInstallation(path)) return 1;
  std::printf("installation %s\n", path.c_str());

  sim::SimDevice dev;
  sim::SimCommands commands(dev);
  dev.SetSerial("0012A3F4");
  // The identity record of an Alder4 with firmware 2.30: model code, version major and minor,
  // then production data.
  dev.SetIdentity({0x40, 0x02, 0x30, 17, 12, 26, 0x0A, 22, 0x02, 0x20, 1, 1, 19});
  dev.SetRam(0, sim::Bytes(0x10000, 0x00));
  dev.SetFlash(0, sim::Bytes(0x100000, 0xFF));
  const int port = dev.ListenTcp(0);
  if (port < 0) {
    std::fprintf(stderr, "demo-device: cannot listen on a loopback TCP port\n");
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!dev.Start()) return 1;
  std::printf("tcp 127.0.0.1 %d\n", port);
  std::fflush(stdout);
  while (!gStop) usleep(100 * 1000);
  dev.Stop();
  return 0;
}
