// Request builders: the exact bytes of every request. Expected payloads are written out by hand
// from the request layouts; the two CRCs are from a few lines of Python (CRC-16/XMODEM, noted at
// the test).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/ProtocolLink.h"
#include "link/ProtocolQLAP.h"
#include "support/ScriptedUi.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Records what is written; never has anything to read.
class RecordingLink : public ProtocolLink {
 public:
  explicit RecordingLink(int type) : type_(type) {}
  int GetTypeCon() override { return type_; }
  // Each call is kept as its own entry, copied out of the caller's buffer, so a test can check
  // both the bytes and how many writes carried them.
  bool SendData(const unsigned char* b, int n) override {
    writes.emplace_back(b, b + n);
    return true;
  }
  // Zero means that nothing has arrived, not that the link broke.
  int ReceiveData(unsigned char*, int) override { return 0; }
  std::string GetLastError() override { return ""; }
  int GetTimeoutAck() override { return 3000; }
  int GetAnswerTimeOut() override { return 3000; }
  int CalcAvTimeOut(int ms) override { return ms; }
  int GetResolucioProcessRx() override { return type_ <= 1 ? 5 : 20; }
  void SetReliefMode(bool) override {}
  bool Connect() override { return true; }
  bool Disconnect() override { return true; }
  std::vector<Bytes> writes;

 private:
  int type_;
};

// Cuts the payload out of the frame last built. Bytes 4 and 5 hold its length, low byte first, and
// it starts after the 16-byte header: 02 00 there means that bytes 16 and 17 are returned. The CRC
// is left out. The length is taken from the frame itself, so call this only after a builder has
// succeeded.
Bytes Payload(CProtocolQLAP& e) {
  const unsigned char* f = e.GetTxFrame();
  const int len = f[4] | (f[5] << 8);
  return Bytes(f + 16, f + 16 + len);
}

// One row of the table: build runs on a fresh engine, flags is the value expected in header byte
// 1, and payload is what must follow the header. Bit 0x02 of flags also decides whether the test
// expects two CRC bytes at the end.
struct BuilderCase {
  const char* name;
  std::function<bool(CProtocolQLAP&)> build;
  unsigned char flags;
  Bytes payload;
};

// Bytes are compared as text so that a failed check prints readable hex. The buffer holds exactly
// two digits, a space and the terminating zero.
std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

}  // namespace

