// Receive, send, verify, apply and reset of the selected tree node through the toolbar.
#include <gtest/gtest.h>

#include <wx/treectrl.h>

#include <functional>
#include <vector>

#include "DevCmdsFixture.h"
#include "app/TreeView.h"
#include "session/TreeCtrl.h"
#include "model/Group.h"
#include "link/ProtocolQLAP.h"
#include "tools/simdevice/SimFaults.h"

namespace {

class NodeCommandsTest : public DevCmdsTest {
 protected:
  void SetUp() override {
    DevCmdsTest::SetUp();
    device_.SetRam(0, sim::Bytes(0x10000, 0x00));
    device_.SetFlash(0, sim::Bytes(0x100000, 0xFF));
  }
  // Selects a parameter group of the model (not the fast-read programming block).
  bool SelectGroup() {
    wxTreeCtrl* tree = frame_->GetTree();
    wxTreeItemId group = FindNode(tree, [&](const wxTreeItemId& item) {
      const TreeItemId id = CTreeView::Wrap(item);
      if (session_->treeReg.GetTypeCon(id) != NK_GROUP) return false;
      CGroup* g = session_->treeReg.GetGroup(id);
      return g && g->GetId() != "Programacio" && g->GetNumChildpKey() > 0;
    });
    if (!group.IsOk()) return false;
    tree->SelectItem(group);
    return tree->GetSelection() == group;
  }
};

TEST_F(NodeCommandsTest, ReceiveVerifySendOnAGroupAndVerifyFailureShowsTheError) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  ASSERT_TRUE(SelectGroup());

  Command(idToolRebre);
  EXPECT_EQ(ui_->Count("Inform"), 0) << (ui_->Last("Inform") ? ui_->Last("Inform")->text : wxString());
  Command(idToolVerificar);
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, Text("MSG_DLG_VERIFIED"));
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_INFO"));

  // The device's memory changes behind the installation's back: verify reports it.
  device_.SetRam(0, sim::Bytes(0x10000, 0x5A));
  device_.SetFlash(0, sim::Bytes(0x100000, 0x5A));
  Command(idToolVerificar);
  box = ui_->Last("Inform");
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
  EXPECT_EQ(box->text, wxString::From8BitData(session_->GetLastError().c_str()));

  const int informs = ui_->Count("Inform");
  Command(idToolEnviar);
  EXPECT_EQ(ui_->Count("Inform"), informs) << ui_->Last("Inform")->text;
  EXPECT_TRUE(frame_->IsOnline());
}

TEST_F(NodeCommandsTest, ApplyWaitsTwelveSecondsShowingTenAndARefusedApplyShowsTheError) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  ASSERT_TRUE(SelectGroup());

  const int64_t slept = ui_->sleptMs;
  const size_t from = ui_->calls.size();
  Command(idToolAplicar);
  EXPECT_EQ(ui_->Count("Inform"), 0);
  // The wait's own dialog: the last one begun, ten steps, no cancel button (nothing shortens
  // the wait).
  const ScriptedUi::Call* begin = ui_->Last("ProgressBegin");
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->title, Text("MSG_DLG_TIT_APPLY"));
  EXPECT_EQ(begin->value, 10);
  EXPECT_FALSE(begin->cancellable);
  EXPECT_GE(ui_->sleptMs - slept, 12000);
  EXPECT_FALSE(ui_->ProgressActive());
  int beginIndex = -1;
  for (size_t i = from; i < ui_->calls.size(); ++i)
    if (&ui_->calls[i] == begin) beginIndex = static_cast<int>(i);
  ASSERT_GE(beginIndex, 0);
  // One step a second: the tenth fills the bar, and the dialog is ended after the last one.
  std::vector<int> steps;
  bool endedAfterTheSteps = false;
  for (size_t i = static_cast<size_t>(beginIndex); i < ui_->calls.size(); ++i) {
    if (ui_->calls[i].what == "ProgressUpdate") {
      steps.push_back(ui_->calls[i].value);
      endedAfterTheSteps = false;
    }
    if (ui_->calls[i].what == "ProgressEnd") endedAfterTheSteps = true;
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "the bar ends full, never beyond";
  EXPECT_TRUE(endedAfterTheSteps);

  // Refused by the device: the error box and no wait.
  device_.NakNext(3);
  const int64_t slept2 = ui_->sleptMs;
  Command(idToolAplicar);
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
  EXPECT_LT(ui_->sleptMs - slept2, 12000);
  EXPECT_NE(ui_->Last("ProgressBegin")->value, 10);
}

