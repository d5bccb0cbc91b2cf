// Which received frame answers which request, against a scripted link in virtual time: ACKs
// matched by sequence and try number, stale input drained before every send on every link type,
// frames kept for the bridges, the settle after an answer (waited out by the next send), requests
// that ask for no ACK, and a link that breaks while an exchange waits.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "link/Logger.h"
#include "link/engine/EngineFixtures.h"
#include "support/PaneText.h"

using namespace testframe;

namespace {

class Matching : public ScriptedEngine {
 protected:
  // A 64-byte RAM read at 0x100 and a 4-byte RAM write at 0x200.
  void BuildRead() {
    std::string a = "100";
    ASSERT_TRUE(engine.GenRxMemPacket(a, true, 64, 0));
  }
  void BuildWrite() {
    const unsigned char v[4] = {1, 2, 3, 4};
    std::string a = "200";
    ASSERT_TRUE(engine.GenSendMemPacket(a, true, v, 4, 0));
  }
  Bytes Built() { return Bytes(engine.GetTxFrame(), engine.GetTxFrame() + engine.GetTxLen()); }
};

}  // namespace

TEST_F(Matching, AnAckCountsOnlyForTheRequestItAnswers) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;  // applied to the request's header before the ACK is made
    bool completes;
  };
  const Case cases[] = {
      {"the request's own ACK", [](Bytes&) {}, true},
      {"another sequence number", [](Bytes& h) { h[14] ^= 0x01; }, false},
      {"another sequence number, high byte", [](Bytes& h) { h[15] ^= 0x80; }, false},
      {"a try that was not sent", [](Bytes& h) { h[3] = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(CON_USB);
    link().onSend = [&](const Bytes& req, int64_t t) {
      Bytes h(req.begin(), req.begin() + 16);
      c.change(h);
      link().Deliver(t + 5, Ack(h));
    };
    BuildWrite();
    const unsigned long dropped = engine.DroppedCount();
    EXPECT_EQ(engine.SendPacket(1, false), c.completes);
    if (c.completes) {
      EXPECT_TRUE(engine.IsACK());
    } else {
      EXPECT_EQ(engine.GetLastError(), "NO ANSWER");
      EXPECT_EQ(engine.DroppedCount() - dropped, 1u) << "the foreign ACK is dropped";
    }
  }
}

TEST_F(Matching, ANakOfAnotherRequestNeitherEndsTheTryNorCostsItsPause) {
  Open(CON_USB);
  link().onSend = [&](const Bytes& req, int64_t t) {
    Bytes h(req.begin(), req.begin() + 16);
    h[14] ^= 0x01;
    link().Deliver(t + 5, Ack(h, false));  // a late NAK of an earlier request
    link().Deliver(t + 40, Ack(req));
  };
  BuildWrite();
  const int64_t start = ui.now;
  ASSERT_TRUE(engine.SendPacket(3, false));
  EXPECT_TRUE(engine.IsACK());
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_LT(ui.now - start, 400) << "no NAK pause for a NAK that is not this request's";
}

TEST_F(Matching, StaleInputIsDrainedBeforeEverySendOnEveryLinkType) {
  // What the link holds when a request goes out (here: the very ACK this request would get, and
  // a data frame for its address) came before the request and answers nothing: the send and the
  // read must not take it from a silent device.
  for (int type : {CON_USB, CON_RS485, CON_TCPIP}) {
    SCOPED_TRACE(type);
    Open(type);
    BuildRead();
    link().DeliverNow(Cat({Ack(Built()), Data(0x20, 0x100, {0xEE, 0xEE})}));
    const unsigned long dropped = engine.DroppedCount();
    EXPECT_FALSE(engine.SendPacket(1, false));
    EXPECT_EQ(engine.GetLastError(), "NO ANSWER");
    EXPECT_FALSE(engine.RxPacket(0x20));
    EXPECT_EQ(engine.GetLastError(), "TIMEOUT");
    EXPECT_EQ(engine.DroppedCount() - dropped, 2u);
  }
}

TEST_F(Matching, FramesForTheBridgesAreNeverTakenAsTheAnswerAndStayQueued) {
  struct Case {
    const char* name;
    Bytes frame;
  };
  const Case cases[] = {
      {"tunnel stream", Frame(0xA2, {'h', 'i'})},
      {"device stream", Frame(0x72, {'o', 'k'})},
      {"status report", Frame(0x82, {0xF8, 0x02, 0x01})},
      {"line event", Frame(0x63, {0x00, 0x0A})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int type : {CON_RS485, CON_TCPIP}) {
      SCOPED_TRACE(type);
      Open(type);
      // One copy waits in the link when the request goes out, one comes during the wait for the
      // ACK, one between the ACK and the answer.
      link().DeliverNow(c.frame);
      link().onSend = [&](const Bytes& req, int64_t t) {
        if ((req[1] & 0xF0) == 0xF0) return;
        link().Deliver(t + 2, c.frame);
        link().Deliver(t + 20, Ack(req));
        link().Deliver(t + 25, c.frame);
        link().Deliver(t + 30, Data(0x20, 0x100, {0x42}));
      };
      BuildRead();
      ASSERT_TRUE(engine.SendPacket(3, false));
      EXPECT_TRUE(engine.IsACK());
      ASSERT_TRUE(engine.RxPacket(0xFF));
      EXPECT_EQ(engine.GetTramaRx()[1], 0x22);
      EXPECT_EQ(engine.GetDataAddress(), 0x100);
      // The next taker (a bridge) finds all three, in arrival order.
      engine.ReceiveAllIdens();
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(engine.SearchAnswer(true)) << i;
        EXPECT_EQ(engine.GetTramaRx()[1], c.frame[1]);
      }
      EXPECT_FALSE(engine.SearchAnswer(true));
      // And the next send keeps them as well.
      link().onSend = nullptr;
      link().DeliverNow(c.frame);
      engine.GenByePacket();
      engine.SendPacket(1, false);
      EXPECT_EQ(engine.PendingCount(), 1);
    }
  }
}

