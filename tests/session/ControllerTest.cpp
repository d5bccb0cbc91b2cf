// The session controller's own state: initialisation, progress and the busy mark, the error
// budget against real sends to the simulated device, and the hello tick.
#include <gtest/gtest.h>

#include <unistd.h>

#include "SessionFixture.h"
#include "link/engine/ScriptedLink.h"
#include "tools/simdevice/SimFaults.h"

namespace {

// Runs the body with the working folder moved to `folder` (each test is its own process).
template <typename F>
void InFolder(const std::string& folder, F body) {
  // Room for the old path, which is needed to return. A failing ASSERT inside the body leaves only
  // the body, so the folder is still restored afterwards.
  char old[4096];
  ASSERT_NE(nullptr, getcwd(old, sizeof old));
  ASSERT_EQ(0, chdir(folder.c_str()));
  body();
  ASSERT_EQ(0, chdir(old));
}

TEST(Controller, ConstructionLoadsTheConfigurationAndShowsAFailure) {
  RealTimeUi ui;
  {
    Cpelmora s(nullptr);  // the program folder's "config.xml"
    EXPECT_EQ(0, ui.Count("Inform"));
  }
  TempDir empty;
  // The session looks for its configuration in the working folder, so an empty folder is enough to
  // make loading fail.
  InFolder(empty.path(), [&] {
    Cpelmora s(nullptr);  // no "config.xml": the defaults stay in force
    // Fatal, because the checks below read the recorded message box.
    ASSERT_EQ(1, ui.Count("Inform"));
    EXPECT_EQ("MSG_DLG_TIT_ERROR", ui.Last("Inform")->title);
    EXPECT_EQ(s.config.GetLastError(), ui.Last("Inform")->text);
    EXPECT_FALSE(ui.Last("Inform")->text.empty());
  });
}

TEST(Controller, SaveConfigWritesTheFileOrGivesTheStoresError) {
  RealTimeUi ui;
  TempDir dir;
  Cpelmora s(nullptr);
  s.config.SetFolder(wxString::FromUTF8(dir.path()));
  EXPECT_TRUE(s.SaveConfig()) << s.GetLastError();
  EXPECT_TRUE(TempDir::Exists(dir.file("config.xml")));
  // The folder does not exist and saving does not create it, so the write fails. The session must
  // then pass on the store's own error text.
  s.config.SetFolder(wxString::FromUTF8(dir.file("missing/folder")));
  EXPECT_FALSE(s.SaveConfig());
  EXPECT_EQ(s.config.GetLastError().ToStdString(), s.GetLastError());
  EXPECT_FALSE(s.GetLastError().empty());
}

TEST(Controller, AboutTextFromTheBrandingInItsOrder) {
  RealTimeUi ui;
  Cpelmora s(nullptr);
  const char* keys[] = {"nom-programa", "about", "company", "direccio", "phone", "email", "website"};
  // Each value is its own key in angle brackets, so the expected text shows directly which setting
  // went where.
  for (const char* k : keys) ASSERT_TRUE(s.config.SetParamOem(k, wxString("<") + k + ">"));
  // Starts with other text to show that GetAbout replaces the string and does not append to it.
  std::string about = "old";
  s.GetAbout(&about);
  EXPECT_EQ(
      "<nom-programa>MSG_DLG_ABO_VERSION2.42\n\n<about>\n\n<company>\n<direccio>\nMSG_DLG_ABO_PHONE<phone>\n"
      "MSG_DLG_ABO_EMAIL<email>\nMSG_DLG_ABO_WEBSITE<website>",
      about);
  // Values the site left empty give no line (no label with nothing after it).
  struct Case {
    std::vector<const char*> set;
    const char* about;
  };
  // Without a program name the text falls back to "Pelmora". The blank line belongs to the block
  // after it: the address opens its block with a blank line even when the company is empty, while
  // an e-mail alone follows on the very next line.
  const Case cases[] = {
      {{}, "PelmoraMSG_DLG_ABO_VERSION2.42"},
      {{"nom-programa", "email"}, "<nom-programa>MSG_DLG_ABO_VERSION2.42\nMSG_DLG_ABO_EMAIL<email>"},
      {{"about", "direccio", "website"},
       "PelmoraMSG_DLG_ABO_VERSION2.42\n\n<about>\n\n<direccio>\nMSG_DLG_ABO_WEBSITE<website>"},
      {{"company", "phone"}, "PelmoraMSG_DLG_ABO_VERSION2.42\n\n<company>\nMSG_DLG_ABO_PHONE<phone>"},
  };
  for (const Case& c : cases) {
    // The same session serves all the cases, so the values of the previous one are cleared first.
    for (const char* k : keys) ASSERT_TRUE(s.config.SetParamOem(k, ""));
    for (const char* k : c.set) ASSERT_TRUE(s.config.SetParamOem(k, wxString("<") + k + ">"));
    s.GetAbout(&about);
    EXPECT_EQ(c.about, about);
  }
}

TEST(Controller, InitLoadsTheTreeIconsInOrderAndStartsTheWorker) {
  RealTimeUi ui;
  FakeTreeView tree;
  Cpelmora s(nullptr);
  s.treeView = &tree;
  // This and the pending flag are set to values Init has to undo; with the defaults the checks
  // below would prove nothing.
  s.privLevel = 7;
  s.applyPending = true;
  ASSERT_TRUE(s.Init());
  // The position in this list is the icon's index. "info.png" is loaded twice, at 4 and at 6, so
  // that data and status nodes have separate indexes although they look the same.
  EXPECT_EQ((std::vector<std::string>{"./icons/folder.png", "./icons/open_folder.png", "./icons/home.png",
                                      "./icons/chip.png", "./icons/info.png", "./icons/doc-list.png",
                                      "./icons/info.png", "./icons/clipboard_check.png", "./icons/modem.png",
                                      "./icons/RS232.png"}),
            tree.images);
  EXPECT_EQ(0, s.iconFolder);
  EXPECT_EQ(4, s.iconData);
  EXPECT_EQ(5, s.iconEvents);
  EXPECT_EQ(6, s.iconStatus);
  EXPECT_EQ(9, s.iconVCOM);
  EXPECT_EQ(&tree, s.treeReg.GetTreeCtrl());
  EXPECT_TRUE(s.GetProtocolQLAP()->WorkerRunning());
  EXPECT_EQ(1, s.privLevel);
  EXPECT_FALSE(s.applyPending);
  EXPECT_EQ("FFFFFFFF", s.GetDevSN());
  EXPECT_FALSE(s.Init());  // the worker runs once
}

TEST(Controller, ProgressWithoutADialogOnlyLetsTheGuiRun) {
  RealTimeUi ui;
  Cpelmora s(nullptr);
  const int yields = ui.yields;
  EXPECT_TRUE(s.Progres(1, wxString("step")));
  EXPECT_FALSE(s.UserCancel());
  // One GUI turn from Progres and one from UserCancel. Without a dialog the step is not counted
  // either.
  EXPECT_EQ(yields + 2, ui.yields);
  EXPECT_EQ(0, s.progressCount);
  EXPECT_EQ(0, ui.Count("ProgressUpdate"));
}

TEST(Controller, LongOperationCountsStepsAndStopsOnCancel) {
  RealTimeUi ui;
  RecordingTimer timer;
  Cpelmora s(nullptr);
  // Has to be set before the operation begins, since beginning it starts the timer.
  s.helloTimer = &timer;
  ASSERT_TRUE(s.BeginOperation("Receiving", 10));
  EXPECT_TRUE(s.IsTxOn());
  EXPECT_EQ(1, timer.starts);
  ASSERT_NE(nullptr, ui.Last("ProgressBegin"));
  EXPECT_EQ(10, ui.Last("ProgressBegin")->value);
  EXPECT_EQ("Receiving", ui.Last("ProgressBegin")->title);

  EXPECT_TRUE(s.Progres(2, wxString("two")));
  EXPECT_TRUE(s.Progres(std::string("three")));
  // The first call advances by its 2 steps and the text-only form by 1, which gives 3.
  EXPECT_EQ(3, s.progressCount);
  EXPECT_EQ(3, ui.Last("ProgressUpdate")->value);
  EXPECT_EQ("three", ui.Last("ProgressUpdate")->text);

  // A second operation while this one runs is refused and leaves it alone.
  EXPECT_FALSE(s.BeginOperation("Sending", 5));
  EXPECT_EQ("MSG_ERROR_AUT_PROCES", s.GetLastError());
  EXPECT_EQ(1, ui.Count("ProgressBegin"));
  EXPECT_TRUE(s.IsTxOn());

  ui.CancelProgressAt(1);
  EXPECT_FALSE(s.Progres(1, wxString()));
  EXPECT_EQ("MSG_ERROR_USER_ABORT", s.GetLastError());
  EXPECT_TRUE(s.IsTxOn());  // Progres reports; the operation ends itself
  // UserCancel, unlike Progres, also drops the busy mark. The dialog stays until EndOperation
  // closes it.
  EXPECT_TRUE(s.UserCancel());
  EXPECT_FALSE(s.IsTxOn());

  s.EndOperation();
  EXPECT_EQ(1, ui.Count("ProgressEnd"));
  EXPECT_FALSE(s.progressDlg);
  EXPECT_EQ(0, s.progressCount);
  // Succeeds only because the operation before it was ended properly, which leaves the count at 0
  // and the mark down.
  EXPECT_TRUE(s.BeginOperation("Sending", 5));
  s.EndOperation();
  EXPECT_FALSE(s.IsTxOn());
}

// ------------------------------------------------------------------------------------------------
// Error budget: 'F' is a failed exchange as the operations report it (3 points), 'S' a request
// that the simulated device acknowledges, which resets the budget.

struct BudgetCase {
  const char* name;
  int level;
  // One letter per exchange, worked through from left to right.
  const char* steps;
  int lostAt;  // 1-based step at which the link counts as lost; 0: never
};
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

// Each failure costs 3 points and more than 8 lose the link, so the third in a row (9) does it. In
// "FFSFFF" the points run 3, 6, 0, 3, 6, 9, which puts the loss at step 6. Above level 4 failures
// are not counted.
const BudgetCase kBudgetCases[] = {
    {"Level1ThirdFailureLosesTheLink", 1, "FFF", 3},
    {"Level1SuccessBetweenKeepsIt", 1, "FFSFF", 0},
    {"Level4ThirdFailureLosesTheLink", 4, "FFF", 3},
    {"Level4SuccessBetweenKeepsIt", 4, "FFSFF", 0},
    {"Level4ThreeAfterTheSuccess", 4, "FFSFFF", 6},
    {"Level5NeverCounts", 5, "FFFFF", 0},
    {"Level10NeverCounts", 10, "FFFFF", 0},
};

class ErrorBudget : public ::testing::TestWithParam<BudgetCase> {};

// Builds the session by hand instead of through Connect, so the payloads and points of an
// establish request do not mix with the steps. Init comes first because it starts the worker and
// resets the level.
TEST_P(ErrorBudget, LinkLostOnlyWhenThePointsExceedEight) {
  const BudgetCase& c = GetParam();
  RealTimeUi ui;
  DeviceLink dev;
  ASSERT_TRUE(dev.Open(CON_TCPIP));
  Cpelmora s(nullptr);
  ASSERT_TRUE(s.Init());
  dev.Configure(s.link, CON_TCPIP);
  ASSERT_TRUE(s.engine->OpenLink());
  // Gives the engine the device's number, so the requests go to that device and are acknowledged.
  // Only such a success resets the budget.
  s.engine->SetSN(kWireSN);
  s.engine->Start(c.level, 0xFF);
  s.privLevel = c.level;
  // No Connect ran, so the session has to be marked online by hand for the loss to have something
  // to change.
  s.online = true;

  int step = 0;
  for (const char* p = c.steps; *p; ++p) {
    ++step;
    SCOPED_TRACE(step);
    bool lost = false;
    if (*p == 'F') {
      // Raised before each failure, so that the check after the loss shows the busy mark being
      // cleared.
      s.txOn = true;
      lost = s.TooMuchError(3);
    } else {
      // Builds the packet that the next line sends, so the two calls belong together in this
      // order.
      ASSERT_TRUE(s.engine->GenOrderPacket(9, nullptr, 0, false));
      ASSERT_TRUE(s.engine->SendPacket(3, false)) << s.engine->GetLastError();
      EXPECT_EQ(0, s.engine->errorPoints.load());
    }
    // Checks each step, not only the last, so a link lost too early fails as well as one lost too
    // late.
    EXPECT_EQ(step == c.lostAt, lost);
    if (lost) break;
  }
  if (c.lostAt) {
    EXPECT_FALSE(s.IsOnline());
    EXPECT_FALSE(s.IsTxOn());
    EXPECT_EQ("\nMSG_ERROR_CON_LOST", s.GetLastError());
    // Only the session counts as offline: the transport stays open and the engine started.
    EXPECT_TRUE(s.link.IsConnected());
    EXPECT_TRUE(s.engine->IsOnline());
  } else {
    EXPECT_TRUE(s.IsOnline());
  }
  // Stronger than staying online: at these levels the points are not even added up.
  if (c.level > 4) {
    EXPECT_EQ(0, s.engine->errorPoints.load());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorBudget, ::testing::ValuesIn(kBudgetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------------------------------
// Hello tick

class HelloTick : public ::testing::Test {
 protected:
  void SetUp() override { s.helloTimer = &timer; }
  RealTimeUi ui;
  RecordingTimer timer;
  Cpelmora s{nullptr};
};

TEST_F(HelloTick, OfflineClearsTheBusyMarkAndStopsTheTimer) {
  s.txOn = true;
  timer.running = true;
  EXPECT_TRUE(s.TimerHello());
  EXPECT_FALSE(s.IsTxOn());
  EXPECT_EQ(1, timer.stops);
  EXPECT_EQ(0, timer.starts);
  EXPECT_FALSE(timer.running);
  EXPECT_FALSE(s.inTimerHello);
}

TEST_F(HelloTick, OnlineClearsTheBusyMarkAndKeepsTheTimerRunning) {
  for (int type : {CON_USB, CON_RS485, CON_TCPIP, CON_CLOUD}) {
    SCOPED_TRACE(type);
    s.link.SetType(type);
    s.online = true;
    s.txOn = true;
    s.privLevel = 4;
    // Assigned in place to zero the counters. The session keeps pointing at the same object.
    timer = RecordingTimer();
    EXPECT_TRUE(s.TimerHello());
    EXPECT_FALSE(s.IsTxOn());
    EXPECT_EQ(1, timer.starts);
    EXPECT_EQ(0, timer.stops);
    EXPECT_TRUE(s.IsOnline());
  }
}

// Tries both online states, because at this level the serial exception has to win over either
// normal path.
TEST_F(HelloTick, Level5OnASerialLinkOnlyClearsTheBusyMark) {
  for (int type : {CON_USB, CON_RS485}) {
    for (bool online : {false, true}) {
      SCOPED_TRACE(std::to_string(type) + (online ? " online" : " offline"));
      s.link.SetType(type);
      s.privLevel = 5;
      s.online = online;
      s.txOn = true;
      timer = RecordingTimer();
      EXPECT_TRUE(s.TimerHello());
      EXPECT_FALSE(s.IsTxOn());
      // A sum of zero means the timer was neither started nor stopped.
      EXPECT_EQ(0, timer.starts + timer.stops);
    }
  }
  // Level 5 on a network link ticks as any other level.
  s.link.SetType(CON_TCPIP);
  s.online = false;
  EXPECT_TRUE(s.TimerHello());
  EXPECT_EQ(1, timer.stops);
}

TEST_F(HelloTick, TickEnteredDuringAnotherReturnsAtOnceAndClearsTheGuard) {
  s.inTimerHello = true;
  s.txOn = true;
  EXPECT_TRUE(s.TimerHello());
  // The nested tick clears the guard although it did nothing else, so a guard left set costs one
  // tick and does not block the ones after it.
  EXPECT_FALSE(s.inTimerHello);
  EXPECT_TRUE(s.IsTxOn());
  EXPECT_EQ(0, timer.starts + timer.stops);
}

TEST_F(HelloTick, StalledLineFailsAndChangesNothing) {
  // Simulates the stalled line directly, without a link. The tick returns before it touches the
  // mark, the state or the timer.
  s.engine->lineFlag = true;
  s.online = true;
  s.txOn = true;
  EXPECT_FALSE(s.TimerHello());
  EXPECT_TRUE(s.IsTxOn());
  EXPECT_TRUE(s.IsOnline());
  EXPECT_EQ(0, timer.starts + timer.stops);
}

TEST_F(HelloTick, APeerThatClosedTheLinkFailsTheTickWithItsReason) {
  // A link played from memory with a clock that stands still, so no timing enters this test.
  ScriptedLink peer(CON_TCPIP, [] { return int64_t{0}; });
  s.engine->SetLink(&peer);
  s.engine->Start(4, CON_TCPIP);
  s.link.SetType(CON_TCPIP);
  s.online = true;
  EXPECT_TRUE(s.TimerHello());
  peer.Break("The device closed the connection");
  // With no worker running, the test has to drive reception itself; this is where the engine
  // notices the broken link and keeps its reason.
  s.engine->ProcessRx(20);
  EXPECT_FALSE(s.TimerHello());
  EXPECT_EQ(s.GetLastError(), "The device closed the connection");
  // The scripted link is a local that is destroyed before the session, so the engine must be
  // stopped and detached from it first.
  s.engine->Stop();
  s.engine->SetLink(nullptr);
}

TEST_F(HelloTick, APeerThatClosesWhileNothingIsSentFailsTheNextTick) {
  DeviceLink dev;
  ASSERT_TRUE(dev.Open(CON_TCPIP));
  ASSERT_TRUE(s.Init());
  dev.Configure(s.link, CON_TCPIP);
  ASSERT_TRUE(s.engine->OpenLink());
  s.engine->SetSN(kWireSN);
  s.engine->Start(4, CON_TCPIP);
  s.online = true;
  s.privLevel = 4;
  EXPECT_TRUE(s.TimerHello());
  std::string a = "0";
  ASSERT_TRUE(s.engine->GenRxMemPacket(a, true, 1, 0));
  ASSERT_TRUE(s.engine->SendPacket(3, false));  // the device has taken the connection
  // Waiting for the reply leaves no exchange open, so the close below meets an idle link.
  ASSERT_TRUE(s.engine->RxPacket(0x20));
  EXPECT_TRUE(s.TimerHello());
  sim::SimFaults(dev.device).CloseNow();
  bool failed = false;
  // The worker notices the close in its own time, so the tick is repeated for up to 200 times 5
  // ms, about one second, and stops at the first failure.
  for (int i = 0; i < 200 && !(failed = !s.TimerHello()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(failed);
  EXPECT_EQ(s.GetLastError(), "MSG_ERROR_CON_CLOSED");
  EXPECT_FALSE(s.link.IsConnected());
}

TEST_F(HelloTick, LeftOverStatusPanelDialogIsClosedOnlyWhenNothingIsBusy) {
  s.link.SetType(CON_TCPIP);
  s.online = true;
  s.statusPanelShown = true;
  s.ShowProgress("Status", "Status", 3);
  // Any value other than 0 will do; it shows that closing the dialog also resets the count.
  s.progressCount = 2;

  s.txOn = true;  // an operation still runs: its dialog stays
  EXPECT_TRUE(s.TimerHello());
  EXPECT_TRUE(s.progressDlg);
  EXPECT_EQ(0, ui.Count("ProgressEnd"));

  EXPECT_TRUE(s.TimerHello());  // the mark was cleared by the tick before
  EXPECT_FALSE(s.progressDlg);
  EXPECT_EQ(0, s.progressCount);
  EXPECT_EQ(1, ui.Count("ProgressEnd"));
  // Each of the two ticks started the timer once, whether or not it closed the dialog.
  EXPECT_EQ(2, timer.starts);

  // Without the status panel a dialog is left to its operation.
  s.statusPanelShown = false;
  // The busy mark is down here too, so only the missing status panel keeps the dialog open.
  s.ShowProgress("Receiving", "Receiving", 3);
  EXPECT_TRUE(s.TimerHello());
  EXPECT_TRUE(s.progressDlg);
}


// ------------------------------------------------------------------------------------------------
// The exchange mark

TEST(ExchangeMark, NestsAndFallsOnlyWhenTheOutermostOperationReturns) {
  RealTimeUi ui;
  Cpelmora s(nullptr);
  EXPECT_FALSE(s.IsExchangeRunning());
  {
    // The mark lasts as long as the object. The nested blocks end the inner one first, as when one
    // operation calls another, and the session still counts as busy until the outer one is gone.
    Cpelmora::ExchangeMark outer(s);
    {
      Cpelmora::ExchangeMark inner(s);
      EXPECT_TRUE(s.IsExchangeRunning());
    }
    EXPECT_TRUE(s.IsExchangeRunning());
    // The hello tick clears the old busy mark but never the exchange mark.
    EXPECT_TRUE(s.TimerHello());
    EXPECT_TRUE(s.IsExchangeRunning());
  }
  EXPECT_FALSE(s.IsExchangeRunning());
}

TEST(ExchangeMark, WindowsAreToldToWaitOnlyWhileAnExchangeRuns) {
  RealTimeUi ui;
  Cpelmora s(nullptr);
  // Without an exchange the call is silent, so a window can make it before every action.
  EXPECT_FALSE(s.RefuseWhileExchange());
  EXPECT_EQ(0, ui.Count("Inform"));
  // Declared after the session, so it is released before the session it refers to is destroyed.
  Cpelmora::ExchangeMark mark(s);
  EXPECT_TRUE(s.RefuseWhileExchange());
  ASSERT_EQ(1, ui.Count("Inform"));
  EXPECT_EQ("MSG_ERROR_AUT_PROCES", ui.Last("Inform")->text);
  EXPECT_EQ("MSG_ERROR_AUT_PROCES", s.GetLastError());
}

}  // namespace
