// Every request of the builders through the engine to the simulated device with its command set
// (loopback TCP, real time), and the device's side of each exchange.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/Connection.h"
#include "link/ProtocolQLAP.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"

namespace {

using sim::Bytes;

// Runs the protocol engine against a simulated device over loopback TCP and checks both ends of
// each exchange: the payload the engine hands back and what the device's command set recorded or
// changed. A test first builds a request with one of the engine's Gen calls, then sends it, then
// takes the answer by its type; Exchange joins the last two steps. The device, command set,
// connection and engine are set up afresh for each test, so state carries over between the steps
// of one test but not between tests.
class EngineCommands : public ::testing::Test {
 protected:
  // The device must be listening before the connection is configured, because the port number
  // comes from ListenTcp. The engine gets the same serial number as the device; the establish test
  // overrides it on purpose.
  void SetUp() override {
    device.SetSerial("0012A3F4");
    device.SetRam(0, Bytes(0x1000, 0x00));
    const int port = device.ListenTcp(0);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(device.Start());
    conn.SetType(CON_TCPIP);
    conn.SetDestIP("127.0.0.1");
    conn.SetIPPort(port);
    engine.Setconnecthandler(&conn);
    ASSERT_TRUE(engine.OpenLink());
    engine.SetSN("0012A3F4");
    engine.Start(4, CON_TCPIP);
  }
  // Undoes SetUp from the engine's side first: the engine stops before its link closes, and the
  // device goes last, so the engine never runs against a device that has already stopped.
  void TearDown() override {
    engine.Stop();
    engine.CloseLink();
    device.Stop();
  }
  // Copies the bytes out of the engine's buffer, so a test can keep one answer while it receives
  // the next. A null pointer gives an empty vector.
  Bytes Payload() {
    unsigned short n = 0;
    const unsigned char* p = engine.GetData(&n);
    return p ? Bytes(p, p + n) : Bytes();
  }
  // Sends what was built and takes the answer of `type`.
  Bytes Exchange(unsigned char type) {
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. After a
    // failure the code therefore goes on and returns whatever payload the engine holds.
    EXPECT_TRUE(engine.SendPacket(3, false)) << engine.GetLastError();
    EXPECT_TRUE(engine.RxPacket(type)) << engine.GetLastError();
    return Payload();
  }

  sim::SimDevice device;
  // Built on the device, so it must stay declared after it: members are constructed in this order
  // and destroyed in reverse.
  sim::SimCommands commands{device};
  CConnection conn;
  CProtocolQLAP engine;
};

}  // namespace

TEST_F(EngineCommands, EstablishAnswersResultAndIdentityAndTeachesTheSerialNumber) {
  // Starts from a serial number other than the device's, so the later GetSN check can pass only if
  // the answer taught the engine the real one.
  engine.SetSN("FFFFFFFF");
  device.SetIdentity({0x41, 0x02, 0x31, 1, 2, 24, 0x02, 0x17, 0x02, 0x12, 4, 5, 23});
  commands.SetEstablishResult(2);
  ASSERT_TRUE(engine.GenStablishPacket(4, "1234", false));
  const Bytes p = Exchange(0xFF);
  // The result byte set above comes first, followed by the thirteen identity bytes unchanged.
  EXPECT_EQ(p, Bytes({2, 0x41, 0x02, 0x31, 1, 2, 24, 0x02, 0x17, 0x02, 0x12, 4, 5, 23}));
  EXPECT_EQ(engine.GetSN(), "0012A3F4");
  ASSERT_FALSE(commands.Commands().empty());
  EXPECT_EQ(commands.Commands().back(), Bytes({0x08, 0x40, 0x12, 0x34, 0x00}));
}