TEST_F(Matching, ABridgeTakingFramesDuringAWaitGetsTheStreamButNotTheAck) {
  Open(CON_TCPIP);
  link().onSend = [&](const Bytes& req, int64_t t) {
    if ((req[1] & 0xF0) == 0xF0) return;
    link().Deliver(t + 5, Frame(0xA2, {0x55}));
    link().Deliver(t + 30, Ack(req));
  };
  std::vector<unsigned char> bridgeGot;
  ui.onIdle = [&] {
    // What a bridge's pump tick does when the exchange's GUI yield runs it: a receiver step of
    // its own, then it takes what is there.
    ui.now += 10;
    engine.ReceiveAllIdens();
    engine.ProcessRx(10);
    if (engine.SearchAnswer(true)) bridgeGot.push_back(engine.GetTramaRx()[1]);
  };
  BuildWrite();
  ASSERT_TRUE(engine.SendPacket(3, false));
  ui.onIdle = nullptr;
  EXPECT_TRUE(engine.IsACK());
  EXPECT_EQ(bridgeGot, std::vector<unsigned char>({0xA2}));
}

TEST_F(Matching, AnswersFetchedFasterThanTakenAreNeverPushedOut) {
  // A long read on a serial link: between the caller's takes the worker keeps reading. The
  // answers fill the queue; the rest waits in the link instead of pushing the first ones out.
  Open(CON_USB);
  const int frameLen = static_cast<int>(Data(0x20, 0x100, Bytes(500, 0)).size());
  const int frames = CProtocolQLAP::kQueueBytes / frameLen + 16;
  link().onSend = [&](const Bytes& req, int64_t t) {
    Bytes burst = Ack(req);
    for (int i = 0; i < frames; ++i) {
      const Bytes f = Data(0x20, 0x100 + i, Bytes(500, static_cast<unsigned char>(i)));
      burst.insert(burst.end(), f.begin(), f.end());
    }
    link().Deliver(t + 3, burst);
  };
  std::string a = "100";
  ASSERT_TRUE(engine.GenRxMemPacket(a, true, frames, 0));
  ASSERT_TRUE(engine.SendPacket(3, false));
  link().DeliverNow(Frame(0xA2, {0x55}));  // and a stream frame behind them, for a bridge
  for (int i = 0; i < frames; ++i) {
    SCOPED_TRACE(i);
    for (int k = 0; k < 8; ++k) engine.ProcessRx(5);  // the worker's steps
    EXPECT_LE(engine.PendingBytes(), CProtocolQLAP::kQueueBytes);
    ASSERT_TRUE(engine.RxPacket(0x20));
    EXPECT_EQ(engine.GetDataAddress(), 0x100 + i);
  }
  for (int k = 0; k < 8; ++k) engine.ProcessRx(5);
  engine.ReceiveAllIdens();
  ASSERT_TRUE(engine.SearchAnswer(true));
  EXPECT_EQ(engine.GetTramaRx()[1], 0xA2);
}