TEST(Builders, EveryRequestHasItsExactFlagsAndPayload) {
  ScriptedUi ui;
  // A raw address goes out in the order given, 10 20 30 40. An address given as text is turned
  // round, low byte first: "12345678" becomes 78 56 34 12.
  const unsigned char addr4[4] = {0x10, 0x20, 0x30, 0x40};
  const unsigned char data3[3] = {0xDE, 0xAD, 0x01};
  const unsigned char order4[4] = {0x01, 0x35, 0x52, 0x30};
  // Most numbers travel low byte first, so event 0x8306 gives 06 83, but Modbus fields go high
  // byte first, so register 01A2 stays 01 A2. Codes are packed two digits to a byte into three
  // bytes and filled with zeros: "12345" gives 12 34 50. An events read starts at base + 3 * 16
  // and asks for 16 * 4 bytes: 0x9000 becomes 0x9030, with length 0x40. Modbus text of four digits
  // is read as hex, "300" as decimal (01 2C), and "40011" as an offset from 40001, hence 00 0A.
  const std::vector<BuilderCase> cases = {
      {"order 27", [](CProtocolQLAP& e) { return e.GenOrderPacket(27, nullptr, 0, false); }, 0x63, {0x00, 0x1B}},
      {"order 27 no ack", [](CProtocolQLAP& e) { return e.GenOrderPacket(27, nullptr, 0, true); }, 0x62, {0x00, 0x1B}},
      {"order 42 with data", [&](CProtocolQLAP& e) { return e.GenOrderPacket(42, order4, 4, false); }, 0x63,
       {0x00, 0x2A, 0x01, 0x35, 0x52, 0x30}},
      {"bye", [](CProtocolQLAP& e) { return e.GenByePacket(); }, 0x63, {0x00, 0x08}},
      {"apply programming", [](CProtocolQLAP& e) { return e.GenTramaApplyProg(); }, 0x63, {0x00, 0x09}},
      {"disconnect event", [](CProtocolQLAP& e) { return e.GenEventPacket(0x8306, 0x00FF, 0); }, 0x63,
       {0x01, 0x06, 0x83, 0xFF, 0x00, 0x00}},
      {"test report", [](CProtocolQLAP& e) { return e.GenReportTestPacket(); }, 0x63,
       {0x01, 0x01, 0x86, 0xFF, 0xFF, 0x00}},
      {"bypass zone 5", [](CProtocolQLAP& e) { return e.GenBypassZPacket(5, 1); }, 0x63, {0x03, 0x01, 0x05, 0x00, 0x00}},
      {"arm area 0x0102", [](CProtocolQLAP& e) { return e.GenArmAreaPacket(0x0102); }, 0x63,
       {0x04, 0x02, 0x01, 0x3F, 0x00}},
      {"disarm area 1", [](CProtocolQLAP& e) { return e.GenDisarmAreaPacket(1); }, 0x63, {0x05, 0x01, 0x00, 0x3F, 0x00}},
      {"output on 3", [](CProtocolQLAP& e) { return e.GenActOutputPacket(3); }, 0x63, {0x06, 0x03, 0x00, 0x00, 0x00}},
      {"output off 4", [](CProtocolQLAP& e) { return e.GenDeactOutputPacket(4); }, 0x63, {0x07, 0x04, 0x00, 0x00, 0x00}},
      {"establish level 4", [](CProtocolQLAP& e) { return e.GenStablishPacket(4, "1234", false); }, 0x63,
       {0x08, 0x40, 0x12, 0x34, 0x00}},
      {"establish level 10", [](CProtocolQLAP& e) { return e.GenStablishPacket(10, "a1B2", false); }, 0x63,
       {0x08, 0xC0, 0xA1, 0xB2, 0x00}},
      {"establish with flag", [](CProtocolQLAP& e) { return e.GenStablishPacket(1, "0000", true); }, 0x63,
       {0x08, 0x41, 0x00, 0x00, 0x00}},
      {"establish 6-character code", [](CProtocolQLAP& e) { return e.GenStablishPacket(4, "123456", false); }, 0x63,
       {0x08, 0x40, 0x12, 0x34, 0x56}},
      {"establish 5-character code", [](CProtocolQLAP& e) { return e.GenStablishPacket(4, "12345", false); }, 0x63,
       {0x08, 0x40, 0x12, 0x34, 0x50}},
      {"establish short code", [](CProtocolQLAP& e) { return e.GenStablishPacket(4, "123", false); }, 0x63,
       {0x08, 0x40, 0x12, 0x30, 0x00}},
      {"firmware action", [](CProtocolQLAP& e) { return e.GenFwActionPacket(0x12345, 1); }, 0x63,
       {0x0A, 0x01, 0x45, 0x23}},
      {"flash signatures", [](CProtocolQLAP& e) { return e.GenPacketGetFlashSignatures("C0000", 64); }, 0x63,
       {0x0B, 0x40, 0x00, 0x00, 0x0C, 0x00}},
      {"beacon status", [](CProtocolQLAP& e) { return e.GenPacketGetBeaconSt(); }, 0x63, {0x0E}},
      {"wave record", [](CProtocolQLAP& e) { return e.GenWaveRecordPacket(0x0102, 0x0304); }, 0x63,
       {0x10, 0x02, 0x04, 0x03}},
      {"custom frame", [&](CProtocolQLAP& e) { return e.GenCustomPacket(0x61, data3, 3); }, 0x61, {0xDE, 0xAD, 0x01}},
      {"RAM read, 4 bytes", [&](CProtocolQLAP& e) { return e.GenRxMemPacket(addr4, true, 128, 0); }, 0x43,
       {0x10, 0x20, 0x30, 0x40, 0x80, 0x00}},
      {"flash read, 4 bytes", [&](CProtocolQLAP& e) { return e.GenRxFlashPacket(addr4, 0x0123); }, 0x33,
       {0x10, 0x20, 0x30, 0x40, 0x23, 0x01}},
      {"key read by text", [](CProtocolQLAP& e) { std::string a = "1A0"; return e.GenRxpKeyPacket(a, true, 16, 0); },
       0x43, {0xA0, 0x01, 0x00, 0x00, 0x10, 0x00}},
      {"group read of flash by text", [](CProtocolQLAP& e) { std::string a = "8000"; return e.GenRxGroupPacket(a, false, 256, 0); },
       0x33, {0x00, 0x80, 0x00, 0x00, 0x00, 0x01}},
      {"RAM write", [&](CProtocolQLAP& e) { return e.GenSendMemPacket(addr4, true, data3, 3, 0); }, 0x23,
       {0x10, 0x20, 0x30, 0x40, 0xDE, 0xAD, 0x01}},
      {"key write to flash by text", [&](CProtocolQLAP& e) { std::string a = "12345678"; return e.GenSendpKeyPacket(a, false, data3, 2, 0); },
       0x13, {0x78, 0x56, 0x34, 0x12, 0xDE, 0xAD}},
      {"flash write by text", [&](CProtocolQLAP& e) { std::string a = "fe"; return e.GenTxFlashPacket(a, data3, 1); },
       0x13, {0xFE, 0x00, 0x00, 0x00, 0xDE}},
      {"events read", [](CProtocolQLAP& e) { std::string b = "9000"; return e.GenRxEventsPacket(b, false, 3, 16, 4); },
       0x33, {0x30, 0x90, 0x00, 0x00, 0x40, 0x00}},
      {"modbus by 4 hex digits", [](CProtocolQLAP& e) { return e.GenTramaRequestModbus("01A2", 1, 3, 2); }, 0x62,
       {0x14, 0x01, 0x03, 0x01, 0xA2, 0x00, 0x02}},
      {"modbus holding register", [](CProtocolQLAP& e) { return e.GenTramaRequestModbus("40011", 7, 0x103, 1); }, 0x62,
       {0x14, 0x07, 0x03, 0x00, 0x0A, 0x00, 0x01}},
      {"modbus small decimal", [](CProtocolQLAP& e) { return e.GenTramaRequestModbus("300", 1, 4, 1); }, 0x62,
       {0x14, 0x01, 0x04, 0x01, 0x2C, 0x00, 0x01}},
      {"text", [](CProtocolQLAP& e) { return e.GenSendTxtPacket("AT", 2); }, 0xD3, {'A', 'T'}},
      {"rpc", [](CProtocolQLAP& e) { return e.GenRPCPacket(9, 8, 7, 6, 5); }, 0x63, {9, 8, 7, 6, 5}},
  };
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each row, so no serial number or frame carries over from the row before.
    CProtocolQLAP e;
    // A refused request ends the whole test here, because the checks below would read a frame that
    // was not built. The trace above names the row.
    ASSERT_TRUE(c.build(e));
    const unsigned char* f = e.GetTxFrame();
    // Bytes 0, 2 and 3 are the same for every row; only the flags in byte 1 change with the
    // request.
    EXPECT_EQ(f[0], 0x01);
    EXPECT_EQ(f[1], c.flags);
    EXPECT_EQ(f[2], 0x02);
    EXPECT_EQ(f[3], 0x00);
    EXPECT_EQ(f[13], 0x00) << "subtype";
    EXPECT_EQ(Hex(Payload(e)), Hex(c.payload));
    // Not enciphered: header, payload and (all flags here carry it) the CRC.
    const int crcBytes = (c.flags & 0x02) ? 2 : 0;
    // The total depends on the row's flags. Order 27 has 0x63, with bit 0x02 set: 16 + 2 + 2 = 20
    // bytes. The custom frame has 0x61, without that bit, so it ends after its payload: 16 + 3 =
    // 19 bytes.
    EXPECT_EQ(e.GetTxLen(), 16 + static_cast<int>(c.payload.size()) + crcBytes);
  }
}

