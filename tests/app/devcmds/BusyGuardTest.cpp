// One exchange at a time: while a key row's Tx or Rx, or the apply wait, waits for a slow device,
// a tree click, a second command, Quit and Login are refused; nothing is destroyed under the
// waiting handler, and the device gets the one request it was sent. A second command says why
// in a box; a tree click, Quit and the close box say it in the status line, until the exchange
// has ended.
#include <gtest/gtest.h>

#include <wx/statusbr.h>

#include <functional>
#include <string>

#include "KeyRowsFixture.h"

namespace {

constexpr uint32_t kZoneCountAddress = 0x06BC;  // key "6BC" of the group "GEN"
constexpr uint32_t kBoardAddress = 0x0006;      // key "CDD" of the same group
constexpr int kSlowMs = 300;

enum class Action { RowTx, RowRx, Apply };
// Where the user is told that an exchange runs.
enum class Told { Box, StatusLine };

struct GuardCase {
  const char* name;
  Action action;
  // What the user does while the action waits for the device; runs once.
  std::function<void(KeyRowsTest&)> during;
  Told told;
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class BusyGuard : public KeyRowsTest, public ::testing::WithParamInterface<GuardCase> {
 public:
  // The tests reach the fixture's helpers through the cases.
  wxTreeItemId Group(const std::string& id) { return GroupNode(id); }
  CPanelpKey* RowOf(const std::string& id) { return Row(id); }
  MyFrame* Frame() { return frame_; }
  void Do(int id) { Command(id); }
  int logins = 0;
};

TEST_P(BusyGuard, TheWaitingHandlerKeepsItsWindowsAndTheDeviceGetsOneRequest) {
  const GuardCase& c = GetParam();
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  ASSERT_TRUE(ShowGroup("GEN"));
  const wxTreeItemId shown = frame_->GetTree()->GetSelection();
  wxWeakRef<CPanelpKey> row(Row("6BC"));
  ASSERT_TRUE(row);
  row->GetTextField()->ChangeValue("20");
  MyFrame::SetLoginFunction([this](MyFrame*) {
    ++logins;
    return LoginOutcome{5, false};
  });

  const size_t before = device_.Received().size();
  const size_t ordersBefore = commands_.Orders().size();
  const int informs = ui_->Count("Inform");
  bool ran = false;
  bool markedWhileRunning = false;
  wxString statusWhileRunning;
  device_.SetDelay(kSlowMs);
  ui_->onIdle = [&]() {
    if (ran || !session_->IsExchangeRunning()) return;
    ran = true;
    markedWhileRunning = true;
    c.during(*this);
    statusWhileRunning = frame_->GetStatusBar()->GetStatusText();
  };
  wxWeakRef<MyFrame> alive(frame_);
  switch (c.action) {
    case Action::RowTx: Press(row->GetTxButton()); break;
    case Action::RowRx: Press(row->GetRxButton()); break;
    case Action::Apply: Command(idToolAplicar); break;
  }
  ui_->onIdle = nullptr;
  device_.SetDelay(0);

  ASSERT_TRUE(ran) << "the action never waited";
  EXPECT_TRUE(markedWhileRunning);
  ASSERT_TRUE(alive) << "the window went under the waiting handler";
  EXPECT_TRUE(row) << "the row went under its own handler";
  EXPECT_FALSE(session_->IsExchangeRunning());
  EXPECT_EQ(frame_->GetTree()->GetSelection(), shown);
  EXPECT_EQ(logins, 0) << "no login while an exchange runs";
  EXPECT_EQ(session_->privLevel, 1);
  if (c.told == Told::Box) {
    const ScriptedUi::Call* box = ui_->Last("Inform");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, Text("MSG_ERROR_AUT_PROCES"));
  } else {
    EXPECT_EQ(statusWhileRunning, Text("MSG_ERROR_AUT_PROCES"));
    EXPECT_EQ(ui_->Count("Inform"), informs) << "no box";
  }
  // The reason goes with the exchange.
  EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(), "");
  switch (c.action) {
    case Action::RowTx:
      EXPECT_EQ(WritesTo(kZoneCountAddress, before), 1);
      EXPECT_EQ(WritesTo(kBoardAddress, before), 0);
      EXPECT_EQ(device_.ReadRam(kZoneCountAddress, 1), sim::Bytes{20});
      break;
    case Action::RowRx:
      EXPECT_EQ(WritesTo(kZoneCountAddress, before), 0);
      EXPECT_EQ(device_.Received().size() - before, 1u) << "one read request";
      break;
    case Action::Apply:
      EXPECT_EQ(commands_.Orders().size() - ordersBefore, 1u) << "one apply order";
      break;
  }
  // Once the exchange has ended, the window takes commands again.
  frame_->GetTree()->SelectItem(Group("ZONES"));
  EXPECT_EQ(frame_->GetTree()->GetSelection(), Group("ZONES"));
}

