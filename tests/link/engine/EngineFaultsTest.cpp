// The protocol engine with the product's transport against a faulty simulated device
// (tools/simdevice/SimFaults.h), over a loopback TCP socket and over a pseudo-terminal as an RS485
// line: late duplicate ACKs, a device slower than the tries, frames for the bridges waiting when a
// request goes out, a peer that closes, requests that ask for no ACK, and a 64 KiB read. Real time.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/Connection.h"
#include "link/ProtocolQLAP.h"
#include "platform/SerialPorts.h"
#include "support/TempDir.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"
#include "tools/simdevice/SimFaults.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCom = 18;

sim::Bytes Pattern(size_t n) {
  sim::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 11 + 7);
  return b;
}

template <typename F>
bool Eventually(F done, int ms = 3000) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

struct Carrier {
  const char* name;
  int type;
};

void PrintTo(const Carrier& c, std::ostream* os) { *os << c.name; }

class EngineFaults : public ::testing::TestWithParam<Carrier> {
 protected:
  void SetUp() override {
    device.SetSerial("0012A3F4");
    device.SetRam(0, Pattern(0x10000));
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
      ASSERT_TRUE(conn.SetType(CON_RS485));
      conn.SetPortCom(kCom);
      conn.SetBaud(115200);
      conn.SetBitsData(8);
      conn.SetBitsStop(1);
      conn.SetParity(0);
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

  // One read of n RAM bytes at `address`, the answers placed by their address; true when every
  // byte came.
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

  bool WriteRam(uint32_t address, const sim::Bytes& bytes) {
    const unsigned char a[4] = {static_cast<unsigned char>(address), static_cast<unsigned char>(address >> 8),
                                static_cast<unsigned char>(address >> 16), static_cast<unsigned char>(address >> 24)};
    return engine.GenSendMemPacket(a, true, bytes.data(), static_cast<int>(bytes.size())) && engine.SendPacket(1, false);
  }

  TempDir root;
  sim::SimDevice device;
  sim::SimFaults faults{device};
  CConnection conn;
  CProtocolQLAP engine;
};

}  // namespace

TEST_P(EngineFaults, ALateDuplicateAckDoesNotCompleteTheNextSend) {
  faults.DuplicateAck(1, 150);
  ASSERT_TRUE(WriteRam(0x300, {1, 2, 3}));
  // The next write is acknowledged only after the duplicate of the first one's ACK came.
  faults.SetLatency(600);
  ASSERT_TRUE(WriteRam(0x310, {4, 5, 6})) << engine.GetLastError();
  const unsigned char* sent = engine.GetTxFrame();
  const unsigned char* ack = engine.GetTramaRx();
  EXPECT_EQ(ack[1], 0xF1);
  EXPECT_EQ(ack[14], sent[14]) << "the ACK that completed the send is this request's";
  EXPECT_EQ(ack[15], sent[15]);
  EXPECT_EQ(engine.DroppedCount(), 1u) << "the duplicate was dropped";
  EXPECT_EQ(device.ReadRam(0x310, 3), sim::Bytes({4, 5, 6}));
}

TEST_P(EngineFaults, ADeviceSlowerThanTheTriesIsReadRightAndItsLateAnswersAreDropped) {
  // Short waits: the running average of answer times folded down to next to nothing.
  for (int i = 0; i < 10; ++i) conn.CalcAvTimeOut(0);
  // Every try is answered after the wait for it ran out: the first try's ACK and data come
  // during the second try's wait, and the second try's come during the next read.
  faults.SetLatency(conn.GetTimeoutAck() + 300);
  sim::Bytes got;
  ASSERT_TRUE(ReadRam(0x100, 200, got)) << engine.GetLastError();
  EXPECT_EQ(got, device.ReadRam(0x100, 200));
  const unsigned long droppedBefore = engine.DroppedCount();
  ASSERT_TRUE(ReadRam(0x800, 200, got)) << engine.GetLastError();
  EXPECT_EQ(got, device.ReadRam(0x800, 200)) << "no byte of the late answers to the first read";
  // The second try's ACK and its two data frames came late and were dropped.
  EXPECT_EQ(engine.DroppedCount() - droppedBefore, 3u);
}

