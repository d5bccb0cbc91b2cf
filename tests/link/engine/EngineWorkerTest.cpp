// The engine's worker thread: it drains serial links between exchanges and acknowledges what
// asks for it, leaves network links alone, and stops at once. Runs in real time (the worker does
// not use the GUI seam); the scripted link's clock stands still, so scheduled bytes are readable
// at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "link/engine/EngineFixtures.h"
#include "link/ProtocolQLAP.h"
#include "support/ScriptedUi.h"

using namespace testframe;
using Clock = std::chrono::steady_clock;

namespace {

// A started session on `link` with its worker running and polling on (as after an exchange).
void PollWith(CProtocolQLAP& engine, ScriptedLink& link, int type) {
  engine.SetLink(&link);
  engine.SetSN("0012A3F4");
  engine.Start(4, type);
  engine.Run();
  engine.DisThreadPoll(false);
}

int CountAcks(ScriptedLink& l) {
  int n = 0;
  for (const Bytes& w : l.Writes())
    if (w.size() == 18 && w[1] == 0xF1) ++n;
  return n;
}

}  // namespace

TEST(EngineWorker, UnsolicitedFrameIsAcknowledgedBetweenExchangesOnSerialLinks) {
  for (int type : {CON_USB, CON_RS485}) {
    SCOPED_TRACE(type);
    ScriptedLink link(type, [] { return int64_t{0}; });
    CProtocolQLAP engine;
    PollWith(engine, link, type);
    ASSERT_TRUE(engine.WorkerRunning());
    // A stream frame asking for an ACK is never acknowledged; the command frame is.
    link.DeliverNow(Frame(0xA3, {0x55}));
    link.DeliverNow(Frame(0x63, {0x01, 0x02}));
    ASSERT_TRUE(Eventually([&] { return CountAcks(link) == 1; }));
    const Bytes ack = link.Writes().back();
    EXPECT_EQ(ack[1], 0xF1);
    EXPECT_EQ(Bytes(ack.begin() + 8, ack.begin() + 12), Bytes({0x00, 0x12, 0xA3, 0xF4}));
    // The frame is kept for the next taker.
    engine.ReceiveAllIdens();
    EXPECT_TRUE(Eventually([&] { return engine.PendingCount() == 2; }));
    engine.StopWorker();
    EXPECT_EQ(CountAcks(link), 1);
  }
}

TEST(EngineWorker, NetworkLinksAndSwitchedOffPollingAreLeftAlone) {
  struct Case {
    int type;
    bool pollOff;
  };
  for (const Case& c : {Case{CON_TCPIP, false}, Case{CON_CLOUD, false}, Case{CON_USB, true}}) {
    SCOPED_TRACE(c.type);
    ScriptedLink link(c.type, [] { return int64_t{0}; });
    CProtocolQLAP engine;
    engine.SetLink(&link);
    engine.SetSN("0012A3F4");
    engine.Start(4, c.type);
    engine.Run();
    engine.DisThreadPoll(c.pollOff);
    link.DeliverNow(Frame(0x63, {0x01}));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    engine.StopWorker();
    EXPECT_EQ(link.Reads(), 0);
    EXPECT_TRUE(link.Writes().empty());
  }
}

TEST(EngineWorker, PollingSwitchedBackOnWakesTheWorker) {
  ScriptedLink link(CON_USB, [] { return int64_t{0}; });
  CProtocolQLAP engine;
  engine.SetLink(&link);
  engine.SetSN("0012A3F4");
  engine.Start(4, CON_USB);  // polling stays off until the first exchange ends
  engine.Run();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the worker is in its long sleep
  link.DeliverNow(Frame(0x63, {0x01}));
  engine.DisThreadPoll(false);
  // Well before the 5-second sleep would have ended.
  EXPECT_TRUE(Eventually([&] { return CountAcks(link) == 1; }, 2500));
}

TEST(EngineWorker, StopJoinsTheWorkerAtOnce) {
  CProtocolQLAP engine;
  ASSERT_TRUE(engine.Run());
  EXPECT_FALSE(engine.Run()) << "one worker only";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // asleep for 5 s
  const auto t0 = Clock::now();
  engine.StopWorker();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_FALSE(engine.WorkerRunning());
  EXPECT_LT(took, 2500) << "the stop must cut the 5-second sleep short";
}

TEST(EngineWorker, ExchangesOnTheGuiThreadWhileTheWorkerRuns) {
  // The worker drains between exchanges while the GUI thread sends; every frame is taken once.
  ScriptedUi ui;
  std::atomic<int64_t> now{0};  // the virtual clock as the worker may read it
  ui.onIdle = [&] { now = ui.now; };
  ScriptedLink link(CON_USB, [&] { return now.load(); });
  CProtocolQLAP engine;
  PollWith(engine, link, CON_USB);
  link.onSend = [&](const Bytes& req, int64_t t) {
    if ((req[1] & 0xF0) == 0x40) link.Deliver(t, Cat({Ack(req), Data(0x20, 0x300, {0x01, 0x02})}));
  };
  for (int i = 0; i < 50; ++i) {
    std::string a = "300";
    engine.GenRxMemPacket(a, true, 2, 0);
    ASSERT_TRUE(engine.SendPacket(3, false));
    ASSERT_TRUE(engine.RxPacket(0x20));
    EXPECT_EQ(engine.GetDataAddress(), 0x300);
    // Unsolicited traffic between exchanges.
    link.DeliverNow(Frame(0x63, {0x07}));
  }
  engine.StopWorker();
}

TEST(EngineWorker, AWorkerWithoutAnOpenLinkLeavesItAloneUntilItOpens) {
  // A failed or cancelled connect: the session stays started with polling on, the port closed.
  ScriptedLink link(CON_RS485, [] { return int64_t{0}; });
  link.SetOpen(false);
  CProtocolQLAP engine;
  PollWith(engine, link, CON_RS485);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(link.Reads(), 0) << "no reads of a closed port";
  // Opening the link wakes the worker: well before its 5-second sleep would have ended.
  link.DeliverNow(Frame(0x63, {0x01}));
  link.SetOpen(true);
  ASSERT_TRUE(engine.OpenLink());
  EXPECT_TRUE(Eventually([&] { return CountAcks(link) == 1; }, 2500));
  engine.StopWorker();
}
