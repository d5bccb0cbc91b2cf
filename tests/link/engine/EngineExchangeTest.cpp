// The protocol engine against a scripted in-memory link in virtual time: sends with tries, answer
// matching, the receiver's frame assembly and time-outs, relay envelopes and the sender check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/engine/EngineFixtures.h"
#include "link/Logger.h"
#include "link/ProtocolQLAP.h"
#include "support/ScriptedUi.h"

using namespace testframe;

namespace {

// The tests that set up their own engine pass the same number to SetSN as the text "0012A3F4", so
// a frame built with it counts as coming from the session's device.
constexpr uint32_t kSN = 0x0012A3F4;

class Engine : public ScriptedEngine {
 protected:
  // Builds a 128-byte RAM read at 0x100.
  void BuildRead() {
    // The address is given as hex text, so "100" means 0x100 and answers are expected at that
    // address.
    std::string a = "100";
    // A fatal assertion leaves only this helper, not the test that called it, so a failed build is
    // followed by the test's own send.
    ASSERT_TRUE(engine.GenRxMemPacket(a, true, 128, 0));
  }
  // Returns a copy of the current frame's payload, or an empty vector when GetData gives null. For
  // memory data the first four bytes are the address, low byte first: 0x100 arrives as 00 01 00
  // 00, and the data follows.
  Bytes Payload() {
    unsigned short n = 0;
    const unsigned char* p = engine.GetData(&n);
    return p ? Bytes(p, p + n) : Bytes();
  }
};

// Counts up from first and wraps at 256. The count must not be negative, because it is cast to
// size_t for the vector's size.
Bytes Seq(unsigned char first, int n) {
  Bytes b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<unsigned char>(first + i);
  return b;
}

}  // namespace

TEST_F(Engine, BurstOfEightAnswerFramesInOneReadAllReachTheCaller) {
  Open(CON_USB);
  link().onSend = [&](const Bytes& req, int64_t t) {
    // The hook sees whatever the engine writes, its own ACKs (0xF0) included. Answering only the
    // 0x40 request keeps one burst per request.
    if ((req[1] & 0xF0) != 0x40) return;
    Bytes burst = Ack(req);
    // Frame i carries address 0x100 + 16 * i and bytes that start at 16 * i, so the last one has
    // address 0x170 and bytes 0x70 to 0x7F. A lost, repeated or swapped frame therefore shows up
    // in the checks below.
    for (int i = 0; i < 8; ++i) burst = Cat({burst, Data(0x20, 0x100 + 16 * i, Seq(static_cast<unsigned char>(16 * i), 16))});
    link().Deliver(t + 3, burst);
  };
  BuildRead();
  ASSERT_TRUE(engine.SendPacket(3, false));
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(engine.RxPacket(0x20));
    EXPECT_EQ(engine.GetDataAddress(), 0x100 + 16 * i);
    const Bytes p = Payload();
    // Four address bytes plus 16 data bytes.
    ASSERT_EQ(p.size(), 20u);
    EXPECT_EQ(Bytes(p.begin() + 4, p.end()), Seq(static_cast<unsigned char>(16 * i), 16));
  }
  // With the eight frames taken, a ninth wait must run out, and a time-out has to leave the engine
  // in a state that allows a retry.
  EXPECT_FALSE(engine.RxPacket(0x20));
  EXPECT_EQ(engine.GetLastError(), "TIMEOUT");
  EXPECT_TRUE(engine.EsPotReintentar());
}

