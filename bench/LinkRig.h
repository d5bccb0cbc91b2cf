// The link benchmarks' rig: the simulated device (which answers at once) on loopback TCP or on a
// pseudo-terminal standing for an RS485 line, the protocol engine on the product's transport to
// it, opened and started with its worker running, and the bare client that sets the floors: the
// same requests on the same link with nothing else done.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Connection.h"
#include "link/FrameAssembler.h"
#include "link/QLAP.h"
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

// A bare client: writes requests built by the codec and reads frames off the descriptor, doing
// nothing else. Open it while nothing else holds the link (the device serves one client).
class Bare {
 public:
  Bare(int type, int port, const std::string& path) : assembler_(type != CON_TCPIP) {
    if (type == CON_TCPIP) {
      fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port));
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
      }
    } else {
      fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
      if (fd_ >= 0) {
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
      }
    }
    codec_.SetSN("0012A3F4");
  }
  explicit Bare(const Rig& rig) : Bare(rig.type, rig.port, rig.path) {}
  ~Bare() {
    if (fd_ >= 0) ::close(fd_);
  }
  Bare(const Bare&) = delete;
  Bare& operator=(const Bare&) = delete;
  bool ok() const { return fd_ >= 0; }

  bool Request(unsigned char flags, const std::vector<unsigned char>& payload) {
    codec_.FormatHeader(flags, 0, 0, "");
    codec_.AddBlock(0xFF, payload.data(), static_cast<int>(payload.size()));
    unsigned char out[qlap::kMaxFrame];
    const int n = codec_.CloseFr(out);
    return ::write(fd_, out, static_cast<size_t>(n)) == n;
  }
  // Reads until `count` frames arrived (false after 5 s without them).
  bool Frames(int count) {
    int got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    unsigned char buf[8192];
    while (got < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) continue;
      assembler_.Feed(buf, static_cast<int>(n), [&](CFrameAssembler::Piece k, unsigned char*, int) {
        if (k == CFrameAssembler::Piece::Frame) ++got;
      });
    }
    return got >= count;
  }

 private:
  int fd_ = -1;
  CQLAP codec_;
  CFrameAssembler assembler_;
};

// Payload of a memory read request: the address and the length, little-endian.
inline std::vector<unsigned char> ReadPayload(uint32_t address, int len) {
  return {static_cast<unsigned char>(address), static_cast<unsigned char>(address >> 8),
          static_cast<unsigned char>(address >> 16), static_cast<unsigned char>(address >> 24),
          static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8)};
}

// Flags of a flash block write request (the frame type and its CRC), as the engine sends it.
constexpr unsigned char kFlashWriteFlags = 0x13;

// The floor of a block write: `blocks` flash writes of `blockBytes` each as a bare request/ACK
// ping-pong, the best of three runs, in ms; negative when the link failed.
inline double PingPongFloor(int type, int port, const std::string& path, uint32_t base, int blocks, int blockBytes) {
  Bare bare(type, port, path);
  if (!bare.ok()) return -1;
  double best = -1;
  std::vector<unsigned char> payload;
  for (int r = 0; r < 3; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i) {
      const uint32_t at = base + static_cast<uint32_t>(i) * static_cast<uint32_t>(blockBytes);
      payload = ReadPayload(at, 0);
      payload.resize(4);
      for (int k = 0; k < blockBytes; ++k) payload.push_back(static_cast<unsigned char>(i + k));
      if (!bare.Request(kFlashWriteFlags, payload) || !bare.Frames(1)) return -1;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

}  // namespace benchrig