TEST_F(Matching, TheRestOfAnEarlierAnswerIsDroppedWhereverItArrivesAmongTheNextAnswer) {
  // Lists read by command requests, each answered by its ACK and three frames that carry the
  // device's number for that request (the first byte of each frame: request * 16 + frame). The
  // last frame of the first answer comes only while the second request waits: before its ACK,
  // right after the ACK, or after its own frames.
  enum Where { kBeforeAck, kAfterAck, kAfterAnswer };
  const struct {
    const char* name;
    Where where;
  } cases[] = {{"before the ACK", kBeforeAck}, {"after the ACK", kAfterAck}, {"after the answer", kAfterAnswer}};
  for (const auto& c : cases) {
    for (int type : {CON_USB, CON_TCPIP}) {
      SCOPED_TRACE(std::string(c.name) + (type == CON_USB ? " USB" : " TCP"));
      Open(type);
      int request = 0;
      Bytes held;
      link().onSend = [&](const Bytes& req, int64_t t) {
        if ((req[1] & 0xF0) == 0xF0) return;
        ++request;
        const uint16_t seq = NextDeviceSeq();
        std::vector<Bytes> frames;
        for (int i = 0; i < 3; ++i)
          frames.push_back(Frame(0x62, Bytes(16, static_cast<unsigned char>(request * 16 + i)), 0x0012A3F4, seq));
        const Bytes late = held;
        held.clear();
        if (request == 1) {
          held = frames.back();
          frames.pop_back();
        }
        Bytes out = c.where == kBeforeAck ? late : Bytes();
        out = Cat({out, Ack(req)});
        if (c.where == kAfterAck) out = Cat({out, late});
        for (const Bytes& f : frames) out = Cat({out, f});
        if (c.where == kAfterAnswer) out = Cat({out, late});
        link().Deliver(t + 3, out);
      };
      EXPECT_EQ(ReadList(), Bytes({0x10, 0x11}));
      const unsigned long dropped = engine.DroppedCount();
      EXPECT_EQ(ReadList(), Bytes({0x20, 0x21, 0x22})) << "only the second request's own answer";
      EXPECT_EQ(engine.DroppedCount() - dropped, 1u) << "the first answer's last frame is dropped";
    }
  }
}

TEST_F(Matching, WhenTwoTriesOfAListRequestAreBothAnsweredTheListHoldsOneAnswer) {
  // A device slower than the wait for its ACK answers the first try only once the second went
  // out, and then the second as well: two answers of three frames, each under its own number.
  for (int type : {CON_USB, CON_TCPIP}) {
    SCOPED_TRACE(type);
    Open(type);
    Bytes firstTry;
    link().onSend = [&](const Bytes& req, int64_t t) {
      if ((req[1] & 0xF0) == 0xF0) return;
      auto answer = [&](const Bytes& r, unsigned char tag) {
        const uint16_t seq = NextDeviceSeq();
        Bytes out = Ack(r);
        for (int i = 0; i < 3; ++i) out = Cat({out, Frame(0x62, Bytes(16, static_cast<unsigned char>(tag + i)), 0x0012A3F4, seq)});
        return out;
      };
      if (req[3] == 0) {
        firstTry = req;
        return;
      }
      link().Deliver(t + 5, answer(firstTry, 0x10));
      link().Deliver(t + 40, answer(req, 0x20));
    };
    EXPECT_EQ(ReadList(), Bytes({0x10, 0x11, 0x12})) << "the first answer, once";
    EXPECT_EQ(Requests().size(), 2u);
  }
}

