// Which answers the engine takes, whatever way a device numbers its own frames. A frame's
// sequence number is the only trace of when the device built it; the engine drops a frame as
// stale only where the device's numbering shows it (one number for all frames of an answer, a new
// one for each answer), and otherwise takes every frame that comes during a request, saying so
// once in the frame log. A scripted device answers list requests in virtual time.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "link/Logger.h"
#include "link/engine/EngineFixtures.h"
#include "support/PaneText.h"

using namespace testframe;

namespace {

constexpr uint32_t kSN = 0x0012A3F4;
const char kNumberingLine[] = "frame numbers do not tell its answers apart";

// A device that answers every list request with its ACK and `frames` command frames whose first
// payload byte is request * 16 + frame. `count` is its count of the frames it accepted (the
// tool's requests and, when its frames ask for one, the tool's ACKs).
struct ListDevice {
  enum Numbering {
    kPerAnswer,  // every frame of an answer carries the count at the time it built the answer
    kPerFrame,   // each frame goes out after the tool's ACK of the one before, under the count then
    kZero,       // the field is left empty
  };
  Numbering numbering = kPerAnswer;
  int frames = 3;
  bool loseFirstTries = false;  // the first try of every request never reaches it
  int restartAfter = -1;        // after this many requests the board starts again (count 0)
  bool holdLastOfFirst = false; // the last frame of the first answer comes before the next ACK

  uint16_t count = 0;
  int requests = 0;
  std::deque<unsigned char> toGo;  // kPerFrame: first bytes of the frames still to send
  Bytes held;

  uint16_t lastSeq = 0;  // the number of the frame it built last

  Bytes Build(unsigned char first) {
    lastSeq = numbering == kZero ? 0 : count;
    return Frame(0x63, Bytes(8, first), kSN, lastSeq);
  }

  void Attach(ScriptedLink& link) {
    link.onSend = [this, &link](const Bytes& w, int64_t t) {
      if ((w[1] & 0xF0) == 0xF0) {
        ++count;  // the tool's ACK of one of its frames
        if (numbering == kPerFrame && !toGo.empty()) {
          link.Deliver(t + 2, Build(toGo.front()));
          toGo.pop_front();
        }
        return;
      }
      if (loseFirstTries && w[3] == 0) return;  // lost on the wire
      if (requests == restartAfter) count = 0;  // the board restarted before this request
      ++count;
      ++requests;
      Bytes out = Cat({held, Ack(w)});
      held.clear();
      std::vector<Bytes> answer;
      for (int i = 0; i < frames; ++i) {
        const unsigned char first = static_cast<unsigned char>(requests * 16 + i);
        if (numbering == kPerFrame && i > 0)
          toGo.push_back(first);
        else
          answer.push_back(Build(first));
      }
      if (holdLastOfFirst && requests == 1 && answer.size() > 1) {
        held = answer.back();
        answer.pop_back();
      }
      for (const Bytes& f : answer) out = Cat({out, f});
      link.Deliver(t + 3, out);
    };
  }
};

class Numbering : public ScriptedEngine {
 protected:
  // A session of `type` whose frame log goes to `pane` (emptied).
  void OpenLogged(int type) {
    Open(type);
    pane.text.clear();
    logger.SetSink(&pane);
    engine.SetLogger(&logger);
  }
  // The frame log so far.
  const PaneText& Log() {
    logger.Flush();
    return pane;
  }
  void TearDown() override { engine.SetLogger(nullptr); }

  PaneText pane;
  CLogger logger;
};

Bytes Answer(int request, int frames) {
  Bytes b;
  for (int i = 0; i < frames; ++i) b.push_back(static_cast<unsigned char>(request * 16 + i));
  return b;
}

}  // namespace