// A command whose failure ended the session takes the window offline at once, and the user is
// told why once: by the command's error box, not a second time at the next hello tick. After an
// error budget that ran out the link stays open for the next connect; a link the device closed
// is closed.
TEST_F(NodeCommandsTest, AReceiveThatEndsTheSessionTakesTheWindowOfflineAtOnceAndSaysWhyOnce) {
  sim::SimFaults faults(device_);
  ASSERT_NE(Start(), nullptr);
  struct Case {
    const char* name;
    std::function<void()> breakSession;
    bool linkStaysOpen;
  };
  const Case cases[] = {
      {"TheErrorBudgetRanOut",
       [&] {
         session_->engine->errorPoints = 6;  // two failed exchanges before this one
         device_.NakNext(3);
       },
       true},
      {"TheDeviceClosedTheLink", [&] { faults.CloseAfter(0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
    ASSERT_TRUE(SelectGroup());
    ASSERT_TRUE(frame_->GetHelloTimer()->IsRunning());
    c.breakSession();
    const int informs = ui_->Count("Inform");
    Command(idToolRebre);

    ASSERT_EQ(ui_->Count("Inform"), informs + 1);
    const ScriptedUi::Call* box = ui_->Last("Inform");
    EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
    EXPECT_FALSE(session_->GetLastError().empty());
    EXPECT_EQ(box->text, wxString::From8BitData(session_->GetLastError().c_str()));
    EXPECT_FALSE(frame_->IsOnline());
    EXPECT_FALSE(session_->IsOnline());
    EXPECT_EQ(session_->link.IsConnected(), c.linkStaysOpen);
    EXPECT_TRUE(frame_->GetTitle().Contains(Text("MSG_DLG_CON_DISCONNECTED"))) << frame_->GetTitle();
    EXPECT_TRUE(frame_->GetToolBar()->GetToolEnabled(idToolConnectar));
    EXPECT_FALSE(frame_->GetToolBar()->GetToolEnabled(idToolRebre));
    EXPECT_FALSE(frame_->GetHelloTimer()->IsRunning());

    wxTimerEvent tick(*frame_->GetHelloTimer());
    frame_->ProcessWindowEvent(tick);
    EXPECT_EQ(ui_->Count("Inform"), informs + 1) << "the reason told a second time: " << ui_->Last("Inform")->text;
    EXPECT_FALSE(frame_->IsOnline());
  }
}

TEST_F(NodeCommandsTest, ResetAsksFirstAndANodeWithoutValuesShowsTheError) {
  ASSERT_NE(Start(), nullptr);
  // The installation data node is selected after opening: it has no values to reset.
  ui_->QueueAnswer(UiServices::ANSWER_NO);
  Command(idToolReset);
  const ScriptedUi::Call* ask = ui_->Last("Ask");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->text, Text("MSG_DLG_ASK_RESETVAL"));
  EXPECT_EQ(ask->title, Text("MSG_DLG_TIT_RESET"));
  EXPECT_EQ(ui_->Count("Inform"), 0);

  ui_->QueueAnswer(UiServices::ANSWER_YES);
  Command(idToolReset);
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
  EXPECT_EQ(box->text, Text("MSG_ERROR_OPTION"));

  // On a group: no box.
  ASSERT_TRUE(SelectGroup());
  const int informs = ui_->Count("Inform");
  ui_->QueueAnswer(UiServices::ANSWER_YES);
  Command(idToolReset);
  EXPECT_EQ(ui_->Count("Inform"), informs);
}

}  // namespace
