// The Verify node of the main window at the production level: selecting it builds the
// verification panel with its three prompts, a Check runs against the connected device, and while
// it runs a tree click, Login and Quit leave the panel and its run alone.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/weakref.h>

#include "DevCmdsFixture.h"
#include "app/WorkPanel.h"
#include "model/Model.h"
#include "model/ProfileKey.h"
#include "panels/PanelVerify.h"
#include "session/DeviceOps.h"

namespace {

constexpr uint32_t kBoardVersion = 0x0006;  // key "CDD" of the demo model, checked 1..9

class VerifyNode : public DevCmdsTest {
 protected:
  // The production level's tree, with the Verify node selected and its panel built.
  CPanelVerify* ShowVerify() {
    session_->privLevel = 10;
    session_->FillTreeView();
    const wxTreeItemId node =
        FindNode(frame_->GetTree(), [this](const wxTreeItemId& i) { return frame_->GetTree()->GetItemText(i) == "Verify"; });
    EXPECT_TRUE(node.IsOk());
    if (!node.IsOk()) return nullptr;
    ui_->QueueText("LOT-9");
    ui_->QueueText("13.80");
    ui_->QueueText("4");
    frame_->GetTree()->SelectItem(node);
    guitest::Pump(50);
    return dynamic_cast<CPanelVerify*>(frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_VERIFY));
  }
  wxTreeItemId Other() {
    return FindNode(frame_->GetTree(), [this](const wxTreeItemId& i) {
      return frame_->GetTree()->GetItemParent(i).IsOk() && frame_->GetTree()->GetItemText(i) != "Verify" &&
             !frame_->GetTree()->ItemHasChildren(i);
    });
  }
};

TEST_F(VerifyNode, ACheckRunsAgainstTheDeviceAndTheTreeWaitsForIt) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  wxWeakRef<CPanelVerify> panel(ShowVerify());
  ASSERT_TRUE(panel);
  EXPECT_EQ(ui_->Count("PromptText"), 3);
  const wxTreeItemId shown = frame_->GetTree()->GetSelection();
  const wxTreeItemId other = Other();
  ASSERT_TRUE(other.IsOk());

  // The board's readings as the model's defaults give them: every check passes.
  CModel* model = session_->profile.GetControlPanel();
  int verified = 0;
  for (int i = 0; i < model->GetNumpKeys(); ++i) {
    CProfileKey* key = model->GetpKey(i);
    if (key->GetVerify() == CProfileKey::VerifyNone) continue;
    ++verified;
    const unsigned char* bytes = key->GetVal();
    ASSERT_TRUE(device_.WriteRam(devops::HexAddress(key->GetAddress()),
                                 sim::Bytes(bytes, bytes + key->GetValLength())));
  }

  bool tried = false;
  ui_->onIdle = [&]() {
    if (tried || !session_->IsExchangeRunning()) return;
    tried = true;
    frame_->GetTree()->SelectItem(other);
    Command(idMenuLogin);
  };
  wxCommandEvent click(wxEVT_BUTTON, panel->GetCheckButton()->GetId());
  click.SetEventObject(panel->GetCheckButton());
  panel->GetCheckButton()->GetEventHandler()->ProcessEvent(click);
  ui_->onIdle = nullptr;

  ASSERT_TRUE(tried);
  ASSERT_TRUE(panel) << "the panel went under its own run";
  EXPECT_EQ(frame_->GetTree()->GetSelection(), shown);
  // The board version was written and read back within its limits: a check that passed says
  // nothing.
  EXPECT_EQ(device_.ReadRam(kBoardVersion, 1), sim::Bytes{4});
  wxListCtrl* list = panel->GetList();
  ASSERT_EQ(list->GetItemCount(), verified);
  long version = -1;
  for (long r = 0; r < list->GetItemCount(); ++r) {
    EXPECT_TRUE(list->GetItemText(r, CPanelVerify::COL_RESULT) == "OK" ||
                list->GetItemText(r, CPanelVerify::COL_RESULT) == "INFO")
        << list->GetItemText(r, CPanelVerify::COL_PARAM);
    if (list->GetItemText(r, CPanelVerify::COL_PARAM) == "Board version") version = r;
  }
  ASSERT_GE(version, 0);
  EXPECT_EQ(list->GetItemText(version, CPanelVerify::COL_VAL), "004");
  EXPECT_EQ(session_->verifyLotCode, "LOT-9");
  guitest::Pump(100);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, "main-window-verify").empty());

  // Once the run ended the tree takes clicks again, and the panel goes with the selection.
  frame_->GetTree()->SelectItem(other);
  guitest::Pump(20);
  EXPECT_FALSE(panel);
}

}  // namespace