TEST_F(Numbering, EveryAnswerIsTakenWhateverWayTheDeviceNumbersItsFrames) {
  struct Case {
    const char* name;
    ListDevice device;
    int lists;
    bool logged;  // the frame log says once that the numbers are not looked at
  };
  auto device = [](ListDevice::Numbering numbering, int frames) {
    ListDevice d;
    d.numbering = numbering;
    d.frames = frames;
    return d;
  };
  std::vector<Case> cases;
  cases.push_back({"one number per answer", device(ListDevice::kPerAnswer, 3), 3, false});
  {
    ListDevice d = device(ListDevice::kPerAnswer, 3);
    d.loseFirstTries = true;
    cases.push_back({"one number per answer, first tries lost", d, 3, false});
  }
  {
    ListDevice d = device(ListDevice::kPerFrame, 3);
    d.loseFirstTries = true;
    cases.push_back({"a number per frame, first tries lost", d, 3, true});
  }
  cases.push_back({"a number per frame", device(ListDevice::kPerFrame, 3), 3, true});
  cases.push_back({"always 0", device(ListDevice::kZero, 3), 3, true});
  cases.push_back({"always 0, one frame per answer", device(ListDevice::kZero, 1), 3, true});
  {
    ListDevice d = device(ListDevice::kPerAnswer, 1);
    d.restartAfter = 10;
    cases.push_back({"its count starts again after 10 answers", d, 20, false});
  }
  for (Case& c : cases) {
    for (int type : {CON_USB, CON_TCPIP}) {
      SCOPED_TRACE(std::string(c.name) + (type == CON_USB ? " USB" : " TCP"));
      OpenLogged(type);
      const unsigned long dropped = engine.DroppedCount();
      ListDevice d = c.device;
      d.Attach(link());
      for (int list = 1; list <= c.lists; ++list) {
        SCOPED_TRACE(list);
        EXPECT_EQ(ReadList(), Answer(list, d.frames));
      }
      EXPECT_EQ(engine.DroppedCount() - dropped, 0u);
      EXPECT_EQ(Log().Count(kNumberingLine), c.logged ? 1 : 0) << pane.text;
      link().onSend = nullptr;
    }
  }
}

TEST_F(Numbering, WhereTheNumbersTellTheRestOfAnEarlierAnswerIsStillDropped) {
  // One number per answer, the last frame of the first list arriving right before the next
  // request's ACK: it is dropped, and the numbers stay in use.
  for (int type : {CON_USB, CON_TCPIP}) {
    SCOPED_TRACE(type == CON_USB ? "USB" : "TCP");
    OpenLogged(type);
    const unsigned long dropped = engine.DroppedCount();
    ListDevice d;
    d.holdLastOfFirst = true;
    d.Attach(link());
    EXPECT_EQ(ReadList(), Answer(1, 2));
    EXPECT_EQ(ReadList(), Answer(2, 3));
    EXPECT_EQ(ReadList(), Answer(3, 3));
    EXPECT_EQ(engine.DroppedCount() - dropped, 1u);
    EXPECT_EQ(Log().Count("an answer to an earlier request"), 1) << pane.text;
    EXPECT_EQ(pane.Count(kNumberingLine), 0) << pane.text;
    link().onSend = nullptr;
  }
}

TEST_F(Numbering, ALineEventUnderTheOldNumberStaysForItsTakerWhenTheAnswerIsLost) {
  // The device built a line event before the second request came and sent it after; the
  // request's own answer is lost. The event is no answer to the list, the numbers stay in use,
  // and a bridge still finds the event.
  for (int type : {CON_USB, CON_TCPIP}) {
    SCOPED_TRACE(type == CON_USB ? "USB" : "TCP");
    OpenLogged(type);
    ListDevice d;
    d.Attach(link());
    EXPECT_EQ(ReadList(), Answer(1, 3));
    const Bytes event = Frame(0x63, {0x00, 0x0A}, kSN, d.lastSeq);
    link().onSend = [&](const Bytes& w, int64_t t) {
      if ((w[1] & 0xF0) == 0xF0) return;
      link().Deliver(t + 3, Cat({event, Ack(w)}));
    };
    EXPECT_EQ(ReadList(), Bytes());
    EXPECT_EQ(Log().Count(kNumberingLine), 0) << pane.text;
    engine.ReceiveAllIdens();
    ASSERT_TRUE(engine.SearchAnswer(true));
    EXPECT_EQ(Bytes(engine.GetTramaRx(), engine.GetTramaRx() + event.size()), event);
    link().onSend = nullptr;
  }
}

TEST_F(Numbering, AHeldFrameIsTheAnswerWhenTheDeviceAnswersWithoutAnAck) {
  // A device that leaves the number empty and answers a command at once with its data instead of
  // an ACK: the second request's answer carries the number of the first one's, and still
  // completes the send.
  Open(CON_TCPIP);
  int request = 0;
  link().onSend = [&](const Bytes& w, int64_t t) {
    if ((w[1] & 0xF0) == 0xF0) return;
    ++request;
    link().Deliver(t + 3, Frame(0x62, {static_cast<unsigned char>(0x40 + request)}, kSN, 0));
  };
  for (unsigned char want : {0x41, 0x42, 0x43}) {
    SCOPED_TRACE(want);
    engine.GenPacketGetBeaconSt();
    ASSERT_TRUE(engine.SendPacket(3, false));
    EXPECT_FALSE(engine.IsACK());
    unsigned short n = 0;
    const unsigned char* p = engine.GetData(&n);
    ASSERT_TRUE(p && n == 1);
    EXPECT_EQ(p[0], want);
  }
  EXPECT_EQ(request, 3) << "each request went out once";
}