TEST_F(EngineCommands, OrdersEventsAndOneWayCommandsAreRecorded) {
  const unsigned char channel[4] = {0x01, 0x35, 0x52, 0x30};
  ASSERT_TRUE(engine.GenOrderPacket(42, channel, 4, false));
  ASSERT_TRUE(engine.SendPacket(3, false));
  ASSERT_TRUE(engine.GenByePacket());
  ASSERT_TRUE(engine.SendPacket(3, false));
  ASSERT_TRUE(engine.GenEventPacket(0x8306, 0x00FF, 0));
  ASSERT_TRUE(engine.SendPacket(3, false));
  ASSERT_TRUE(engine.GenFwActionPacket(0x12345, 1));
  ASSERT_TRUE(engine.SendPacket(3, false));
  ASSERT_TRUE(engine.GenWaveRecordPacket(2, 300));
  ASSERT_TRUE(engine.SendPacket(3, false));
  ASSERT_TRUE(engine.GenSendTxtPacket("HELLO", 5));
  ASSERT_TRUE(engine.SendPacket(3, false));
  // An order is recorded as 0x00, its number and then its channel bytes; the bye packet arrives as
  // order 8 with none.
  EXPECT_EQ(commands.Orders(), std::vector<Bytes>({{0x00, 42, 0x01, 0x35, 0x52, 0x30}, {0x00, 8}}));
  const std::vector<Bytes> all = commands.Commands();
  // Six packets were sent but five commands are expected: the text is kept apart in Texts(). The
  // two orders take indexes 0 and 1, so the event is at 2.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[2], Bytes({0x01, 0x06, 0x83, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(all[3], Bytes({0x0A, 0x01, 0x45, 0x23}));
  // Multi-byte values travel low byte first: 300 is 0x012C and goes out as 0x2C, 0x01.
  EXPECT_EQ(all[4], Bytes({0x10, 0x02, 0x2C, 0x01}));
  EXPECT_EQ(commands.Texts(), std::vector<std::string>({"HELLO"}));
}

TEST_F(EngineCommands, AreaZoneAndOutputCommandsAnswerWithAStatusReport) {
  // The argument is a bit mask of areas: 0x0003 arms areas 0 and 1, whose states follow the two
  // header bytes at report[2] and report[3]. Area 2 stays at 0x01.
  ASSERT_TRUE(engine.GenArmAreaPacket(0x0003));
  Bytes report = Exchange(0x80);
  ASSERT_GE(report.size(), 10u);
  EXPECT_EQ(Bytes(report.begin(), report.begin() + 5), Bytes({0xF8, 9, 0x03, 0x03, 0x01}));
  EXPECT_EQ(commands.Area(1), 0x03);

  // Mask 0x0001 touches area 0 alone, so area 1 must still read 0x03.
  ASSERT_TRUE(engine.GenDisarmAreaPacket(0x0001));
  report = Exchange(0x80);
  EXPECT_EQ(report[2], 0x01);
  EXPECT_EQ(report[3], 0x03);

  ASSERT_TRUE(engine.GenBypassZPacket(7, 1));
  report = Exchange(0x80);
  EXPECT_EQ(commands.Zone(7), 0x10);
  // Areas (2 + 8), outputs (2 + 8), then zones: tag, length, zone 0 first.
  ASSERT_EQ(report.size(), 20u + 2u + 64u);
  EXPECT_EQ(report[20], 0xFC);
  EXPECT_EQ(report[22 + 7], 0x10);

  ASSERT_TRUE(engine.GenActOutputPacket(3));
  report = Exchange(0x80);
  // The output block starts after the ten area bytes; past its own two header bytes, output n is
  // at 12 + n.
  EXPECT_EQ(report[10], 0xFB);
  EXPECT_EQ(report[12 + 3], 0x01);
  ASSERT_TRUE(engine.GenDeactOutputPacket(3));
  report = Exchange(0x80);
  EXPECT_EQ(report[12 + 3], 0x00);
}

// The tool's bypass order (value 1) turns the zone's bypass over, keeping its other flags; a
// value of 0 only restores. Each step is the answer to the one before it.
TEST_F(EngineCommands, ABypassOrderTurnsTheZoneOverAndAZeroOnlyRestores) {
  commands.SetZone(9, 0x21);  // detecting and in trouble
  const struct {
    unsigned char value;
    uint8_t flags;
  } steps[] = {{1, 0x31}, {1, 0x21}, {1, 0x31}, {0, 0x21}, {0, 0x21}};
  // The steps share one zone, so their order matters. Bypass is bit 0x10: 0x21 becomes 0x31, then
  // 0x21, then 0x31 again; the first 0 clears it to 0x21 and the second finds nothing to clear.
  for (const auto& s : steps) {
    ASSERT_TRUE(engine.GenBypassZPacket(9, s.value));
    const Bytes report = Exchange(0x80);
    ASSERT_EQ(report.size(), 20u + 2u + 64u);
    EXPECT_EQ(report[22 + 9], s.flags) << int(s.value);
    EXPECT_EQ(commands.Zone(9), s.flags) << int(s.value);
  }
}