TEST_F(Matching, ALateCopyOfAnEarlierReadsAnswerDoesNotAnswerTheNextReadOfTheSameAddress) {
  // The address alone cannot tell: both reads ask for 0x100. The copy of the first answer (the
  // device sent it twice, the second time late) carries the number the first answer had.
  Open(CON_RS485);
  PaneText pane;
  CLogger logger;
  logger.SetSink(&pane);
  engine.SetLogger(&logger);
  int request = 0;
  uint16_t firstSeq = 0;
  link().onSend = [&](const Bytes& req, int64_t t) {
    if ((req[1] & 0xF0) == 0xF0) return;
    ++request;
    const uint16_t seq = NextDeviceSeq();
    if (request == 1) {
      firstSeq = seq;
      link().Deliver(t + 3, Cat({Ack(req), Data(0x20, 0x100, {0xAA}, 0x0012A3F4, seq)}));
    } else {
      link().Deliver(t + 3, Cat({Data(0x20, 0x100, {0xAA}, 0x0012A3F4, firstSeq), Ack(req),
                                 Data(0x20, 0x100, {0x55}, 0x0012A3F4, firstSeq), Data(0x20, 0x100, {0xBB}, 0x0012A3F4, seq)}));
    }
  };
  unsigned short n = 0;
  for (unsigned char want : {0xAA, 0xBB}) {
    SCOPED_TRACE(want);
    BuildRead();
    ASSERT_TRUE(engine.SendPacket(3, false));
    ASSERT_TRUE(engine.RxPacket(0x20));
    const unsigned char* p = engine.GetData(&n);
    ASSERT_TRUE(p && n == 5);
    EXPECT_EQ(p[4], want);
  }
  EXPECT_EQ(engine.DroppedCount(), 2u);
  logger.Flush();
  EXPECT_NE(pane.text.find("Dropped frame 22 at 00000100 seq " + std::to_string(firstSeq) + ": an answer to an earlier request"),
            std::string::npos)
      << pane.text;
  engine.SetLogger(nullptr);
}

TEST_F(Matching, TheSettleAfterAnAnswerOverlapsTheNextPauseAndHoldsBackOnlyARequestWithoutOne) {
  // Each read is answered by its ACK and eight frames, the last of them late (as a serial line
  // brings an answer in pieces); a write by its ACK.
  for (int type : {CON_USB, CON_TCPIP}) {
    SCOPED_TRACE(type);
    Open(type);
    std::vector<int64_t> sentAt;
    link().onSend = [&](const Bytes& req, int64_t t) {
      if ((req[1] & 0xF0) == 0xF0) return;
      sentAt.push_back(t);
      if ((req[1] & 0xF0) != 0x40) {
        link().Deliver(t + 3, Ack(req));
        return;
      }
      Bytes burst = Ack(req);
      for (int i = 0; i < 7; ++i) burst = Cat({burst, Data(0x20, 0x100 + 8 * i, Bytes(8, static_cast<unsigned char>(i)))});
      link().Deliver(t + 3, burst);
      link().Deliver(t + 60, Data(0x20, 0x100 + 8 * 7, Bytes(8, 7)));
    };
    auto takeAnswer = [&] {
      for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(engine.RxPacket(0x20));
        EXPECT_EQ(engine.GetDataAddress(), 0x100 + 8 * i);
        // No settle between the frames of an answer, nor after the last one yet.
        EXPECT_EQ(ui.now, sentAt.back() + (i < 7 ? 3 : 60));
      }
    };
    const int pause = type == CON_USB ? 20 : 100;

    BuildRead();
    ASSERT_TRUE(engine.SendPacket(3, false));
    takeAnswer();
    // The next read's pause covers the settle: it goes out one pause after the answer.
    int64_t answered = ui.now;
    BuildRead();
    ASSERT_TRUE(engine.SendPacket(3, false));
    EXPECT_EQ(sentAt.back() - answered, pause);
    takeAnswer();
    // A write has no pause: it waits out the settle, and no more.
    answered = ui.now;
    BuildWrite();
    ASSERT_TRUE(engine.SendPacket(3, false));
    EXPECT_EQ(sentAt.back() - answered, 10);
    // Once the settle lies behind, a write goes out at once.
    ui.Sleep(50);
    answered = ui.now;
    BuildWrite();
    ASSERT_TRUE(engine.SendPacket(3, false));
    EXPECT_EQ(sentAt.back(), answered);
  }
}

TEST_F(Matching, WhatTheDeviceSendsDuringTheSettleIsDrainedBeforeTheNextRequest) {
  // The settle after an answer is the device's moment to finish: a frame it sends then (here an
  // unsolicited command frame under a new number, 5 ms after the answer) is no answer to the next
  // request, which goes out only once it was drained.
  for (int type : {CON_USB, CON_TCPIP}) {
    SCOPED_TRACE(type);
    Open(type);
    int request = 0;
    int64_t answeredAt = 0;
    link().onSend = [&](const Bytes& req, int64_t t) {
      if ((req[1] & 0xF0) == 0xF0) return;
      ++request;
      link().Deliver(t + 3, Cat({Ack(req), Frame(0x62, {static_cast<unsigned char>(0x40 + request)})}));
    };
    engine.GenPacketGetBeaconSt();
    ASSERT_TRUE(engine.SendPacket(3, false));
    ASSERT_TRUE(engine.RxPacket(0x60));
    answeredAt = ui.now;
    link().Deliver(answeredAt + 5, Frame(0x62, {0xEE}));
    const unsigned long dropped = engine.DroppedCount();
    engine.GenPacketGetBeaconSt();
    ASSERT_TRUE(engine.SendPacket(3, false));
    ASSERT_TRUE(engine.RxPacket(0x60));
    unsigned short n = 0;
    const unsigned char* p = engine.GetData(&n);
    ASSERT_TRUE(p && n == 1);
    EXPECT_EQ(p[0], 0x42) << "the second request's own answer";
    EXPECT_EQ(engine.DroppedCount() - dropped, 1u);
    link().onSend = nullptr;
  }
}

