// Shared pieces of the session controller's tests: a scripted GUI seam that also lets real time
// pass (the simulated device answers in real time), a recording hello timer and tree view, and a
// simulated device reached over loopback TCP or a pseudo-terminal standing for a COM port.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "link/Connection.h"
#include "session/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "platform/SerialPorts.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"

// Questions and prompts come from the script; sleeps advance the virtual clock and also pass in
// real time (at most 20 ms each), so the device's answers have time to arrive while a 500 ms
// pause costs little.
class RealTimeUi : public ScriptedUi {
 public:
  void Sleep(int ms) override {
    ScriptedUi::Sleep(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
  }
};

class RecordingTimer : public HelloTimer {
 public:
  void Start() override {
    ++starts;
    running = true;
  }
  void Stop() override {
    ++stops;
    running = false;
  }
  int starts = 0;
  int stops = 0;
  bool running = false;
};

// Items are addresses of a private array; parents and the selection are set by the test.
class FakeTreeView : public TreeView {
 public:
  TreeItemId NewItem(const TreeItemId& parent) {
    TreeItemId id(&slots_[next_++ % 64]);
    parents_[id.GetID()] = parent;
    return id;
  }
  TreeItemId GetItemParent(const TreeItemId& item) override {
    auto it = parents_.find(item.GetID());
    return it == parents_.end() ? TreeItemId() : it->second;
  }
  TreeItemId GetSelection() override { return selection; }
  int AddImage(const wxString& file) override {
    images.push_back(file.ToStdString());
    return static_cast<int>(images.size()) - 1;
  }
  TreeItemId selection;
  std::vector<std::string> images;

 private:
  char slots_[64] = {};
  int next_ = 0;
  std::map<void*, TreeItemId> parents_;
};

// The device's serial number as it travels in frames, and as the session holds it (digit pairs
// reversed).
constexpr const char* kWireSN = "0012A3F4";
constexpr const char* kSessionSN = "F4A31200";
constexpr int kTestCom = 17;

struct Carrier {
  const char* name;
  int type;
};
inline void PrintTo(const Carrier& c, std::ostream* os) { *os << c.name; }

// A simulated device and the transport settings that reach it.
class DeviceLink {
 public:
  ~DeviceLink() {
    device.Stop();
    ClearComPortOverrides();
    SetSerialRoot("");
  }

  // Listens (TCP) or opens a pty standing for COM kTestCom, and starts the device.
  bool Open(int type) {
    device.SetSerial(kWireSN);
    if (type == CON_TCPIP) {
      port = device.ListenTcp(0);
      if (port <= 0) return false;
    } else {
      const std::string path = device.OpenPty();
      if (path.empty()) return false;
      SetSerialRoot(root.path());
      SetComPortOverride(kTestCom, path);
    }
    return device.Start();
  }

  // Sets the transport as the connection settings would.
  void Configure(CConnection& conn, int type) {
    conn.SetType(type);
    if (type == CON_TCPIP) {
      conn.SetDestIP("127.0.0.1");
      conn.SetIPPort(port);
    } else if (type == CON_USB) {
      conn.SetPortComUSB(kTestCom);
    } else {
      conn.SetPortCom(kTestCom);
      conn.SetBaud(115200);
      conn.SetBitsData(8);
      conn.SetBitsStop(1);
      conn.SetParity(0);
    }
  }

  // Payloads of the requests the device received, oldest first, as hex text ("00 08").
  std::vector<std::string> Payloads() const {
    std::vector<std::string> out;
    for (const sim::Frame& f : device.Received()) out.push_back(Hex(f.payload));
    return out;
  }

  static std::string Hex(const sim::Bytes& bytes) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
      std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
      s += b;
    }
    return s;
  }

  sim::SimDevice device;
  sim::SimCommands commands{device};  // establish, orders, events... as a device answers them
  int port = 0;
  TempDir root;
};

// The byte strings of the requests the controller sends at the end of a session.
constexpr const char* kApplyEvent = "01 06 83 FF 00 00";
constexpr const char* kGoodbye = "00 08";