TEST_F(EngineCommands, FlashSignaturesFollowTheBootVersion) {
  // Sector 0 all 0x01, sector 1 all 0xFF. By hand: byte-wise 4096 x 1 = 0x1000 and
  // 4096 x 255 mod 65536 = 0xF000; word-wise (1 + 256 + 1 + 1) x 2048 mod 65536 = 0x1800 and
  // (255 + 65280 + 255 + 255) x 2048 mod 65536 = 0xE800.
  Bytes flash(8192, 0xFF);
  std::fill(flash.begin(), flash.begin() + 4096, 0x01);
  device.SetFlash(0xC0000, flash);
  struct Case {
    unsigned char bootMinor;
    Bytes sigs;
  };
  // Boot minor 0x11 selects the byte-wise sum and 0x12 the word-wise one. Each signature comes low
  // byte first, so 0x1000 reads 0x00, 0x10.
  for (const Case& c : {Case{0x11, {0x00, 0x10, 0x00, 0xF0}}, Case{0x12, {0x00, 0x18, 0x00, 0xE8}}}) {
    SCOPED_TRACE(static_cast<int>(c.bootMinor));
    device.SetIdentity({0x40, 0x02, 0x30, 1, 1, 24, 0x01, 0x16, 0x02, c.bootMinor, 1, 1, 24});
    ASSERT_TRUE(engine.GenPacketGetFlashSignatures("C0000", 2));
    EXPECT_EQ(Exchange(0x60), c.sigs);
  }
  EXPECT_EQ(sim::SimCommands::Signature({0x01, 0x02, 0x03}, false), 0x0006);
  // An odd length leaves a last byte that counts as a word with a zero high byte: (0x0201 + 1 + 2)
  // + (3 + 3) = 522 = 0x020A.
  EXPECT_EQ(sim::SimCommands::Signature({0x01, 0x02, 0x03}, true), 0x020A);
}

TEST_F(EngineCommands, BeaconRecordsComeEightPerAnswer) {
  std::vector<Bytes> beacons;
  for (int i = 0; i < 10; ++i) beacons.push_back(Bytes(16, static_cast<uint8_t>(i)));
  commands.SetBeacons(beacons);
  ASSERT_TRUE(engine.GenPacketGetBeaconSt());
  EXPECT_EQ(Exchange(0x60).size(), 128u);
  // The second answer comes without a second request: ten records of 16 bytes split into 8 x 16 =
  // 128 and 2 x 16 = 32, the rest starting at record 8.
  ASSERT_TRUE(engine.RxPacket(0x60));
  const Bytes rest = Payload();
  ASSERT_EQ(rest.size(), 32u);
  EXPECT_EQ(rest[0], 8);
  EXPECT_EQ(rest[16], 9);
}

