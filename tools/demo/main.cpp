// demo-device: what ./run.sh shows a newcomer. Writes the demo installation (demo model "Alder4",
// firmware 2.30, a TCP link to the loopback address) when the file is missing, enciphered with
// this site's keys as the program writes installations, then runs the simulated device with that
// model's identity, the installation's values in its memory and the installation's session key on
// a loopback TCP port until SIGINT or SIGTERM.
//
// Prints "installation PATH" and "tcp 127.0.0.1 PORT" once both are ready.
#include <unistd.h>

#include <wx/init.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "model/Data.h"
#include "model/Model.h"
#include "model/ProfileKey.h"
#include "platform/ExeDir.h"
#include "session/Pelmora.h"
#include "tools/demo/DemoMemory.h"
#include "tools/simdevice/SimBeacons.h"
#include "tools/simdevice/SimBridge.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"
#include "tools/simdevice/SimStatus.h"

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
  if (!session.NewInstal("Alder4", "230", &data)) {
    std::fprintf(stderr, "demo-device: cannot write %s: %s\n", path.c_str(), session.GetLastError().c_str());
    return false;
  }
  CModel* model = session.profile.GetControlPanel();
  // The installation of this very device: its serial number.
  if (CProfileKey* sn = model->GetpKeyById("SN")) {
    std::string serial = demo::kSerial;
    sn->SetStringVal(serial);
  }
  // Its modem's IMEI, which the production line records.
  if (CProfileKey* imei = model->GetpKeyById("IMEI")) {
    std::string text = demo::kImei;
    imei->SetStringVal(text);
  }
  // The signal level, a byte of the device's status memory.
  if (CProfileKey* rssi = model->GetpKeyById("RSSI")) {
    std::string level = std::to_string(sim::kDemoCoverage);
    rssi->SetStringVal(level);
  }
  // Every value in the form a read from the device gives it ("016", not the model's "16"), so
  // that receiving from the demo device finds the installation unchanged.
  for (int i = 0; i < model->GetNumpKeys(); ++i) {
    CProfileKey* key = model->GetpKey(i);
    const int length = key ? key->GetValLength() : 0;
    if (length < 1) continue;
    const unsigned char* bytes = key->GetVal();
    const std::vector<unsigned char> value(bytes, bytes + length);
    key->SetVal(value.data(), value.size());
  }
  if (!session.SaveProfile(path)) {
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
  // The far end of a bridged line answers what it gets: a terminal on the virtual modem or COM
  // port sees its text come back through the device.
  sim::SimBridge bridge(dev, commands);
  bridge.SetEcho(true);
  // Until the installation names another (a production run gave the board a new serial number
  // and the installation was saved since).
  dev.SetSerial(demo::kSerial);
  // The identity record of an Alder4 with firmware 2.30: model code, version major and minor,
  // then production data.
  dev.SetIdentity({0x40, 0x02, 0x30, 17, 12, 26, 0x0A, 22, 0x02, 0x20, 1, 1, 19});
  std::string why;
  if (!demo::LoadInstallation(dev, path, &why)) {
    std::fprintf(stderr, "demo-device: cannot read %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  // Live status and an event log to show.
  sim::SimStatus status(dev, commands, sim::DemoLayout());
  sim::FillDemoStatus(status, commands, 480, static_cast<int64_t>(std::time(nullptr)));
  // The BLE tags it hears, for the BLE devices node.
  commands.SetBeacons(sim::DemoBeacons());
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