TEST_F(Matching, ARequestThatAsksForNoAckIsWrittenOnceAndNotWaitedFor) {
  for (int type : {CON_USB, CON_TCPIP}) {
    SCOPED_TRACE(type);
    Open(type);
    const unsigned char data[4] = {0, 0x35, 0x52, 0x30};
    ASSERT_TRUE(engine.GenOrderPacket(42, data, 4, true));
    engine.errorPoints = 6;
    const int64_t start = ui.now;
    EXPECT_TRUE(engine.SendPacket(3, false));
    EXPECT_EQ(ui.now, start) << "no wait";
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0][1], 0x62);
    EXPECT_EQ(Requests()[0][3], 0) << "try 0";
    EXPECT_EQ(engine.errorPoints.load(), 6) << "a frame nobody acknowledges proves nothing about the link";

    // Its answer, when the device gives one, can still be taken.
    link().DeliverNow(Frame(0x62, {0x00, 0x2A, 0x01}));
    ASSERT_TRUE(engine.RxPacket(0x60));
    unsigned short n = 0;
    ASSERT_NE(engine.GetData(&n), nullptr);
    EXPECT_EQ(n, 3);

    // A write that fails is still reported.
    link().FailWrites(true);
    ASSERT_TRUE(engine.GenCustomPacket(0x62, data, 4));
    EXPECT_FALSE(engine.SendPacket(3, false));
    EXPECT_EQ(engine.GetLastError(), "write failed");
    link().FailWrites(false);
  }
}

TEST_F(Matching, ALinkThatBreaksEndsTheWaitAtOnceWithItsReason) {
  Open(CON_TCPIP);
  link().onSend = [&](const Bytes&, int64_t) { link().Break("The device closed the connection"); };
  BuildRead();
  const int64_t start = ui.now;
  EXPECT_FALSE(engine.SendPacket(3, false));
  EXPECT_EQ(engine.GetLastError(), "The device closed the connection");
  EXPECT_EQ(Requests().size(), 1u) << "no further tries on a link that is gone";
  EXPECT_LT(ui.now - start, 100);
  EXPECT_FALSE(engine.IsOnline());
  EXPECT_TRUE(engine.LinkLost());

  // Every later exchange fails at once with the same reason.
  BuildRead();
  EXPECT_FALSE(engine.SendPacket(3, false));
  EXPECT_EQ(engine.GetLastError(), "The device closed the connection");
  EXPECT_FALSE(engine.RxPacket(0x20));
  EXPECT_EQ(engine.GetLastError(), "The device closed the connection");
  EXPECT_EQ(Requests().size(), 1u);

  // A new session starts clean.
  Open(CON_TCPIP);
  EXPECT_FALSE(engine.LinkLost());
}

TEST_F(Matching, ALinkThatBrokeWhileNothingWasSentIsTheReasonTheNextSendGives) {
  Open(CON_TCPIP);
  link().Break("The device closed the connection");
  BuildRead();
  EXPECT_FALSE(engine.SendPacket(3, false));
  EXPECT_EQ(engine.GetLastError(), "The device closed the connection");
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(engine.LinkLost());
}

TEST_F(Matching, ALinkThatBreaksWhileAnAnswerIsAwaitedEndsTheRead) {
  Open(CON_USB);
  link().onSend = [&](const Bytes& req, int64_t t) { link().Deliver(t + 2, Ack(req)); };
  BuildRead();
  ASSERT_TRUE(engine.SendPacket(3, false));
  link().Break("gone");
  EXPECT_FALSE(engine.RxPacket(0x20));
  EXPECT_EQ(engine.GetLastError(), "gone");
  EXPECT_FALSE(engine.EsPotReintentar()) << "not a time-out: trying again cannot help";
}
