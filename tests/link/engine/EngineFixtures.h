// Fixtures of the protocol engine's tests: the engine on a scripted link in virtual time, and the
// engine with the product's transport on the simulated device over a real carrier (loopback TCP,
// or a pseudo-terminal standing for an RS485 line or the USB port).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/Connection.h"
#include "link/ProtocolQLAP.h"
#include "link/engine/ScriptedLink.h"
#include "platform/SerialPorts.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tools/simdevice/SimDevice.h"

// Waits (real time, bounded) until `done` holds.
template <typename F>
bool Eventually(F done, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// The engine on a scripted link of one type, in the scripted UI's virtual time.
class ScriptedEngine : public ::testing::Test {
 protected:
  void Open(int type) {
    link_ = std::make_unique<ScriptedLink>(type, [this] { return ui.now; });
    engine.SetLink(link_.get());
    engine.SetSN("0012A3F4");
    engine.Start(4, type);
  }
  ScriptedLink& link() { return *link_; }
  // What the engine wrote, its own ACKs left out.
  std::vector<Bytes> Requests() {
    std::vector<Bytes> out;
    for (const Bytes& w : link_->Writes())
      if ((w[1] & 0xF0) != 0xF0) out.push_back(w);
    return out;
  }

  // A list read by the beacon request: the first payload byte of every frame taken, until the
  // wait for another one runs out (nothing when the send failed).
  Bytes ReadList() {
    Bytes got;
    engine.GenPacketGetBeaconSt();
    if (!engine.SendPacket(3, false)) return got;
    unsigned short n = 0;
    while (engine.RxPacket(0x60)) {
      const unsigned char* p = engine.GetData(&n);
      if (p && n > 0) got.push_back(p[0]);
    }
    return got;
  }

  ScriptedUi ui;
  std::unique_ptr<ScriptedLink> link_;
  CProtocolQLAP engine;
};

struct Carrier {
  const char* name;
  int type;
};

inline void PrintTo(const Carrier& c, std::ostream* os) { *os << c.name; }
inline std::string CarrierName(const ::testing::TestParamInfo<Carrier>& i) { return i.param.name; }

// The engine with the product's transport, open and started on the simulated device (serial
// number 0012A3F4; 64 KiB of RAM and 4 KiB of flash at 0x80000 with a byte pattern).
class EngineOnDevice : public ::testing::TestWithParam<Carrier> {
 protected:
  static constexpr int kCom = 17;

  static sim::Bytes Pattern(size_t n) {
    sim::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
  }

  void SetUp() override {
    device.SetSerial("0012A3F4");
    device.SetRam(0, Pattern(0x10000));
    device.SetFlash(0x80000, Pattern(0x1000));
    const int type = GetParam().type;
    if (type == CON_TCPIP) {
      const int port = device.ListenTcp(0);
      ASSERT_GT(port, 0);
      ASSERT_TRUE(conn.SetType(CON_TCPIP));
      conn.SetDestIP("127.0.0.1");
      conn.SetIPPort(port);
    } else {
      const std::string path = device.OpenPty();
      ASSERT_FALSE(path.empty());
      SetSerialRoot(root.path());
      SetComPortOverride(kCom, path);
      ASSERT_TRUE(conn.SetType(type));
      if (type == CON_USB) {
        conn.SetPortComUSB(kCom);
      } else {
        conn.SetPortCom(kCom);
        conn.SetBaud(115200);
        conn.SetBitsData(8);
        conn.SetBitsStop(1);
        conn.SetParity(0);
      }
    }
    ASSERT_TRUE(device.Start());
    engine.Setconnecthandler(&conn);
    ASSERT_TRUE(engine.OpenLink()) << conn.GetLastError();
    engine.SetSN("0012A3F4");
    engine.Start(4, type);
  }
  void TearDown() override {
    engine.StopWorker();
    engine.Stop();
    engine.CloseLink();
    device.Stop();
    ClearComPortOverrides();
    SetSerialRoot("");
  }

  // One read of n RAM bytes at `address`; the answers are placed by their address. True when
  // every byte came.
  bool ReadRam(uint32_t address, int n, sim::Bytes& out, int tries = 3) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", address);
    std::string a = text;
    out.assign(static_cast<size_t>(n), 0);
    std::vector<bool> have(static_cast<size_t>(n), false);
    int missing = n;
    if (!engine.GenRxMemPacket(a, true, n, 0) || !engine.SendPacket(tries, false)) return false;
    while (missing > 0) {
      if (!engine.RxPacket(0x20)) return false;
      unsigned short len = 0;
      const unsigned char* p = engine.GetData(&len);
      if (!p || len < 4) return false;
      const uint32_t at = static_cast<uint32_t>(engine.GetDataAddress());
      for (int i = 4; i < len; ++i) {
        const uint32_t place = at + static_cast<uint32_t>(i - 4) - address;
        if (place < out.size() && !have[place]) {
          have[place] = true;
          out[place] = p[i];
          --missing;
        }
      }
    }
    return true;
  }

  TempDir root;
  sim::SimDevice device;
  CConnection conn;
  CProtocolQLAP engine;
};
