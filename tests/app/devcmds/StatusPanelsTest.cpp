// The Status and Events nodes of the main window on the demo model against the simulated device:
// Receive fills the status panel and the event log, a tree click and Quit during a slow arm
// leave the panel (and the window) alive, and pictures of both panels.
#include <gtest/gtest.h>

#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <ctime>

#include "DevCmdsFixture.h"
#include "app/AppTestHelpers.h"
#include "app/TreeView.h"
#include "app/WorkPanel.h"
#include "model/Event.h"
#include "panels/EstatPanel.h"
#include "panels/EventsPanel.h"
#include "platform/gui/SpeedButton.h"
#include "session/TreeCtrl.h"
#include "tools/simdevice/SimStatus.h"

namespace {

class StatusPanelsTest : public DevCmdsTest {
 protected:
  void SetUp() override {
    DevCmdsTest::SetUp();
    // The flash of the demo identity (size code 22): the whole event ring lies inside it.
    device_.SetFlash(0, sim::Bytes(0x400000, 0xFF));
  }
  // Selects the first node of this kind; false when there is none or the selection was refused.
  bool SelectKind(int kind) {
    wxTreeCtrl* tree = frame_->GetTree();
    wxTreeItemId node = FindNode(tree, [&](const wxTreeItemId& item) {
      return session_->treeReg.GetTypeCon(CTreeView::Wrap(item)) == kind;
    });
    if (!node.IsOk()) return false;
    tree->SelectItem(node);
    return tree->GetSelection() == node;
  }
  EstatPanel* StatusPanel() const {
    return dynamic_cast<EstatPanel*>(frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_STATUS));
  }
  EventsPanel* EventPanel() const {
    return dynamic_cast<EventsPanel*>(frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_EVENTS));
  }
  static void Click(wxSpeedButton* button) {
    wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
  }

  sim::SimStatus status_{device_, commands_, sim::DemoLayout()};
};

TEST_F(StatusPanelsTest, ReceiveShowsTheDevicesStatusAndEventLog) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  sim::FillDemoStatus(status_, commands_, 480, now);
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();

  ASSERT_TRUE(SelectKind(NK_STATUS));
  EstatPanel* status = StatusPanel();
  ASSERT_NE(status, nullptr);
  Command(idToolRebre);
  EXPECT_EQ(ui_->Count("Inform"), 0) << (ui_->Last("Inform") ? ui_->Last("Inform")->text : wxString());
  wxListCtrl* areas = status->GetList(EstatPanel::Areas);
  ASSERT_EQ(areas->GetItemCount(), 4);
  EXPECT_EQ(status->GetList(EstatPanel::Zones)->GetItemCount(), 16);
  EXPECT_EQ(status->GetList(EstatPanel::Outputs)->GetItemCount(), 4);
  std::vector<wxString> system;
  for (long i = 0; i < status->GetList(EstatPanel::System)->GetItemCount(); ++i)
    system.push_back(status->GetList(EstatPanel::System)->GetItemText(i));
  EXPECT_EQ(system, (std::vector<wxString>{"Alarm memory", "AC Fail", "78%", "Celular IP", "wifi", "ETH Linked"}));
  frame_->SetSize(1100, 760);
  guitest::Pump(300);
  SaveMainWindowPicture(frame_, wxS("StatusNode"));

  ASSERT_TRUE(SelectKind(NK_EVENTS));
  EventsPanel* events = EventPanel();
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->GetReport()->GetItemCount(), 0);
  // More than a hundred events wait: the user is asked how many of the newest to read, and
  // takes them all.
  const int pending = status_.WriteIndex();
  EXPECT_GE(pending, 480);
  ui_->QueueText(wxString::Format("%d", pending));
  Command(idToolRebre);
  EXPECT_EQ(ui_->Count("Inform"), 0) << (ui_->Last("Inform") ? ui_->Last("Inform")->text : wxString());
  ASSERT_EQ(ui_->proposals.size(), 1u);
  EXPECT_EQ(ui_->proposals[0], wxString::Format("%d", pending));
  ASSERT_EQ(events->GetReport()->GetItemCount(), pending);
  // Newest first: the demo's own closing of area 4 and the output it switched came last.
  CEventList* list = events->GetList();
  EXPECT_EQ(events->GetReport()->GetItemText(0, 2).ToStdString(),
            list->GetEvent(list->GetNumEvents() - 1)->GetContactID());
  guitest::Pump(300);
  SaveMainWindowPicture(frame_, wxS("EventsNode"));
}

TEST_F(StatusPanelsTest, ATreeClickAndQuitDuringASlowArmLeaveThePanelAlive) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  ASSERT_TRUE(SelectKind(NK_STATUS));
  Command(idToolRebre);
  EstatPanel* panel = StatusPanel();
  ASSERT_NE(panel, nullptr);
  wxListCtrl* areas = panel->GetList(EstatPanel::Areas);
  ASSERT_GT(areas->GetItemCount(), 0);
  areas->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  const wxTreeItemId statusNode = frame_->GetTree()->GetSelection();

  wxWeakRef<EstatPanel> alive(panel);
  wxWeakRef<MyFrame> window(frame_);
  bool tried = false;
  bool stillThere = false;
  wxString told;
  const int informs = ui_->Count("Inform");
  device_.SetDelay(600);  // every answer comes late: the arm waits, and the GUI runs meanwhile
  ui_->onIdle = [&] {
    if (tried || !session_->IsExchangeRunning()) return;
    tried = true;
    // The user clicks another node and then quits while the arm is under way.
    wxTreeCtrl* tree = frame_->GetTree();
    wxTreeItemId other = FindNode(tree, [&](const wxTreeItemId& item) {
      return session_->treeReg.GetTypeCon(CTreeView::Wrap(item)) == NK_DATA;
    });
    if (other.IsOk()) tree->SelectItem(other);
    frame_->Close(false);
    stillThere = alive && window;
    if (window) told = frame_->GetStatusBar()->GetStatusText();
  };
  Click(panel->GetButton(EstatPanel::Arm));
  ui_->onIdle = nullptr;
  device_.SetDelay(0);

  ASSERT_TRUE(tried);
  EXPECT_TRUE(stillThere);
  ASSERT_TRUE(window);
  ASSERT_TRUE(alive);
  // Both were refused: the window stays, online, on the status node; the status line told the
  // user why while the arm ran (no box), and the reason went with the arm.
  EXPECT_FALSE(frame_->IsBeingDeleted());
  EXPECT_TRUE(frame_->IsShown());
  EXPECT_TRUE(frame_->IsOnline());
  EXPECT_TRUE(session_->IsOnline());
  EXPECT_EQ(frame_->GetTree()->GetSelection(), statusNode);
  EXPECT_EQ(StatusPanel(), panel);
  EXPECT_EQ(told, Text("MSG_ERROR_AUT_PROCES"));
  EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(), "");
  EXPECT_EQ(ui_->Count("Inform"), informs);
  EXPECT_EQ(commands_.Area(0), 0x03);
  EXPECT_FALSE(session_->IsExchangeRunning());
  // The arm was sent once; the panel drew its result.
  int arms = 0;
  for (const sim::Bytes& p : commands_.Commands()) arms += !p.empty() && p[0] == 0x04;
  EXPECT_EQ(arms, 1);
  // Afterwards the tree works again.
  ASSERT_TRUE(SelectKind(NK_EVENTS));
  EXPECT_NE(EventPanel(), nullptr);
  EXPECT_FALSE(alive);
}

}  // namespace