const GuardCase kGuardCases[] = {
    {"TreeClickDuringTx", Action::RowTx,
     [](KeyRowsTest& t) {
       auto& b = static_cast<BusyGuard&>(t);
       b.Frame()->GetTree()->SelectItem(b.Group("ZONES"));
     },
     Told::StatusLine},
    {"SecondTxDuringTx", Action::RowTx,
     [](KeyRowsTest& t) {
       auto& b = static_cast<BusyGuard&>(t);
       CPanelpKey* other = b.RowOf("CDD");
       ASSERT_NE(other, nullptr);
       other->GetTextField()->ChangeValue("9");
       KeyRowsTest::Press(other->GetTxButton());
     },
     Told::Box},
    {"RxDuringTx", Action::RowTx,
     [](KeyRowsTest& t) { KeyRowsTest::Press(static_cast<BusyGuard&>(t).RowOf("CDD")->GetRxButton()); }, Told::Box},
    {"QuitDuringTx", Action::RowTx, [](KeyRowsTest& t) { static_cast<BusyGuard&>(t).Frame()->Close(false); },
     Told::StatusLine},
    {"QuitToolDuringTx", Action::RowTx, [](KeyRowsTest& t) { static_cast<BusyGuard&>(t).Do(idToolQuit); },
     Told::StatusLine},
    {"LoginDuringTx", Action::RowTx, [](KeyRowsTest& t) { static_cast<BusyGuard&>(t).Do(idMenuLogin); }, Told::Box},
    {"LoginDuringRx", Action::RowRx, [](KeyRowsTest& t) { static_cast<BusyGuard&>(t).Do(idMenuLogin); }, Told::Box},
    {"ReceiveToolDuringRx", Action::RowRx, [](KeyRowsTest& t) { static_cast<BusyGuard&>(t).Do(idToolRebre); },
     Told::Box},
    {"SendToolDuringTx", Action::RowTx, [](KeyRowsTest& t) { static_cast<BusyGuard&>(t).Do(idToolEnviar); },
     Told::Box},
    {"TreeClickDuringTheApplyWait", Action::Apply,
     [](KeyRowsTest& t) {
       auto& b = static_cast<BusyGuard&>(t);
       b.Frame()->GetTree()->SelectItem(b.Group("ZONES"));
     },
     Told::StatusLine},
    {"LoginDuringTheApplyWait", Action::Apply, [](KeyRowsTest& t) { static_cast<BusyGuard&>(t).Do(idMenuLogin); },
     Told::Box},
    {"QuitToolDuringTheApplyWait", Action::Apply, [](KeyRowsTest& t) { static_cast<BusyGuard&>(t).Do(idToolQuit); },
     Told::StatusLine},
    {"CloseDuringTheApplyWait", Action::Apply,
     [](KeyRowsTest& t) { static_cast<BusyGuard&>(t).Frame()->Close(false); }, Told::StatusLine},
};

INSTANTIATE_TEST_SUITE_P(Cases, BusyGuard, ::testing::ValuesIn(kGuardCases),
                         [](const ::testing::TestParamInfo<GuardCase>& i) { return std::string(i.param.name); });

// A close that cannot be refused (the session ends) waits for the exchange: the controller is
// destroyed only after the handler that uses it has returned.
TEST_F(KeyRowsTest, AForcedCloseDuringTxWaitsForTheExchangeToEnd) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  ASSERT_TRUE(ShowGroup("GEN"));
  CPanelpKey* row = Row("6BC");
  ASSERT_NE(row, nullptr);
  row->GetTextField()->ChangeValue("21");
  const size_t before = device_.Received().size();
  wxWeakRef<MyFrame> alive(frame_);
  bool closed = false;
  bool waiting = false;
  device_.SetDelay(kSlowMs);
  ui_->onIdle = [&]() {
    if (closed || !session_->IsExchangeRunning()) return;
    closed = true;
    frame_->Close(true);
    waiting = alive && frame_->CloseIsWaiting();
  };
  ui_->QueueAnswer(UiServices::ANSWER_NO);  // the changed installation is not saved
  Press(row->GetTxButton());
  ui_->onIdle = nullptr;
  ASSERT_TRUE(closed);
  EXPECT_TRUE(waiting) << "the close waits";
  ASSERT_TRUE(alive) << "nothing went while the handler ran";
  EXPECT_EQ(WritesTo(kZoneCountAddress, before), 1);
  EXPECT_TRUE(guitest::PumpUntil([&] { return !alive; })) << "the close is done once the exchange ended";
}

}  // namespace