TEST(Builders, WholeOrderFrameCarriesTheSerialNumberAndCrc) {
  ScriptedUi ui;
  CProtocolQLAP e;
  // The serial number has to be set before the request is built, as it is part of the header. It
  // fills bytes 8 to 11 high byte first, 00 12 A3 F4, unlike the payload length in bytes 4 and 5.
  e.SetSN("0012A3F4");
  ASSERT_TRUE(e.GenOrderPacket(27, nullptr, 0, false));
  // CRC-16/XMODEM of the 18 bytes before it: python3 -c "crc over 01 63 02 00 02 00 00 00 00 12
  // A3 F4 00 00 00 00 00 1B" gives 0xA5BB.
  const Bytes want = {0x01, 0x63, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x12,
                      0xA3, 0xF4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1B, 0xA5, 0xBB};
  const unsigned char* f = e.GetTxFrame();
  // Compares everything up to GetTxLen, so a missing or extra byte at the end fails too. The CRC
  // goes out high byte first, A5 then BB.
  EXPECT_EQ(Hex(Bytes(f, f + e.GetTxLen())), Hex(want));
}

// The builders take the address text by reference and rewrite the caller's string, so a caller
// that uses it again sees the padded form. Padding puts zeros in front up to 8 characters and
// keeps the case of the digits.
TEST(Builders, AddressTextIsPaddedInPlace) {
  ScriptedUi ui;
  CProtocolQLAP e;
  std::string key = "1A0";
  e.GenRxpKeyPacket(key, true, 16, 0);
  EXPECT_EQ(key, "000001A0");
  std::string write = "ab";
  const unsigned char b = 1;
  e.GenSendMemPacket(write, true, &b, 1, 0);
  EXPECT_EQ(write, "000000ab");
  std::string longer = "123456789";
  e.GenRxMemPacket(longer, true, 4, 0);
  EXPECT_EQ(longer, "123456789");  // only the first 8 characters count
  EXPECT_EQ(Hex(Payload(e)), Hex({0x78, 0x56, 0x34, 0x12, 0x04, 0x00}));
  std::string events = "9000";
  // Here the string is left holding the computed start, not just the padded base: 0x9000 + 3 * 16
  // = 0x9030.
  e.GenRxEventsPacket(events, false, 3, 16, 4);
  EXPECT_EQ(events, "00009030");
}

