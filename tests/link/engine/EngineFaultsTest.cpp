// The protocol engine with the product's transport against a faulty simulated device
// (tools/simdevice/SimFaults.h), over a loopback TCP socket and over a pseudo-terminal as an RS485
// line: late duplicate ACKs, a device slower than the tries, frames for the bridges waiting when a
// request goes out, a peer that closes, requests that ask for no ACK, and a 64 KiB read. Real time.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/engine/EngineFixtures.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimFaults.h"

namespace {

class EngineFaults : public EngineOnDevice {
 protected:
  bool WriteRam(uint32_t address, const sim::Bytes& bytes) {
    const unsigned char a[4] = {static_cast<unsigned char>(address), static_cast<unsigned char>(address >> 8),
                                static_cast<unsigned char>(address >> 16), static_cast<unsigned char>(address >> 24)};
    return engine.GenSendMemPacket(a, true, bytes.data(), static_cast<int>(bytes.size())) && engine.SendPacket(1, false);
  }

  sim::SimFaults faults{device};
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
  // Every try is answered only after the wait for it ran out (when the next request comes,
  // which the tool sends only then, however late a loaded machine runs it): each read's first
  // try's ACK and data come during its second try's wait, and the first read's second try's
  // come while the next read waits.
  faults.AnswerOnNextRequest(true);
  sim::Bytes got;
  ASSERT_TRUE(ReadRam(0x100, 200, got)) << engine.GetLastError();
  EXPECT_EQ(got, device.ReadRam(0x100, 200));
  const unsigned long droppedBefore = engine.DroppedCount();
  ASSERT_TRUE(ReadRam(0x800, 200, got)) << engine.GetLastError();
  EXPECT_EQ(got, device.ReadRam(0x800, 200)) << "no byte of the late answers to the first read";
  // The first read's second try's ACK and its two data frames came late and were dropped.
  EXPECT_EQ(engine.DroppedCount() - droppedBefore, 3u);
  // Two tries of each read went out.
  const std::vector<sim::Frame> requests = device.Received();
  ASSERT_EQ(requests.size(), 4u);
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].head.tryNo, i % 2) << "request " << i;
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
  // Without the worker, and with it reading between the caller's takes (as on serial links).
  for (bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "no worker");
    if (worker) {
      ASSERT_TRUE(engine.Run());
      engine.DisThreadPoll(false);
    }
    sim::Bytes got;
    ASSERT_TRUE(ReadRam(0, 65535, got)) << engine.GetLastError();
    EXPECT_EQ(got, device.ReadRam(0, 65535));
    EXPECT_EQ(engine.DroppedCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Carriers, EngineFaults,
                         ::testing::Values(Carrier{"Tcp", CON_TCPIP}, Carrier{"Rs485Pty", CON_RS485}),
                         CarrierName);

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
                         CarrierName);
