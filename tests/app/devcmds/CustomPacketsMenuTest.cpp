// The Custom packets menu entry: it opens the custom packet dialog on the working folder's
// "tramas.sav", modal and without a parent, and what the dialog sends reaches the device through
// the window's session.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <chrono>
#include <thread>

#include "DevCmdsFixture.h"
#include "app/DManageFrame.h"

namespace {

// The dialog as the test meets it: what it shows, then a frame typed and sent, then Close.
class UseDialog : public wxExpectModalBase<DManageFrame, UseDialog> {
 public:
  UseDialog(const wxString& frame, bool* checked) : frame_(frame), checked_(checked) {}

 protected:
  int OnInvoked(DManageFrame* dlg) const override {
    EXPECT_EQ(dlg->GetTitle(), "Custom Packets");
    EXPECT_EQ(dlg->GetParent(), nullptr);
    EXPECT_EQ(dlg->GetEntries(), custompackets::Load(custompackets::kFileName));
    EXPECT_FALSE(dlg->GetEntries().empty()) << "the shipped custom packets";
    dlg->GetFrameField()->SetValue(frame_);
    wxCommandEvent click(wxEVT_BUTTON, dlg->GetSendButton()->GetId());
    click.SetEventObject(dlg->GetSendButton());
    dlg->GetSendButton()->GetEventHandler()->ProcessEvent(click);
    *checked_ = true;
    return wxID_CANCEL;
  }

 private:
  wxString frame_;
  bool* checked_;
};

TEST_F(DevCmdsTest, CustomPacketsOpensTheDialogWhoseSendReachesTheDevice) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  session_->privLevel = 2;  // the menu entry and custom frames are for levels above the installer's
  const size_t before = device_.Received().size();
  bool checked = false;
  wxTEST_DIALOG(Command(idMenuMngPacket), UseDialog(wxS("62001B"), &checked));
  EXPECT_TRUE(checked);
  for (int i = 0; i < 300 && device_.Received().size() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(device_.Received().size(), before + 1);
  EXPECT_EQ(device_.Received().back().head.flags, 0x62);
  EXPECT_EQ(commands_.Orders().back(), (sim::Bytes{0x00, 0x1B}));
  EXPECT_EQ(ui_->Count("Inform"), 0);
}

}  // namespace