TEST_P(EngineFaults, FramesForTheBridgesWaitingWhenARequestGoesOutStayQueued) {
  sim::SimCommands commands(device);
  sim::Bytes got;
  ASSERT_TRUE(ReadRam(0x40, 16, got));  // the device has taken the connection before it speaks
  commands.SendStream({'a', 't'});
  commands.SendLineEvent(10);
  device.SendUnsolicited(0x70, {'x'});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // in the link before the request
  ASSERT_TRUE(ReadRam(0x40, 16, got)) << engine.GetLastError();
  EXPECT_EQ(got, device.ReadRam(0x40, 16));
  engine.ReceiveAllIdens();
  std::vector<unsigned char> types;
  while (engine.SearchAnswer(true)) types.push_back(engine.GetTramaRx()[1] & 0xF0);
  EXPECT_EQ(types, std::vector<unsigned char>({0xA0, 0x60, 0x70}));
  EXPECT_EQ(engine.DroppedCount(), 0u);
}

TEST_P(EngineFaults, ARequestThatAsksForNoAckIsWrittenOnce) {
  sim::SimCommands commands(device);
  const unsigned char data[4] = {0, 0x35, 0x52, 0x30};
  ASSERT_TRUE(engine.GenOrderPacket(42, data, 4, true));
  EXPECT_TRUE(engine.SendPacket(3, false));
  ASSERT_TRUE(Eventually([&] { return commands.Orders().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(commands.Orders().size(), 1u) << "one try only";
  EXPECT_EQ(device.Received().back().head.tryNo, 0);
  EXPECT_EQ(device.Received().back().head.flags, 0x62);
}

TEST_P(EngineFaults, AWholeSixtyFourKilobyteReadArrives) {
  sim::Bytes got;
  ASSERT_TRUE(ReadRam(0, 65535, got)) << engine.GetLastError();
  EXPECT_EQ(got, device.ReadRam(0, 65535));
  EXPECT_EQ(engine.DroppedCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Carriers, EngineFaults,
                         ::testing::Values(Carrier{"Tcp", CON_TCPIP}, Carrier{"Rs485Pty", CON_RS485}),
                         [](const ::testing::TestParamInfo<Carrier>& i) { return std::string(i.param.name); });

// A peer that closes: network links only (the device cannot close a serial line).
class EngineFaultsTcp : public EngineFaults {};

TEST_P(EngineFaultsTcp, APeerThatClosesIsReportedAtOnceAndTheSessionStops) {
  sim::Bytes got;
  ASSERT_TRUE(ReadRam(0x40, 16, got));
  const unsigned long before = device.GetStats().framesReceived;
  faults.CloseAfter(0);
  ASSERT_TRUE(engine.GenByePacket());
  EXPECT_FALSE(engine.SendPacket(3, false));
  EXPECT_EQ(engine.GetLastError(), "MSG_ERROR_CON_CLOSED");
  EXPECT_FALSE(engine.IsOnline());
  EXPECT_TRUE(engine.LinkLost());
  EXPECT_FALSE(conn.IsConnected()) << "a new connect opens a fresh link";
  EXPECT_EQ(device.GetStats().framesReceived, before + 1) << "no further tries went out";
  // The next exchange does not wait either.
  EXPECT_FALSE(ReadRam(0x40, 16, got));
  EXPECT_EQ(engine.GetLastError(), "MSG_ERROR_CON_CLOSED");
  // Connecting again works.
  ASSERT_TRUE(engine.OpenLink());
  engine.Start(4, CON_TCPIP);
  ASSERT_TRUE(ReadRam(0x40, 16, got)) << engine.GetLastError();
  EXPECT_EQ(got, device.ReadRam(0x40, 16));
}

INSTANTIATE_TEST_SUITE_P(Carriers, EngineFaultsTcp, ::testing::Values(Carrier{"Tcp", CON_TCPIP}),
                         [](const ::testing::TestParamInfo<Carrier>& i) { return std::string(i.param.name); });