TEST_F(EngineCommands, BridgeOrdersAnswerWithLineEventsAndStreamsFlowBothWays) {
  const unsigned char port = 3;
  ASSERT_TRUE(engine.GenOrderPacket(10, &port, 1, false));
  EXPECT_EQ(Exchange(0x60), Bytes({0x00, 10}));

  // Stream bytes go out at once; the echo comes back as a stream frame, taken as the bridges do.
  commands.SetStreamEcho(true);
  const unsigned char bytes[3] = {'a', 'b', 'c'};
  ASSERT_TRUE(engine.SendStreamPkt(bytes, 3));
  bool got = false;
  // Polls until the echo arrives, sleeping 10 ms after each miss, so a lost echo fails the test
  // after some two seconds instead of hanging it.
  for (int i = 0; i < 200 && !got; ++i) {
    engine.ProcessRx(10);
    got = engine.SearchAnswer(true);
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(got);
  // The high nibble of the frame's second byte marks it as a stream frame; the low nibble is left
  // out of the comparison.
  EXPECT_EQ(engine.GetTramaRx()[1] & 0xF0, 0xA0);
  EXPECT_EQ(Payload(), Bytes({'a', 'b', 'c'}));
  EXPECT_EQ(commands.StreamIn(), Bytes({'a', 'b', 'c'}));
}

TEST_F(EngineCommands, MemoryAnswersOutOfOrderOrWithAGapReachTheCallerAndAForeignOneIsDropped) {
  device.SetRam(0, Bytes(0x1000, 0x11));
  // With 16-byte chunks the 64-byte read below is answered in four parts, at 0x100, 0x110, 0x120
  // and 0x130. The Gap case leaves out 0x110, hence its three addresses.
  device.SetAnswerChunk(16);
  struct Case {
    sim::SimCommands::ReadShape shape;
    std::vector<int> addresses;
    unsigned long dropped;
  };
  for (const Case& c : {Case{sim::SimCommands::ReadShape::Reversed, {0x130, 0x120, 0x110, 0x100}, 0},
                        Case{sim::SimCommands::ReadShape::ForeignFirst, {0x100, 0x110, 0x120, 0x130}, 1},
                        Case{sim::SimCommands::ReadShape::Gap, {0x100, 0x120, 0x130}, 0}}) {
    commands.SetReadShape(c.shape);
    // The engine's drop counter runs on across the cases, so each case compares the difference.
    const unsigned long droppedBefore = engine.DroppedCount();
    std::string a = "100";
    ASSERT_TRUE(engine.GenRxMemPacket(a, true, 64, 0));
    ASSERT_TRUE(engine.SendPacket(3, false));
    std::vector<int> got;
    for (size_t i = 0; i < c.addresses.size(); ++i) {
      ASSERT_TRUE(engine.RxPacket(0x20));
      got.push_back(engine.GetDataAddress());
    }
    EXPECT_EQ(got, c.addresses);
    EXPECT_EQ(engine.DroppedCount() - droppedBefore, c.dropped) << "the answer for 0x1140 was not asked for";
  }
}

TEST_F(EngineCommands, EncipheredAnswersAreReadUnderTheSessionKey) {
  device.SetSessionKey("0123456789ABCDEF");
  device.SetEncryptAnswers(true);
  device.SetRam(0x200, Bytes({0xA1, 0xA2, 0xA3}));
  engine.SetAesKey("0123456789ABCDEF");
  for (int n : {1, 2}) {  // payloads of 5 and 6 bytes: one pad byte and none
    SCOPED_TRACE(n);
    std::string a = "200";
    ASSERT_TRUE(engine.GenRxMemPacket(a, true, n, 0));
    Bytes want = {0x00, 0x02, 0x00, 0x00, 0xA1, 0xA2};
    // Four address bytes, low byte first, precede the data; the resize cuts the expected answer to
    // the n data bytes requested.
    want.resize(static_cast<size_t>(4 + n));
    EXPECT_EQ(Exchange(0x20), want);
  }
  // Under a wrong key the answer fails its CRC and is never taken (the ACK travels in the clear).
  engine.SetAesKey("FEDCBA9876543210");
  std::string a = "200";
  ASSERT_TRUE(engine.GenRxMemPacket(a, true, 2, 0));
  ASSERT_TRUE(engine.SendPacket(1, false));
  engine.DiscardRx(1);
  // An answer that must not appear cannot be waited for, so this keeps receiving for about 300 ms
  // before checking that nothing is pending.
  for (int i = 0; i < 30; ++i) {
    engine.ProcessRx(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(engine.PendingCount(), 0);
}

TEST_F(EngineCommands, CommandChannelDrivesTheCommandSet) {
  EXPECT_EQ(device.Command("establish 3"), "OK");
  ASSERT_TRUE(engine.GenStablishPacket(4, "0000", false));
  EXPECT_EQ(Exchange(0xFF).at(0), 3);

  // Without status reports the device only acknowledges the command.
  EXPECT_EQ(device.Command("reports off"), "OK");
  ASSERT_TRUE(engine.GenArmAreaPacket(1));
  ASSERT_TRUE(engine.SendPacket(3, false));
  engine.DiscardRx(1);
  for (int i = 0; i < 20; ++i) {
    engine.ProcessRx(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(engine.PendingCount(), 0);
  // The area did change to 0x03, so the missing report does not mean that the command was ignored.
  EXPECT_EQ(commands.Area(0), 0x03);

  // A ring on the bridged line, as the virtual modem reads it.
  EXPECT_EQ(device.Command("line 15"), "OK");
  engine.ReceiveAllIdens();
  bool got = false;
  for (int i = 0; i < 200 && !got; ++i) {
    engine.ProcessRx(10);
    got = engine.SearchAnswer(true);
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(Payload(), Bytes({0x00, 15}));

  EXPECT_EQ(device.Command("orders"), "OK");
  // rfind with position 0 can match only at the start of the string, which makes this a prefix
  // test that leaves the rest of the error text open.
  EXPECT_EQ(device.Command("shape sideways").rfind("ERR", 0), 0u);
  EXPECT_EQ(device.Command("nonsense").rfind("ERR unknown", 0), 0u);
}
