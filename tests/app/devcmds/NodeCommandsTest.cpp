// Receive, send, verify, apply and reset of the selected tree node through the toolbar.
#include <gtest/gtest.h>

#include <wx/treectrl.h>

#include <functional>

#include "DevCmdsFixture.h"
#include "app/TreeView.h"
#include "session/TreeCtrl.h"
#include "model/Group.h"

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
  // The wait's own dialog: the last one begun, ten steps.
  const ScriptedUi::Call* begin = ui_->Last("ProgressBegin");
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->title, Text("MSG_DLG_TIT_APPLY"));
  EXPECT_EQ(begin->value, 10);
  EXPECT_GE(ui_->sleptMs - slept, 12000);
  EXPECT_FALSE(ui_->ProgressActive());
  int beginIndex = -1;
  for (size_t i = from; i < ui_->calls.size(); ++i)
    if (&ui_->calls[i] == begin) beginIndex = static_cast<int>(i);
  ASSERT_GE(beginIndex, 0);
  int lastValue = 0;
  for (size_t i = static_cast<size_t>(beginIndex); i < ui_->calls.size(); ++i)
    if (ui_->calls[i].what == "ProgressUpdate") lastValue = ui_->calls[i].value;
  EXPECT_LE(lastValue, 10) << "no value beyond the maximum";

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
