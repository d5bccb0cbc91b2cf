// The main window's Login command runs the login dialog against the window's settings store.
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

#include "app/LoginDlg.h"
#include "app/MainFrame.h"
#include "app/MainIds.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/SiteSettings.h"
#include "app/dialogs/DialogExpect.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

// The login dialog, filled in and confirmed as the user would (or closed without an attempt).
class ExpectLogin : public wxExpectModalBase<LoginDlg, ExpectLogin> {
 public:
  ExpectLogin(const wxString& user, const wxString& pass, bool attempt = true)
      : user_(user), pass_(pass), attempt_(attempt) {}

 protected:
  // Stands in for the modal loop, and the returned code becomes the ShowModal result. Calling
  // Log() directly means any box it raises appears while this dialog's expectation is still
  // running. The code is wxID_CANCEL with or without an attempt, so the levels the test reads come
  // from what Log() did.
  int OnInvoked(LoginDlg* dlg) const override {
    if (attempt_) {
      dlg->GetUserBox()->SetValue(user_);
      dlg->GetPassField()->ChangeValue(pass_);
      dlg->Log();
    }
    return wxID_CANCEL;
  }

 private:
  wxString user_, pass_;
  bool attempt_;
};

class MainWindowLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSiteSettings(SiteSettings::Defaults());
    frame_ = new MyFrame(nullptr, "Pelmora", &lang_, nullptr);
    auto config = std::make_unique<CConfig>();
    config->SetFolder(wxString::FromUTF8(dir_.path()));
    config->login = "false";
    // The raw pointer has to be taken before the move, which leaves the local unique_ptr empty.
    config_ = config.get();
    frame_->SetConfig(std::move(config));
    frame_->Show();
    guitest::Pump(20);
  }
  void TearDown() override {
    if (frame_) frame_->Destroy();
    // Destroy() on a top-level window only schedules its deletion, so events are pumped to let it
    // happen before the next test.
    guitest::Pump(20);
  }
  void LoginCommand() {
    wxCommandEvent ev(wxEVT_MENU, idMenuLogin);
    frame_->GetEventHandler()->ProcessEvent(ev);
  }

  TempDir dir_;
  CLanguage lang_;
  // Turns null by itself when the window is deleted, which is what the check in TearDown relies
  // on.
  wxWeakRef<MyFrame> frame_;
  CConfig* config_ = nullptr;
  // Collects the boxes of the whole test without being cleared, so the second box is at index 1.
  std::vector<BoxSeen> boxes_;
};

TEST_F(MainWindowLoginTest, LoginCommandSetsTheLevelTheDialogChecked) {
  // Expectations are met in the order given: the dialog first, then the box its login attempt
  // raises.
  wxTEST_DIALOG(LoginCommand(), ExpectLogin("admin", "admin123"), ExpectBox(&boxes_));
  EXPECT_EQ(frame_->SessionLevel(), 3);
  EXPECT_EQ(frame_->ConfigLevel(), 3);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].message, lang_.GetAppMiss("logged ") + wxS("admin"));
  // The comparison above would also hold if the lookup merely handed back its key, so the key is
  // ruled out separately.
  EXPECT_FALSE(boxes_[0].message.StartsWith(wxS("logged "))) << "a key, not a text";

  // Closed without an attempt: the level stays.
  wxTEST_DIALOG(LoginCommand(), ExpectLogin("", "", false));
  EXPECT_EQ(frame_->SessionLevel(), 3);
  EXPECT_EQ(frame_->ConfigLevel(), 3);

  wxTEST_DIALOG(LoginCommand(), ExpectLogin("admin", "nope"), ExpectBox(&boxes_));
  // A failed attempt does not keep the earlier level: ConfigLevel goes from 3 to -1, unlike the
  // closed dialog above.
  EXPECT_EQ(frame_->ConfigLevel(), -1);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].message, lang_.GetAppMiss("codeError "));
  EXPECT_NE(boxes_[1].message, wxS("codeError ")) << "a key, not a text";
}

}  // namespace