TEST_F(Engine, AckCrcTrailerNeverStartsAFalseFrameOrTextLine) {
  struct Case {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    bool (*wanted)(unsigned char hi, unsigned char lo);
    bool splitTrailer;  // the trailer arrives in a read of its own
  };
  const Case cases[] = {
      {"crc high byte 0x01", [](unsigned char hi, unsigned char) { return hi == 0x01; }, false},
      {"crc low byte 0x01", [](unsigned char, unsigned char lo) { return lo == 0x01; }, false},
      {"crc bytes printable",
       [](unsigned char hi, unsigned char lo) { return hi >= 0x41 && hi <= 0x5A && lo >= 0x41 && lo <= 0x5A; }, false},
      {"crc high byte 0x01, trailer apart", [](unsigned char hi, unsigned char) { return hi == 0x01; }, true},
      {"crc bytes printable, trailer apart",
       [](unsigned char hi, unsigned char lo) { return hi >= 0x41 && hi <= 0x5A && lo >= 0x41 && lo <= 0x5A; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one virtual clock, so each starts again from zero. The engine is declared
    // after its link and is therefore destroyed before it, which keeps its link pointer valid
    // throughout.
    ui.now = 0;
    ScriptedLink l(CON_RS485, [this] { return ui.now; });
    CProtocolQLAP e;
    e.SetLink(&l);
    e.SetSN("0012A3F4");
    e.Start(4, CON_RS485);
    l.onSend = [&](const Bytes& req, int64_t t) {
      // The device's ACK echoes the request's header; vary its reserved field (which the engine
      // does not compare) until its CRC has the bytes this case wants.
      Bytes ack;
      // Tries the 16-bit values of the reserved field, low byte in h[6], and stops at the first
      // whose CRC fits the case. The ACK is rebuilt each time because its CRC covers the changed
      // header.
      for (int rsv = 0; rsv < 65536; ++rsv) {
        Bytes h(req.begin(), req.begin() + 16);
        h[6] = static_cast<unsigned char>(rsv);
        h[7] = static_cast<unsigned char>(rsv >> 8);
        ack = Ack(h);
        if (c.wanted(ack[16], ack[17])) break;
      }
      // If no value fits, this returns from the lambda before anything is delivered, so the send
      // below fails too instead of testing the wrong bytes.
      ASSERT_TRUE(c.wanted(ack[16], ack[17]));
      const Bytes data = Data(0x20, 0x100, Seq(0x30, 8));
      if (c.splitTrailer) {
        // The header comes alone and its two CRC bytes 7 ms later, so the engine meets them with
        // no header in front of them in the same read. The data waits until 30 ms, well after the
        // trailer.
        l.Deliver(t + 2, Bytes(ack.begin(), ack.begin() + 16));
        l.Deliver(t + 9, Bytes(ack.begin() + 16, ack.end()));
        l.Deliver(t + 30, data);
      } else {
        l.Deliver(t + 2, Cat({ack, data}));
      }
    };
    std::string a = "100";
    e.GenRxMemPacket(a, true, 8, 0);
    ASSERT_TRUE(e.SendPacket(3, false));
    // A data frame can complete a send as well, so success alone would not show that the ACK was
    // recognized.
    EXPECT_TRUE(e.IsACK()) << "the ACK itself completed the send";
    ASSERT_TRUE(e.RxPacket(0x20));
    EXPECT_EQ(e.GetDataAddress(), 0x100);
    // Printable CRC bytes must not be collected as the start of a text line.
    EXPECT_FALSE(e.lineFlag.load());
  }
}

TEST_F(Engine, BareSixteenByteAckStillCompletesTheSend) {
  Open(CON_RS485);
  link().onSend = [&](const Bytes& req, int64_t t) {
    // This ACK has no CRC trailer and the data frame follows directly. Skipping two bytes after
    // the header unconditionally would cut off the start of the data frame and lose it.
    link().Deliver(t + 2, Cat({Ack(req, true, true), Data(0x20, 0x100, Seq(1, 4))}));
  };
  BuildRead();
  ASSERT_TRUE(engine.SendPacket(3, false));
  EXPECT_TRUE(engine.IsACK());
  ASSERT_TRUE(engine.RxPacket(0x20));
  EXPECT_EQ(Payload(), Cat({{0x00, 0x01, 0x00, 0x00}, Seq(1, 4)}));
}

TEST_F(Engine, ThreeNaksWithThreeTriesGiveNoAnswer) {
  Open(CON_USB);
  link().onSend = [&](const Bytes& req, int64_t t) { link().Deliver(t + 5, Ack(req, false)); };
  BuildRead();
  const int64_t start = ui.now;
  EXPECT_FALSE(engine.SendPacket(3, false));
  EXPECT_EQ(engine.GetLastError(), "NO ANSWER");
  const std::vector<Bytes> req = Requests();
  ASSERT_EQ(req.size(), 3u);
  // Header byte 3 carries the try number, counted from 0, so the three requests differ there.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(req[static_cast<size_t>(i)][3], i) << "try number";
  EXPECT_GE(ui.now - start, 3 * 400) << "each NAK is followed by a 400 ms pause";
  // Three pauses make 1200 ms. The extra 100 ms per try covers the NAK's 5 ms delay and the
  // polling steps, and is far too short for a full answer time-out to hide in.
  EXPECT_LT(ui.now - start, 3 * 400 + 3 * 100);
}

TEST_F(Engine, DataInsteadOfTheAckCompletesTheSend) {
  Open(CON_TCPIP);
  link().onSend = [&](const Bytes&, int64_t t) { link().Deliver(t + 30, Data(0x20, 0x100, Seq(7, 3))); };
  BuildRead();
  // A value other than zero makes the reset by a successful exchange visible.
  engine.errorPoints = 6;
  ASSERT_TRUE(engine.SendPacket(3, false));
  EXPECT_EQ(engine.errorPoints.load(), 0);
  EXPECT_EQ(Requests().size(), 1u);
  const int64_t before = ui.now;
  // 0xFF accepts a frame of whatever type. The send already holds the data frame, so this call
  // should hand it over without waiting for the link.
  ASSERT_TRUE(engine.RxPacket(0xFF));
  EXPECT_LE(ui.now - before, 10) << "the answer was already there";
  EXPECT_EQ(Payload(), Cat({{0x00, 0x01, 0x00, 0x00}, Seq(7, 3)}));
}

TEST_F(Engine, RxPacketSkipsAnAckAndTakesANak) {
  Open(CON_USB);
  BuildRead();
  link().onSend = [&](const Bytes& req, int64_t t) { link().Deliver(t + 2, Ack(req)); };
  ASSERT_TRUE(engine.SendPacket(1, false));
  // Another ACK, then a NAK: the ACK is skipped, the NAK ends the wait with true and no data.
  link().DeliverNow(Cat({Ack(link().Writes()[0]), Ack(link().Writes()[0], false)}));
  // The NAK ends the wait although type 0x60 was asked for, so a true result does not by itself
  // mean that data came. Callers have to look at the payload.
  ASSERT_TRUE(engine.RxPacket(0x60));
  // Starting at 99 shows that GetData writes the length even when it returns null.
  unsigned short n = 99;
  EXPECT_EQ(engine.GetData(&n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(engine.GetDataAddress(), -1);
}

TEST_F(Engine, BroadcastRequestSucceedsWithoutAnswer) {
  link_ = std::make_unique<ScriptedLink>(CON_USB, [this] { return ui.now; });
  engine.SetLink(link_.get());
  // FFFFFFFF addresses every device. No single one can be expected to answer, so the send has to
  // succeed on a silent link.
  engine.SetSN("FFFFFFFF");
  engine.Start(4, CON_USB);
  engine.GenByePacket();
  EXPECT_TRUE(engine.IsTramaDeGrup());
  EXPECT_TRUE(engine.SendPacket(1, false));
  EXPECT_EQ(engine.txBytes.load(), 4);  // payload and CRC
}

TEST_F(Engine, BytesEightyMsApartBreakAFrameOnRs485ButNotOnTcp) {
  struct Case {
    int type;
    int gap;
    bool arrives;
  };
  for (const Case& c : {Case{CON_RS485, 80, false}, Case{CON_RS485, 40, true}, Case{CON_TCPIP, 80, true},
                        Case{CON_USB, 80, false}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " gap " << c.gap);
    ui.now = 0;
    ScriptedLink l(c.type, [this] { return ui.now; });
    CProtocolQLAP e;
    e.SetLink(&l);
    e.SetSN("0012A3F4");
    e.Start(4, c.type);
    l.onSend = [&](const Bytes& req, int64_t t) {
      l.Deliver(t + 2, Ack(req));
      const Bytes data = Data(0x20, 0x100, Seq(0x41, 4));
      // Each byte gets a delivery of its own. The frame has 16 + 4 + 4 + 2 = 26 bytes, so at a gap
      // of 80 ms the last one arrives at 10 + 25 * 80 = 2010 ms.
      for (size_t i = 0; i < data.size(); ++i) l.Deliver(t + 10 + c.gap * static_cast<int64_t>(i), {data[i]});
    };
    std::string a = "100";
    e.GenRxMemPacket(a, true, 4, 0);
    // The ACK arrives in one piece and completes the send in each case, so only the RxPacket below
    // depends on the gap.
    ASSERT_TRUE(e.SendPacket(1, false));
    EXPECT_EQ(e.RxPacket(0x20), c.arrives);
  }
}

TEST_F(Engine, RelayEnvelopeHandsOverTheInnerFrameAndSwitchesToSmallerRequests) {
  Open(CON_TCPIP);
  EXPECT_EQ(link().GetMaxQLAPInfLen(), 256);
  const Bytes inner = Data(0x20, 0x140, Seq(0x10, 6));
  // The envelope carries a serial number that is not the session's, while the inner frame keeps
  // its default sender. The engine must accept the inner frame despite the outer number.
  link().onSend = [&](const Bytes&, int64_t t) { link().Deliver(t + 20, Frame(0xC2, inner, 0x99999999)); };
  BuildRead();
  ASSERT_TRUE(engine.SendPacket(3, false));
  EXPECT_TRUE(link().Relief());
  // The first envelope marks the link as relayed, which halves the largest request from 256 to 128
  // bytes for later reads.
  EXPECT_EQ(link().GetMaxQLAPInfLen(), 128);
  ASSERT_TRUE(engine.RxPacket(0x20));
  EXPECT_EQ(engine.GetDataAddress(), 0x140);
  EXPECT_EQ(engine.GetTramaRx()[1] & 0xF0, 0x20);
}

TEST_F(Engine, RelayEnvelopeWhoseInnerLengthDisagreesIsKeptWhole) {
  Open(CON_TCPIP);
  Bytes inner = Data(0x20, 0x200, Seq(0x10, 6));
  inner.push_back(0x00);  // one byte more than the inner header announces
  link().onSend = [&](const Bytes&, int64_t t) { link().Deliver(t + 20, Frame(0xC2, inner)); };
  // A command's answer may be any frame; a memory read would not take an envelope as its data.
  ASSERT_TRUE(engine.GenPacketGetBeaconSt());
  ASSERT_TRUE(engine.SendPacket(3, false));
  ASSERT_TRUE(engine.RxPacket(0xFF));
  EXPECT_EQ(engine.GetTramaRx()[1] & 0xF0, 0xC0);
  unsigned short n = 0;
  engine.GetData(&n);
  // The inner frame is 16 + 4 + 6 + 2 = 28 bytes, and the added byte makes 29. The full count
  // shows that nothing was unwrapped or trimmed.
  EXPECT_EQ(n, inner.size());
}

TEST_F(Engine, FrameFromAnotherSerialNumberIsIgnoredOnceTheSessionsIsKnown) {
  Open(CON_RS485);
  link().onSend = [&](const Bytes& req, int64_t t) {
    if ((req[1] & 0xF0) == 0xF0) return;
    // Type 0x23 asks for an ACK, unlike 0x22. If the sender check let this frame through, the
    // engine would write an 0xF1 frame, which the loop over the writes looks for.
    Bytes foreign = Frame(0x23, {0x00, 0x01, 0x00, 0x00, 0xEE}, 0x11111111);
    link().Deliver(t + 2, Cat({foreign, Data(0x20, 0x100, {0x42})}));
  };
  BuildRead();
  ASSERT_TRUE(engine.SendPacket(1, false));
  // No RxPacket is needed here: the data frame itself completed the send and is already the
  // current frame. A final 0xEE would mean that the foreign one was taken.
  EXPECT_EQ(Payload(), Bytes({0x00, 0x01, 0x00, 0x00, 0x42}));
  for (const Bytes& w : link().Writes()) EXPECT_NE(w[1], 0xF1) << "the foreign frame was acknowledged";

  // Only the foreign device answers: no answer at all.
  link().onSend = [&](const Bytes&, int64_t t) {
    link().Deliver(t + 2, Frame(0x23, {0x00, 0x01, 0x00, 0x00, 0xEE}, 0x11111111));
  };
  BuildRead();
  EXPECT_FALSE(engine.SendPacket(2, false));
  EXPECT_EQ(engine.GetLastError(), "NO ANSWER");
}

TEST_F(Engine, UnknownSessionSerialIsLearnedFromTheFirstDataFrame) {
  link_ = std::make_unique<ScriptedLink>(CON_RS485, [this] { return ui.now; });
  engine.SetLink(link_.get());
  engine.SetSN("FFFFFFFF");
  engine.Start(4, CON_RS485);
  link().onSend = [&](const Bytes& req, int64_t t) {
    // The engine acknowledges the answer, and that ACK comes through this hook too. Answering it
    // would start another round of answer and ACK.
    if ((req[1] & 0xF0) == 0xF0) return;
    link().Deliver(t + 2, Frame(0x63, {0x08, 0x00}, 0x11111111));
  };
  engine.GenStablishPacket(4, "1234", false);
  // The request goes to every device, so the send itself succeeds whatever comes back.
  ASSERT_TRUE(engine.SendPacket(1, false));
  EXPECT_EQ(engine.GetSN(), "11111111");
  const std::vector<Bytes> w = link().Writes();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1][1], 0xF1) << "the answer asked for an ACK";
  // Later requests carry the learned number.
  engine.GenByePacket();
  // The serial number occupies header bytes 8 to 11. Its four bytes are equal here, so the check
  // does not depend on their order.
  EXPECT_EQ(engine.GetTxFrame()[8], 0x11);
  EXPECT_EQ(engine.GetTxFrame()[11], 0x11);
}

TEST_F(Engine, CancelDuringTheWaitEndsAtOnceWithoutFurtherTries) {
  Open(CON_USB);
  int counter = 4;
  engine.SetProgressCounter(&counter);
  ui.ProgressBegin("t", "x", 10);
  ui.CancelProgressAt(3);
  BuildRead();
  EXPECT_FALSE(engine.SendPacket(3, false));
  EXPECT_EQ(engine.GetLastError(), "User abort");
  // Three tries were allowed and nothing answers, so a single request shows that the cancel ended
  // the retries as well as the wait.
  EXPECT_EQ(Requests().size(), 1u);
  const ScriptedUi::Call* last = ui.Last("ProgressUpdate");
  ASSERT_NE(last, nullptr);
  // The progress update passes on the value of the caller's counter, which is 4.
  EXPECT_EQ(last->value, 4);
}

TEST_F(Engine, FailuresBeforeAndDuringTheSend) {
  Open(CON_USB);
  EXPECT_FALSE(engine.SendPacket(3, false));
  EXPECT_EQ(engine.GetLastError(), "NOTHING TO SEND");

  BuildRead();
  link().FailWrites(true);
  EXPECT_FALSE(engine.SendPacket(3, false));
  EXPECT_EQ(engine.GetLastError(), "write failed");
  link().FailWrites(false);

  engine.Stop();
  BuildRead();
  EXPECT_FALSE(engine.SendPacket(3, false));
  EXPECT_EQ(engine.GetLastError(), "Unconneccted");
  // None of the three failures leaves a frame on the link: no packet built, a refused write, and a
  // stopped session.
  EXPECT_TRUE(link().Writes().empty());
}

TEST_F(Engine, BrokenLinkStopsTheSession) {
  Open(CON_TCPIP);
  link().Break();
  BuildRead();
  EXPECT_FALSE(engine.SendPacket(1, false));
  EXPECT_FALSE(engine.IsOnline());
}

TEST_F(Engine, WaitsFollowTheTransportTimeOuts) {
  // A fresh USB link waits 3000 ms per try (1500 plus the average); nothing answers.
  Open(CON_USB);
  BuildRead();
  const int64_t start = ui.now;
  EXPECT_FALSE(engine.SendPacket(1, false));
  EXPECT_GE(ui.now - start, 3000);
  EXPECT_LE(ui.now - start, 3000 + 2 * 5);
  // longWait doubles the next wait (now 1500 + (1500 + 3005) / 2, capped at 4000).
  BuildRead();
  const int64_t second = ui.now;
  EXPECT_FALSE(engine.SendPacket(1, true));
  // A measured 3000 ms gives the lower bound of 3750 per wait. With 3005 ms the average is 2252
  // and the wait 3752, doubled to 7504, still inside the 10 ms allowance.
  EXPECT_GE(ui.now - second, 2 * 3750);
  EXPECT_LE(ui.now - second, 2 * 3750 + 2 * 5);
}

TEST_F(Engine, HeaderAnnouncingMoreThanTheBuffersIsDroppedAndTheNextFrameStillArrives) {
  Open(CON_TCPIP);
  link().onSend = [&](const Bytes& req, int64_t t) {
    Bytes huge = Frame(0x22, {}, kSN);
    // The length field is low byte first: D0 07 is 0x07D0, or 2000.
    huge[4] = 0xD0;  // announces 2000 payload bytes
    huge[5] = 0x07;
    // Only the header is kept, so the good frame starts right behind it. The engine must resume
    // its search there, since waiting for the announced 2000 bytes would swallow that frame.
    huge.resize(16);
    link().Deliver(t + 2, Cat({Ack(req), huge, Data(0x20, 0x100, {0x5A})}));
  };
  BuildRead();
  ASSERT_TRUE(engine.SendPacket(1, false));
  ASSERT_TRUE(engine.RxPacket(0x20));
  EXPECT_EQ(Payload(), Bytes({0x00, 0x01, 0x00, 0x00, 0x5A}));
}

TEST_F(Engine, HeldAnswerIsForgottenAfterTwoIdleSeconds) {
  Open(CON_USB);
  link().onSend = [&](const Bytes& req, int64_t t) { link().Deliver(t + 2, Ack(req)); };
  BuildRead();
  ASSERT_TRUE(engine.SendPacket(1, false));
  EXPECT_TRUE(engine.IsACK());
  // 400 calls of 5 ms add up to exactly 2000 ms, at which the answer is still held. The next call
  // passes the limit and drops it.
  for (int i = 0; i < 2000 / 5; ++i) engine.ProcessRx(5);
  EXPECT_TRUE(engine.IsACK());
  engine.ProcessRx(5);
  EXPECT_FALSE(engine.IsACK());
}

TEST_F(Engine, TextLinesOnSerialLinksOnly) {
  Open(CON_RS485);
  // A long line without CR whose second byte is a control character raises the line flag.
  Bytes line(201, 'A');
  line[1] = 0x12;
  link().DeliverNow(line);
  engine.ProcessRx(5);
  EXPECT_TRUE(engine.lineFlag.load());

  ScriptedLink l(CON_TCPIP, [this] { return ui.now; });
  CProtocolQLAP tcp;
  tcp.SetLink(&l);
  tcp.Start(4, CON_TCPIP);
  l.DeliverNow(line);
  tcp.ProcessRx(20);
  EXPECT_FALSE(tcp.lineFlag.load());
}

TEST_F(Engine, AsciiTextIsSentWithLineFeedAndReturn) {
  Open(CON_RS485);
  // The length of 3 cuts the text to "ATZ", and the engine adds the line feed before the return.
  EXPECT_TRUE(engine.SendAsciiFrame("ATZ-extra", 3));
  ASSERT_EQ(link().Writes().size(), 1u);
  EXPECT_EQ(link().Writes()[0], Bytes({'A', 'T', 'Z', 0x0A, 0x0D}));
}

namespace {
// Collects the text of the log lines for searching. RemoveFront does nothing, so lines the logger
// trims from its display still count in the tests.
struct PaneLines : ILogSink {
  void AppendLines(const std::vector<LogLine>& lines) override {
    for (const LogLine& l : lines) text.push_back(l.Text().ToStdString());
  }
  void RemoveFront(size_t) override {}
  bool Has(const std::string& part) const {
    for (const std::string& t : text)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> text;
};
}  // namespace

TEST_F(Engine, FramesQueueInArrivalOrderUpToTheBoundThenTheOldestGiveWayAndTheLossIsLogged) {
  Open(CON_TCPIP);
  CLogger logger;
  PaneLines pane;
  logger.SetSink(&pane);
  engine.SetLogger(&logger);
  // Stream frames of 500 bytes each, numbered in their first two bytes.
  auto payload = [](int i) {
    Bytes p(500, 0x5A);
    p[0] = static_cast<unsigned char>(i >> 8);
    p[1] = static_cast<unsigned char>(i);
    return p;
  };
  auto stream = [&](int i) { return Frame(0x72, payload(i)); };
  const int frameLen = static_cast<int>(stream(0).size());
  // Integer division gives the number of whole frames within the byte limit. A frame has 16 + 500
  // + 2 = 518 bytes, and eight more than fit are sent.
  const int fit = CProtocolQLAP::kQueueBytes / frameLen;
  const int n = fit + 8;
  Bytes burst;
  for (int i = 0; i < n; ++i) {
    const Bytes f = stream(i);
    burst.insert(burst.end(), f.begin(), f.end());
  }
  link().DeliverNow(burst);
  engine.ReceiveAllIdens();
  // One call need not take in the whole burst, so this repeats until a pass brings nothing more.
  while (engine.ProcessRx(20) > 0) {
  }
  EXPECT_EQ(engine.PendingCount(), fit);
  EXPECT_LE(engine.PendingBytes(), CProtocolQLAP::kQueueBytes);
  // The oldest n - fit = 8 frames, numbers 0 to 7, have given way, so the survivors start at
  // number 8 and must come out in order.
  for (int i = n - fit; i < n; ++i) {
    ASSERT_TRUE(engine.SearchAnswer(true));
    EXPECT_EQ(Payload(), payload(i));
  }
  EXPECT_FALSE(engine.SearchAnswer(true));
  // Lines still waiting in the logger have to reach the pane before they are counted.
  logger.Flush();
  int logged = 0;
  for (const std::string& line : pane.text)
    if (line.find("Dropped frame 72 (" + std::to_string(frameLen) + " bytes) seq ") != std::string::npos &&
        line.find(": the queue is full") != std::string::npos)
      ++logged;
  EXPECT_EQ(logged, n - fit) << "every lost frame is named in the log";
}

TEST_F(Engine, InjectedAndDiscardedFrames) {
  Open(CON_USB);
  engine.ReceiveAllIdens();
  // 23 is the whole frame: 16 header bytes, 4 address bytes, 1 data byte and 2 CRC bytes. The
  // temporary vector ends with the statement, so its pointer is valid only during the call.
  engine.AfegirTramaCua(Data(0x20, 0x10, {1}).data(), 23);
  engine.AfegirTramaCua(Data(0x20, 0x20, {2}).data(), 23);
  engine.AfegirTramaCua(Data(0x20, 0x30, {3}).data(), 23);
  // The two oldest frames go, which leaves the one for address 0x30.
  engine.DiscardRx(2);
  ASSERT_TRUE(engine.SearchAnswer(true));
  EXPECT_EQ(engine.GetDataAddress(), 0x30);
  EXPECT_FALSE(engine.SearchAnswer(true));
}

TEST_F(Engine, AStatusReportArrivingWhileARamAnswerIsAwaitedStaysQueuedForTheNextTaker) {
  Open(CON_USB);
  BuildRead();
  link().onSend = [&](const Bytes& req, int64_t t) { link().Deliver(t + 2, Ack(req)); };
  ASSERT_TRUE(engine.SendPacket(1, false));
  engine.DiscardRx(1);
  // The report is on the link 50 ms before the awaited data, so RxPacket(0x20) comes across it
  // first and has to pass over it without dropping it.
  link().DeliverNow(Frame(0x82, {0xF8, 0x02, 0x01}));
  link().Deliver(ui.now + 50, Data(0x20, 0x100, {9}));
  ASSERT_TRUE(engine.RxPacket(0x20));
  EXPECT_EQ(engine.GetDataAddress(), 0x100);
  ASSERT_EQ(engine.PendingCount(), 1);
  // The last wait was for 0x20 only. This opens the search to other types, so the 0x82 report can
  // be taken.
  engine.ReceiveAllIdens();
  ASSERT_TRUE(engine.SearchAnswer(true));
  EXPECT_EQ(engine.GetTramaRx()[1], 0x82);
  EXPECT_EQ(engine.DroppedCount(), 0u);
}

namespace {
// A peer that streams without pause: every read brings a full buffer of zeros.
class StreamingLink : public ScriptedLink {
 public:
  using ScriptedLink::ScriptedLink;
  // It never returns 0, so a loop that drains until the link is empty would not end. The zeros
  // never form an answer, so the wait after the send runs out.
  int ReceiveData(unsigned char* buff, int max) override {
    ++reads;
    std::memset(buff, 0, static_cast<size_t>(max));
    return max;
  }
  int reads = 0;
};
}  // namespace

TEST_F(Engine, DrainBeforeANetworkSendIsBounded) {
  StreamingLink l(CON_TCPIP, [this] { return ui.now; });
  engine.SetLink(&l);
  engine.SetSN("0012A3F4");
  engine.Start(4, CON_TCPIP);
  BuildRead();
  EXPECT_FALSE(engine.SendPacket(1, false));  // returns: the drain gives up, then the wait runs out
  // Giving up the drain does not give up the send: the request still goes out, once.
  EXPECT_EQ(l.Writes().size(), 1u);
  // The link is a local that ends with this test while the fixture's engine lives on, so the
  // pointer has to be cleared here.
  engine.SetLink(nullptr);
}

TEST_F(Engine, AWaitInsideAGuiYieldDoesNotYieldAgain) {
  Open(CON_USB);
  // The ACK is held back for 20 ms so that the outer wait has to yield at least once before it
  // ends.
  link().onSend = [&](const Bytes& req, int64_t t) { link().Deliver(t + 20, Ack(req)); };
  BuildRead();
  bool armed = true;
  bool inNested = false;
  bool nestedGot = false;
  // Starting at -1 keeps the final check for 0 from passing if the hook never ran.
  int nestedYields = -1;
  ui.onIdle = [&] {
    // armed limits the nested wait to one run. inNested stops the hook from starting another if
    // the inner wait yields after all; that yield would then show in the count.
    if (!armed || inNested) return;
    armed = false;
    inNested = true;
    // What a timer handler run by the outer yield might do: wait for a frame itself.
    const int before = ui.yields;
    link().DeliverNow(Data(0x20, 0x100, {1}));
    nestedGot = engine.RxPacket(0x20);
    nestedYields = ui.yields - before;
    inNested = false;
  };
  EXPECT_TRUE(engine.SendPacket(1, false));
  EXPECT_TRUE(nestedGot);
  EXPECT_EQ(nestedYields, 0);
  // The hook refers to locals of this test, so it must not outlive them.
  ui.onIdle = nullptr;
}

TEST_F(Engine, QuickAckShortensTheNextWait) {
  // Fresh USB link: average 1500. An ACK after 200 ms: average (1500 + 200) / 2 = 850, so the
  // next unanswered try waits 1500 + 850 = 2350 ms.
  Open(CON_USB);
  link().onSend = [&](const Bytes& req, int64_t t) { link().Deliver(t + 200, Ack(req)); };
  BuildRead();
  ASSERT_TRUE(engine.SendPacket(3, false));
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0][3], 0) << "try 0";
  // Without the hook nothing answers, so the second send lasts for its full wait, which makes the
  // new average measurable.
  link().onSend = nullptr;
  BuildRead();
  const int64_t start = ui.now;
  EXPECT_FALSE(engine.SendPacket(1, false));
  EXPECT_GE(ui.now - start, 2350);
  EXPECT_LE(ui.now - start, 2350 + 2 * 5);
}

TEST_F(Engine, OnTcpAnUnsolicitedFrameIsAcknowledgedDuringAnExchange) {
  Open(CON_TCPIP);
  link().onSend = [&](const Bytes& req, int64_t t) {
    if ((req[1] & 0xF0) == 0xF0) return;
    // The unsolicited frame comes before the request's ACK in the same read. It has to be
    // acknowledged at once and must not hide the ACK that completes the send.
    link().Deliver(t + 5, Cat({Frame(0x63, {0x00, 0x0A}), Ack(req)}));
  };
  BuildRead();
  ASSERT_TRUE(engine.SendPacket(3, false));
  const std::vector<Bytes> w = link().Writes();
  // One request and one ACK: the send needed no second try.
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1][1], 0xF1);
  EXPECT_EQ(w[1].size(), 18u);
}

TEST_F(Engine, TextLinesAreLoggedOnSerialLinksAndDroppedOnTcp) {
  for (int type : {CON_RS485, CON_TCPIP}) {
    SCOPED_TRACE(type);
    CLogger logger;
    PaneLines pane;
    logger.SetSink(&pane);
    ScriptedLink l(type, [this] { return ui.now; });
    CProtocolQLAP e;
    e.SetLink(&l);
    e.Start(4, type);
    e.SetLogger(&logger);  // Start detaches the logger; the session attaches it again
    // The text line ends with a return and a frame follows in the same read. On both link types
    // the engine must find the frame's start behind the text, and type 0x62 asks for no ACK.
    l.DeliverNow(Cat({Bytes{'H', 'E', 'L', 'L', 'O', 0x0D}, Frame(0x62, {0x01})}));
    e.ProcessRx(5);
    logger.Flush();
    EXPECT_EQ(pane.Has("ascii: HELLO"), type == CON_RS485);
    EXPECT_TRUE(pane.Has("qlapFr")) << "the frame after the line is received as well";
  }
}
