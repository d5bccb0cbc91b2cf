// Ending a session against the simulated device: what is asked, what is sent and in which order,
// and how the link is left; also the controller's destructor while online.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "SessionFixture.h"

namespace {

// Opens the link and starts the engine the way a successful connect leaves them.
void OpenSession(Cpelmora& s, DeviceLink& dev, int type, int level) {
  dev.Configure(s.link, type);
  ASSERT_TRUE(s.engine->OpenLink()) << s.link.GetLastError();
  s.engine->SetSN(kWireSN);
  s.engine->Start(level, 0xFF);
  s.engine->SetLogger(&s.logger);
  s.privLevel = level;
  s.online = true;
}

struct DisconnectCase {
  const char* name;
  int level;
  bool pending;
  bool firmware;
  int errorPoints;
  int answers;  // -1: no question expected; else the scripted answer
  std::vector<std::string> sent;
};
void PrintTo(const DisconnectCase& c, std::ostream* os) { *os << c.name; }

const DisconnectCase kDisconnectCases[] = {
    {"Level1Pending", 1, true, false, 0, -1, {kApplyEvent, kGoodbye}},
    {"Level3NothingPending", 3, false, false, 0, -1, {kGoodbye}},
    {"Level4PendingYes", 4, true, false, 0, UiServices::ANSWER_YES, {kApplyEvent, kGoodbye}},
    {"Level4NothingPendingYes", 4, false, false, 0, UiServices::ANSWER_YES, {kGoodbye}},
    {"Level4PendingNo", 4, true, false, 0, UiServices::ANSWER_NO, {}},
    {"Level10PendingCancel", 10, true, false, 0, UiServices::ANSWER_CANCEL, {}},
    {"Level5FirmwareModeNoQuestion", 5, true, true, 0, -1, {kApplyEvent, kGoodbye}},
    {"Level1AfterFailedExchange", 1, true, false, 3, -1, {}},
    {"Level4AfterFailedExchangeNoQuestion", 4, true, false, 6, -1, {}},
};

class DisconnectOnDevice : public ::testing::TestWithParam<std::tuple<Carrier, DisconnectCase>> {};

TEST_P(DisconnectOnDevice, SendsWhatTheCaseCallsForThenClosesTheLink) {
  const Carrier carrier = std::get<0>(GetParam());
  const DisconnectCase& c = std::get<1>(GetParam());
  RealTimeUi ui;
  DeviceLink dev;
  ASSERT_TRUE(dev.Open(carrier.type));
  Cpelmora s(nullptr);
  ASSERT_TRUE(s.Init());
  OpenSession(s, dev, carrier.type, c.level);
  s.applyPending = c.pending;
  s.firmwareMode = c.firmware;
  s.engine->errorPoints = c.errorPoints;
  if (c.answers >= 0) ui.QueueAnswer(static_cast<UiServices::Answer>(c.answers));

  const int64_t before = ui.sleptMs;
  EXPECT_TRUE(s.Disconnect()) << s.GetLastError();

  EXPECT_EQ(c.answers >= 0 ? 1 : 0, ui.Count("Ask"));
  if (c.answers >= 0) {
    EXPECT_EQ("APPLY on exit?", ui.Last("Ask")->title);
    EXPECT_EQ("APPLY on exit?", ui.Last("Ask")->text);
  }
  EXPECT_EQ(c.sent, dev.Payloads());
  EXPECT_FALSE(s.IsOnline());
  EXPECT_FALSE(s.IsTxOn());
  // Consumed whenever the question or the sending was reached; a session whose exchanges
  // failed leaves it for the next connect to clear.
  EXPECT_EQ(c.pending && c.errorPoints != 0, s.applyPending);
  EXPECT_FALSE(s.engine->IsOnline());
  EXPECT_FALSE(s.link.IsConnected());
  EXPECT_GE(ui.sleptMs - before, 500);  // the pause before the engine stops
}

INSTANTIATE_TEST_SUITE_P(Cases, DisconnectOnDevice,
                         ::testing::Combine(::testing::Values(Carrier{"TCP", CON_TCPIP}, Carrier{"USB", CON_USB}),
                                            ::testing::ValuesIn(kDisconnectCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST(Disconnect, OfflineIsTrueAndSendsNothing) {
  RealTimeUi ui;
  DeviceLink dev;
  ASSERT_TRUE(dev.Open(CON_TCPIP));
  Cpelmora s(nullptr);
  ASSERT_TRUE(s.Init());
  EXPECT_TRUE(s.Disconnect());
  EXPECT_TRUE(dev.Payloads().empty());
  EXPECT_EQ(0, ui.sleptMs);
  EXPECT_TRUE(ui.calls.empty());
}

TEST(Disconnect, UnansweredGoodbyeFailsButClosesTheSession) {
  RealTimeUi ui;
  DeviceLink dev;
  ASSERT_TRUE(dev.Open(CON_TCPIP));
  Cpelmora s(nullptr);
  ASSERT_TRUE(s.Init());
  OpenSession(s, dev, CON_TCPIP, 1);
  dev.device.SetSilent(true);

  EXPECT_FALSE(s.Disconnect());
  EXPECT_EQ("NO ANSWER", s.GetLastError());
  EXPECT_EQ(3u, dev.device.Received().size());  // the goodbye, three tries
  EXPECT_FALSE(s.IsOnline());
  EXPECT_FALSE(s.IsTxOn());
  EXPECT_FALSE(s.engine->IsOnline());
  EXPECT_FALSE(s.link.IsConnected());
}

// The window being destroyed cannot answer "APPLY on exit?": the device still gets its goodbye,
// an apply the user never confirmed is not sent, and the worker is joined at once (it would
// otherwise sleep up to 5 s between polls).
TEST(Disconnect, DestroyingTheControllerOnlineSaysGoodbyeAndJoinsTheWorker) {
  for (const Carrier carrier : {Carrier{"TCP", CON_TCPIP}, Carrier{"USB", CON_USB}}) {
    SCOPED_TRACE(carrier.name);
    RealTimeUi ui;
    DeviceLink dev;
    ASSERT_TRUE(dev.Open(carrier.type));
    auto s = std::make_unique<Cpelmora>(nullptr);
    ASSERT_TRUE(s->Init());
    OpenSession(*s, dev, carrier.type, 4);
    s->applyPending = true;
    CProtocolQLAP* engine = s->GetProtocolQLAP();
    ASSERT_TRUE(engine->WorkerRunning());

    const auto start = std::chrono::steady_clock::now();
    s.reset();
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(0, ui.Count("Ask"));
    EXPECT_EQ(std::vector<std::string>{kGoodbye}, dev.Payloads());
    EXPECT_LT(took, std::chrono::milliseconds(2500));
  }
}

TEST(Disconnect, DestroyingALowLevelSessionAppliesPendingChangesAsADisconnectWould) {
  RealTimeUi ui;
  DeviceLink dev;
  ASSERT_TRUE(dev.Open(CON_TCPIP));
  auto s = std::make_unique<Cpelmora>(nullptr);
  ASSERT_TRUE(s->Init());
  OpenSession(*s, dev, CON_TCPIP, 1);
  s->applyPending = true;
  s.reset();
  EXPECT_EQ((std::vector<std::string>{kApplyEvent, kGoodbye}), dev.Payloads());
}

}  // namespace
