// The protocol engine with the product's transport against the simulated device, over a loopback
// TCP socket and over a pseudo-terminal (as an RS485 line and as the USB port). Real time: the
// headless GUI seam sleeps for real.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/engine/EngineFixtures.h"

namespace {

class EngineOnSimDevice : public EngineOnDevice {};

}  // namespace

TEST_P(EngineOnSimDevice, ReadInManyAnswerFramesArrivesWhole) {
  device.SetAnswerChunk(16);  // eight answer frames, sent back to back
  sim::Bytes got;
  ASSERT_TRUE(ReadRam(0x100, 128, got)) << engine.GetLastError();
  EXPECT_EQ(got, device.ReadRam(0x100, 128));
}

TEST_P(EngineOnSimDevice, WriteChangesTheDevicesMemory) {
  const unsigned char bytes[5] = {0xCA, 0xFE, 0x00, 0x12, 0x34};
  std::string a = "2A0";
  ASSERT_TRUE(engine.GenSendMemPacket(a, true, bytes, 5, 0));
  ASSERT_TRUE(engine.SendPacket(3, false)) << engine.GetLastError();
  EXPECT_TRUE(engine.IsACK());
  EXPECT_EQ(device.ReadRam(0x2A0, 5), sim::Bytes(bytes, bytes + 5));
}

TEST_P(EngineOnSimDevice, ThreeNaksGiveNoAnswer) {
  device.NakNext(3);
  sim::Bytes got;
  EXPECT_FALSE(ReadRam(0x100, 16, got));
  EXPECT_EQ(engine.GetLastError(), "NO ANSWER");
  EXPECT_EQ(device.GetStats().naksSent, 3u);
}

TEST_P(EngineOnSimDevice, BareSixteenByteAcksWorkToo) {
  device.SetAckTrailer(false);
  sim::Bytes got;
  ASSERT_TRUE(ReadRam(0x40, 32, got)) << engine.GetLastError();
  EXPECT_EQ(got, device.ReadRam(0x40, 32));
}

TEST_P(EngineOnSimDevice, FramesWithABadCrcAreRefusedAndTheReadFails) {
  device.FlipCrcNext(100);
  sim::Bytes got;
  EXPECT_FALSE(ReadRam(0x100, 16, got));
}

TEST_P(EngineOnSimDevice, UnsolicitedFrameIsAcknowledgedByTheWorkerOnSerialLinksOnly) {
  const bool serial = GetParam().type != CON_TCPIP;
  ASSERT_TRUE(engine.Run());
  engine.DisThreadPoll(false);
  // Let the worker settle into its polling before the device speaks.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  device.SendUnsolicited(0x60, {0x01, 0x02, 0x03});
  if (serial) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end && device.GetStats().acksReceived == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the worker leaves TCP alone
  }
  EXPECT_EQ(device.GetStats().acksReceived, serial ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Carriers, EngineOnSimDevice,
                         ::testing::Values(Carrier{"Tcp", CON_TCPIP}, Carrier{"Rs485Pty", CON_RS485},
                                           Carrier{"UsbPty", CON_USB}),
                         CarrierName);

TEST_P(EngineOnSimDevice, StopWakesTheWorkerOutOfItsWaitForBytes) {
  if (GetParam().type == CON_TCPIP) GTEST_SKIP() << "the worker leaves network links alone";
  ASSERT_TRUE(engine.Run());
  engine.DisThreadPoll(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // now waiting on the port (up to 1 s)
  const auto t0 = std::chrono::steady_clock::now();
  engine.StopWorker();
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_FALSE(engine.WorkerRunning());
  EXPECT_LT(took, 900);
}

TEST_P(EngineOnSimDevice, ExchangesAndTheWorkerShareTheLink) {
  ASSERT_TRUE(engine.Run());
  engine.DisThreadPoll(false);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    sim::Bytes got;
    ASSERT_TRUE(ReadRam(0x80 + 16 * static_cast<uint32_t>(i), 16, got)) << engine.GetLastError();
    EXPECT_EQ(got, device.ReadRam(0x80 + 16 * static_cast<uint32_t>(i), 16));
    device.SendUnsolicited(0x60, {0x00, 0x0A});  // between exchanges
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  engine.StopWorker();
  // Every unsolicited frame was acknowledged, by the worker or by the next exchange (serial), or
  // only when it came during an exchange (TCP).
  if (GetParam().type != CON_TCPIP) {
    EXPECT_GE(device.GetStats().acksReceived, 19u);
  }
}
