// The link benchmarks' rig: the simulated device (which answers at once) on loopback TCP or on a
// pseudo-terminal standing for an RS485 line, and the protocol engine on the product's transport
// to it, opened and started with its worker running.
#pragma once

#include <string>

#include "link/Connection.h"
#include "link/ProtocolQLAP.h"
#include "platform/SerialPorts.h"
#include "tools/simdevice/SimDevice.h"

namespace benchrig {

constexpr int kCom = 41;

inline sim::Bytes Pattern(size_t n) {
  sim::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 5);
  return b;
}

// The device with 64 KiB of RAM and 256 KiB of erased flash, reachable over TCP or a pty.
struct Rig {
  explicit Rig(int type) : type(type) {
    device.SetSerial("0012A3F4");
    device.SetRam(0, Pattern(0x10000));
    device.SetFlash(0, sim::Bytes(0x40000, 0xFF));
    if (type == CON_TCPIP) {
      port = device.ListenTcp(0);
    } else {
      path = device.OpenPty();
      SetComPortOverride(kCom, path);
    }
    started = device.Start();
  }
  ~Rig() {
    device.Stop();
    ClearComPortOverrides();
  }
  // The product's transport, set up for this carrier.
  void Configure(CConnection& conn) const {
    if (type == CON_TCPIP) {
      conn.SetType(CON_TCPIP);
      conn.SetDestIP("127.0.0.1");
      conn.SetIPPort(port);
    } else {
      conn.SetType(CON_RS485);
      conn.SetPortCom(kCom);
      conn.SetBaud(115200);
      conn.SetBitsData(8);
      conn.SetBitsStop(1);
      conn.SetParity(0);
    }
  }
  int type;
  sim::SimDevice device;
  int port = -1;
  std::string path;
  bool started = false;
};

// The engine on the product's transport to the rig, open and started, its worker running (it is
// part of the picture on serial links).
struct EngineOn {
  explicit EngineOn(const Rig& rig) {
    rig.Configure(conn);
    engine.Setconnecthandler(&conn);
    open = engine.OpenLink();
    engine.SetSN("0012A3F4");
    engine.Start(4, rig.type);
    engine.Run();
  }
  ~EngineOn() {
    engine.StopWorker();
    engine.Stop();
    engine.CloseLink();
  }
  CConnection conn;
  CProtocolQLAP engine;
  bool open = false;
};

}  // namespace benchrig