TEST(Builders, MemoryReadsPauseByLinkTypeBeforeBuilding) {
  struct Case {
    int type;
    int64_t pause;
  };
  // Types 0 and 1 must pause for 20 ms before a read, types 2 and 3 for 100 ms.
  for (const Case& c : {Case{0, 20}, Case{1, 20}, Case{2, 100}, Case{3, 100}}) {
    SCOPED_TRACE(c.type);
    ScriptedUi ui;
    RecordingLink link(c.type);
    CProtocolQLAP e;
    e.SetLink(&link);
    // Starts as true so that the test also fails if the idle hook never runs during the pause.
    bool builtDuringPause = true;
    // Runs while the engine waits. A length of 0 at that moment shows that the frame has not been
    // built yet.
    ui.onIdle = [&] { builtDuringPause = e.GetTxLen() != 0; };
    std::string a = "100";
    // The pause is measured as a difference on the scripted clock, so the test itself does not
    // wait.
    const int64_t before = ui.sleptMs;
    e.GenRxMemPacket(a, true, 16, 0);
    EXPECT_EQ(ui.sleptMs - before, c.pause);
    EXPECT_FALSE(builtDuringPause) << "the frame exists only after the pause";
    EXPECT_NE(e.GetTxLen(), 0);
    // Writes and commands do not pause.
    const int64_t mid = ui.sleptMs;
    // The string was padded by the read above and is passed on as it is; an address of 8
    // characters is as good as a short one.
    e.GenSendMemPacket(a, true, reinterpret_cast<const unsigned char*>("x"), 1, 0);
    e.GenByePacket();
    EXPECT_EQ(ui.sleptMs, mid);
  }
}

TEST(Builders, StreamFrameIsWrittenAtOnceWithTryZero) {
  ScriptedUi ui;
  RecordingLink link(2);
  CProtocolQLAP e;
  e.SetLink(&link);
  const unsigned char bytes[3] = {0xAA, 0xBB, 0xCC};
  // Unlike the Gen builders, this one also sends: the frame is looked up in the link's writes, not
  // in the engine.
  ASSERT_TRUE(e.SendStreamPkt(bytes, 3));
  // Exactly one write means that the frame went out whole and was not repeated. The test must stop
  // here otherwise, since writes[0] is read below.
  ASSERT_EQ(link.writes.size(), 1u);
  // Broadcast serial (nothing known yet); CRC by python3 over 01 A2 02 00 03 00 00 00 FF FF FF
  // FF 00 00 00 00 AA BB CC: 0x926A.
  const Bytes want = {0x01, 0xA2, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                      0xFF, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0x92, 0x6A};
  EXPECT_EQ(Hex(link.writes[0]), Hex(want));
  // Stream data goes out without the pause that memory reads make on this same link type.
  EXPECT_EQ(ui.sleptMs, 0);
}

TEST(Builders, PayloadBeyondTheFrameIsRefusedAndLeavesNothingToSend) {
  ScriptedUi ui;
  CProtocolQLAP e;
  // The size only has to be more than a frame can carry; a payload that fits would be accepted and
  // the test would fail.
  std::vector<unsigned char> big(600, 0x55);
  EXPECT_FALSE(e.GenCustomPacket(0x63, big.data(), static_cast<int>(big.size())));
  // A length of 0 is how the engine shows that there is no frame, so a caller that ignores the
  // false result finds no partial one to send.
  EXPECT_EQ(e.GetTxLen(), 0);
}
