// The connection the installation-data panel shows is the one the Connect command opens: TCP-IP
// reaches the simulated device over TCP, and CSD (a code the transport does not open) is refused
// with the reason, not taken for another link.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "InstCmdsFixture.h"
#include "app/ConfigDialog.h"
#include "model/Data.h"
#include "model/DevProfile.h"

namespace {

// The connection-settings dialog, left with its exit button.
class ExpectSettingsLeft : public wxExpectModalBase<ConfigDialog, ExpectSettingsLeft> {
 protected:
  int OnInvoked(ConfigDialog*) const override { return -1; }
};

void Choose(wxChoice* c, const wxString& item) {
  c->SetSelection(c->FindString(item, true));
  wxCommandEvent ev(wxEVT_CHOICE, c->GetId());
  ev.SetEventObject(c);
  ev.SetInt(c->GetSelection());
  ev.SetString(item);
  c->GetEventHandler()->ProcessEvent(ev);
}

TEST_F(InstCmdsTest, ConnectOpensTheLinkTheDataPanelShows) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Site"));
  ASSERT_TRUE(SaveAs(dir_.file("site.qvi")));
  Command(idToolClose);
  Command(idMenuUltims[0]);
  ASSERT_NE(DataPanel(), nullptr);
  ASSERT_EQ(session_->profile.GetDataObj()->getconType(), 0);

  // Typed and chosen in the panel, not applied yet: Connect takes them.
  Choose(DataPanel()->GetConnectionChoice(), "TCP-IP");
  DataPanel()->GetHost()->SetValue("127.0.0.1");
  DataPanel()->GetPort()->SetValue(wxString::Format("%d", port_));
  ui_->QueueAnswer(UiServices::ANSWER_YES);  // the connected device's identity
  Command(idToolConnectar);
  ASSERT_TRUE(frame_->IsOnline()) << session_->GetLastError();
  EXPECT_EQ(session_->profile.GetDataObj()->getconType(), 2);
  Command(idToolDisconnect);
  ASSERT_FALSE(frame_->IsOnline());

  // CSD: the settings are asked for first; left without a choice, the refusal names the type.
  Choose(DataPanel()->GetConnectionChoice(), "CSD");
  wxTEST_DIALOG(Command(idToolConnectar), ExpectSettingsLeft());
  EXPECT_FALSE(frame_->IsOnline());
  EXPECT_EQ(session_->profile.GetDataObj()->getconType(), 4);
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, Text("MSG_ERROR_CON_TYPE"));
}

}  // namespace
