// The login dialog against a real configuration store in a temporary folder: prefilled fields,
// accepted and refused local logins, "Remember me" and the file it writes, the Enter key in each
// field (real key presses), and a cloud account checked by a local TLS server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <wx/button.h>
#include <wx/progdlg.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/LoginDlg.h"
#include "app/WxUiServices.h"
#include "core/BackgroundWork.h"
#include "core/Cipher.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/SiteSettings.h"
#include "app/dialogs/DialogExpect.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

class LoginDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SiteSettings s = SiteSettings::Defaults();
    s.appAesKey = "0123456789ABCDEF";  // fixed test keys
    s.legacyAppAesKey = "TestLegacyKey16!";
    SetSiteSettings(s);
    ASSERT_TRUE(lang_.Load(wxS("lang.xml")));  // the run-time copy next to the test
    config_ = std::make_unique<CConfig>();
    config_->SetFolder(dir_.path());
    config_->SetLanguage(&lang_);
    main_ = new wxFrame(nullptr, wxID_ANY, wxS("main"), wxPoint(0, 0), wxSize(200, 100));
    main_->Show();
  }
  void TearDown() override {
    if (dlg_) dlg_->Destroy();
    main_->Destroy();
    guitest::Pump(20);
  }

  LoginDlg* Open() {
    dlg_ = new LoginDlg(main_, &lang_);
    dlg_->SetConfig(config_.get());
    return dlg_;
  }

  // Runs the login as the OK button does on the shown dialog, answering the result boxes.
  void LogIn(int boxes = 1) {
    dlg_->Show();
    guitest::Pump();
    if (boxes == 1) {
      wxTEST_DIALOG(dlg_->Log(), ExpectBox(&boxes_));
    } else {
      wxTEST_DIALOG(dlg_->Log(), ExpectBox(&boxes_), ExpectBox(&boxes_));
    }
  }

  std::string ConfigFile() const { return dir_.file("config.xml"); }

  TempDir dir_;
  CLanguage lang_;
  std::unique_ptr<CConfig> config_;
  wxFrame* main_ = nullptr;
  LoginDlg* dlg_ = nullptr;
  std::vector<BoxSeen> boxes_;
};

TEST_F(LoginDlgTest, BuildsTheFormAndFillsItFromTheStore) {
  config_->SetRememberUser(wxString());
  config_->SetRememberPass(wxString());
  config_->SetParamTcpIp(wxS("ipclouddest"), wxS("cloud.example.net"));
  config_->SetSessionServer(wxS("other.example.net"));
  Open();
  EXPECT_EQ(dlg_->GetTitle(), wxS("Orsel Login"));
  EXPECT_EQ(dlg_->GetParent(), main_);
  EXPECT_TRUE(dlg_->HasFlag(wxSTAY_ON_TOP));
  EXPECT_TRUE(dlg_->HasFlag(wxCLOSE_BOX));
  EXPECT_EQ(dlg_->GetClientSize(), wxSize(450, 250));
  EXPECT_EQ(dlg_->GetUserLabel()->GetLabel(), wxS("email/user"));  // the texts of lang.xml
  EXPECT_EQ(dlg_->GetPassLabel()->GetLabel(), wxS("Password"));
  EXPECT_EQ(dlg_->GetServerLabel()->GetLabel(), wxS("Server"));
  ASSERT_EQ(dlg_->GetUserBox()->GetCount(), 2u);
  EXPECT_EQ(dlg_->GetUserBox()->GetString(0), wxS("instal"));
  EXPECT_EQ(dlg_->GetUserBox()->GetString(1), wxS("master"));
  // Nothing remembered: "instal", no password, the configured cloud host (masked).
  EXPECT_EQ(dlg_->GetUserBox()->GetValue(), wxS("instal"));
  EXPECT_EQ(dlg_->GetPassField()->GetValue(), wxString());
  EXPECT_EQ(dlg_->GetServerField()->GetValue(), wxS("cloud.example.net"));
  EXPECT_TRUE(dlg_->GetPassField()->HasFlag(wxTE_PASSWORD));
  EXPECT_TRUE(dlg_->GetServerField()->HasFlag(wxTE_PASSWORD));
  EXPECT_FALSE(dlg_->GetRememberBox()->IsChecked());
  EXPECT_EQ(dlg_->GetRememberBox()->GetLabel(), wxS("Remember me"));
  // Opening the dialog alone makes the configured host the session's cloud server.
  EXPECT_EQ(config_->GetSessionServer(), wxS("cloud.example.net"));
  EXPECT_EQ(dlg_->GetDefaultItem(), dlg_->GetOkButton());
  EXPECT_TRUE(dlg_->GetOkButton()->GetBitmapLabel().IsOk());
  EXPECT_FALSE(TempDir::Exists(ConfigFile()));  // opening writes nothing
}

TEST_F(LoginDlgTest, RememberedUserIsPrefilledAndLogsIn) {
  config_->SetRememberUser(wxS("master"));
  config_->SetRememberPass(wxS("master1"));  // the default password of "master"
  Open();
  EXPECT_EQ(dlg_->GetUserBox()->GetValue(), wxS("master"));
  EXPECT_EQ(dlg_->GetPassField()->GetValue(), wxS("master1"));
  LogIn();
  EXPECT_EQ(config_->privLevel, 2);
  EXPECT_FALSE(config_->cloudLogin);
  ASSERT_EQ(boxes_.size(), 1u);
  // The key with its trailing blank shows its text, followed by the name.
  EXPECT_EQ(boxes_[0].message, lang_.GetAppMiss("logged ") + wxS("master"));
  EXPECT_FALSE(boxes_[0].message.StartsWith(wxS("logged "))) << "a key, not a text";
  EXPECT_EQ(boxes_[0].caption, wxS("Message"));
  EXPECT_EQ(boxes_[0].parent, dlg_);
  EXPECT_FALSE(dlg_->IsShown());
  EXPECT_FALSE(TempDir::Exists(ConfigFile()));  // not remembered: nothing written
}

TEST_F(LoginDlgTest, RefusedLoginLeavesTheSettingsFileAsItWas) {
  config_->SetRememberUser(wxS("admin"));
  config_->SetRememberPass(wxS("admin123"));
  config_->SetParamTcpIp(wxS("ipclouddest"), wxS("cloud.example.net"));
  ASSERT_TRUE(config_->Save());
  const std::string before = TempDir::Read(ConfigFile());
  ASSERT_FALSE(before.empty());
  Open();
  dlg_->GetPassField()->ChangeValue(wxS("wrong"));
  dlg_->GetServerField()->ChangeValue(wxString());
  dlg_->GetRememberBox()->SetValue(true);
  LogIn();
  EXPECT_EQ(config_->privLevel, -1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].message, lang_.GetAppMiss("codeError "));
  EXPECT_NE(boxes_[0].message, wxS("codeError ")) << "a key, not a text";
  EXPECT_EQ(boxes_[0].caption, wxS("Message"));
  EXPECT_EQ(boxes_[0].parent, dlg_);
  EXPECT_EQ(TempDir::Read(ConfigFile()), before);
  // Nothing of the attempt was kept in the store either.
  EXPECT_EQ(config_->GetParamEng(wxS("defpass")), wxS("admin123"));
  EXPECT_EQ(config_->GetParamTcpIp(wxS("ipclouddest")), wxS("cloud.example.net"));
  EXPECT_FALSE(dlg_->IsShown());
}

TEST_F(LoginDlgTest, RememberMeKeepsThePasswordEncipheredInAnOwnerOnlyFileAndNeverLogsIt) {
  config_->SetParamTcpIp(wxS("ipclouddest"), wxS("cloud.example.net"));
  Open();
  dlg_->GetUserBox()->SetValue(wxS("admin"));
  dlg_->GetPassField()->ChangeValue(wxS("admin123"));
  dlg_->GetServerField()->ChangeValue(wxString());  // an empty server is remembered as such
  dlg_->GetRememberBox()->SetValue(true);
  {
    LogCapture log;
    wxLog::SetVerbose(true);
    LogIn();
    wxLog::SetVerbose(false);
    EXPECT_EQ(log.Text().find("admin123"), std::string::npos) << log.Text();
  }
  EXPECT_EQ(config_->privLevel, 3);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].message, lang_.GetAppMiss("logged ") + wxS("admin"));
  EXPECT_FALSE(boxes_[0].message.StartsWith(wxS("logged "))) << "a key, not a text";
  for (const BoxSeen& b : boxes_) EXPECT_EQ(b.message.Find(wxS("admin123")), wxNOT_FOUND);

  const std::string file = TempDir::Read(ConfigFile());
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.find("admin123"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(ConfigFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  CConfig again;
  again.SetFolder(dir_.path());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.GetParamEng(wxS("defuser")), wxS("admin"));
  EXPECT_EQ(again.GetParamEng(wxS("defpass")), wxS("admin123"));
  EXPECT_EQ(config_->GetParamTcpIp(wxS("ipclouddest")), wxString());
  // (The store reads an empty cloud host back as the local one.)
  EXPECT_EQ(again.GetParamTcpIp(wxS("ipclouddest")), wxS("127.0.0.1"));
}

TEST_F(LoginDlgTest, ASettingsFileThatCannotBeWrittenIsReported) {
  config_->SetFolder(dir_.file("missing-folder"));
  Open();
  dlg_->GetUserBox()->SetValue(wxS("master"));
  dlg_->GetPassField()->ChangeValue(wxS("master1"));
  dlg_->GetRememberBox()->SetValue(true);
  LogIn(2);
  EXPECT_EQ(config_->privLevel, 2);  // the login itself stands
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].caption, wxS("Error"));
  EXPECT_NE(boxes_[0].message.Find(wxS("config.xml")), wxNOT_FOUND);
  EXPECT_EQ(boxes_[0].parent, dlg_);
  EXPECT_EQ(boxes_[1].message, lang_.GetAppMiss("logged ") + wxS("master"));
  EXPECT_FALSE(boxes_[1].message.StartsWith(wxS("logged "))) << "a key, not a text";
}

// Enter pressed for real in each field while the dialog runs modally.
struct EnterCase {
  const char* name;
  int field;  // 0 user box, 1 password field, 2 server field
  bool logsIn;
};

void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class LoginEnter : public LoginDlgTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(LoginEnter, OnlyTheUserBoxAndThePasswordFieldLogIn) {
  const EnterCase& c = GetParam();
  config_->SetRememberUser(wxS("master"));
  config_->SetRememberPass(wxS("master1"));
  Open();
  wxWindow* fields[] = {dlg_->GetUserBox(), dlg_->GetPassField(), dlg_->GetServerField()};
  bool stillOpen = true;
  const int result = guitest::RunModal(*dlg_, [&](wxDialog& d) {
    fields[c.field]->SetFocus();
    guitest::Pump(100);
    // Any box shown during the key press is recorded; without one expected, a box fails.
    if (c.logsIn) {
      wxTEST_DIALOG(
          {
            guitest::PressKey(WXK_RETURN);
            guitest::PumpUntil([&d] { return !d.IsModal(); });
          },
          ExpectBox(&boxes_));
    } else {
      wxTestingModalHook noBoxExpected;  // a box would fail the test
      guitest::PressKey(WXK_RETURN);
      guitest::Pump(400);
    }
    stillOpen = d.IsModal();
    if (stillOpen) d.Close();
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(stillOpen, !c.logsIn);
  EXPECT_EQ(config_->privLevel, c.logsIn ? 2 : -1);
  EXPECT_EQ(boxes_.size(), c.logsIn ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Fields, LoginEnter,
                         ::testing::Values(EnterCase{"UserBox", 0, true}, EnterCase{"PasswordField", 1, true},
                                           EnterCase{"ServerField", 2, false}),
                         [](const ::testing::TestParamInfo<EnterCase>& i) { return std::string(i.param.name); });

TEST_F(LoginDlgTest, CloseBoxLeavesTheLevelUntouched) {
  config_->privLevel = 7;  // whatever the caller set before
  Open();
  EXPECT_EQ(guitest::RunModal(*dlg_, [](wxDialog& d) { d.Close(); }), wxID_CANCEL);
  EXPECT_EQ(config_->privLevel, 7);
  EXPECT_FALSE(TempDir::Exists(ConfigFile()));
}

TEST_F(LoginDlgTest, Screenshot) {
  config_->SetRememberUser(wxS("master"));
  config_->SetRememberPass(wxS("master1"));
  config_->SetParamTcpIp(wxS("ipclouddest"), wxS("cloud.example.net"));
  Open();
  wxString path;
  guitest::RunModal(*dlg_, [&](wxDialog& d) {
    path = guitest::SaveScreenshot(&d, wxS("LoginDlg"));
    d.Close();
  });
  EXPECT_FALSE(path.empty());
}

// ---- cloud accounts against a local TLS server ----

class LoginCloudTest : public LoginDlgTest {
 protected:
  static void SetUpTestSuite() { pki_ = new tlstest::Pki(tlstest::MakePki({"localhost"}, {"127.0.0.1"})); }
  static void TearDownTestSuite() { delete pki_; }

  void SetUp() override {
    LoginDlgTest::SetUp();
    ASSERT_TRUE(CipherTextToFile(pki_->caCertPem, dir_.file("qrb.zpy")));
    server_ = std::make_unique<tlstest::Server>(*pki_);
    std::string error;
    ASSERT_TRUE(server_->Start(0, &error)) << error;
    // The request endpoint listens one below the cloud port.
    config_->SetParamTcpIp(wxS("ipcloudport"), std::to_string(server_->Port() + 1));
  }

  static tlstest::Pki* pki_;
  std::unique_ptr<tlstest::Server> server_;
};

tlstest::Pki* LoginCloudTest::pki_ = nullptr;

TEST_F(LoginCloudTest, CloudUserIsCheckedByTheServerTypedInTheDialog) {
  // The configured host is not the server: only the one typed in the dialog answers.
  config_->SetParamTcpIp(wxS("ipclouddest"), wxS("cloud.invalid"));
  server_->Push(tlstest::Reply::Text("{\"count\":3,\"privlevel\":2}\r\n"));
  Open();
  dlg_->GetUserBox()->SetValue(wxS("tech@example.com"));
  dlg_->GetPassField()->ChangeValue(wxS("cl0ud-pass"));
  dlg_->GetServerField()->ChangeValue(wxS("127.0.0.1"));
  dlg_->GetRememberBox()->SetValue(true);
  LogIn();
  EXPECT_EQ(config_->privLevel, 2);
  EXPECT_TRUE(config_->cloudLogin);
  EXPECT_EQ(config_->GetDeviceCount(), 3);
  EXPECT_EQ(config_->GetSessionServer(), wxS("127.0.0.1"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].message, lang_.GetAppMiss("logged ") + wxS("tech@example.com"));
  EXPECT_FALSE(boxes_[0].message.StartsWith(wxS("logged "))) << "a key, not a text";
  ASSERT_TRUE(server_->WaitHandled(1, 10000));
  ASSERT_EQ(server_->Received().size(), 1u);
  EXPECT_NE(server_->Received()[0].find("\"Login\" : \"tech@example.com\""), std::string::npos);

  // Remembered: the typed server becomes the configured one; the password is not in the clear.
  CConfig again;
  again.SetFolder(dir_.path());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.GetParamTcpIp(wxS("ipclouddest")), wxS("127.0.0.1"));
  EXPECT_EQ(again.GetParamEng(wxS("defuser")), wxS("tech@example.com"));
  EXPECT_EQ(again.GetParamEng(wxS("defpass")), wxS("cl0ud-pass"));
  EXPECT_EQ(TempDir::Read(ConfigFile()).find("cl0ud-pass"), std::string::npos);
}

TEST_F(LoginCloudTest, ACloudAccountWithoutAServerIsToldSoAndNobodyIsAsked) {
  Open();
  dlg_->GetUserBox()->SetValue(wxS("tech@example.com"));
  dlg_->GetPassField()->ChangeValue(wxS("cl0ud-pass"));
  dlg_->GetServerField()->ChangeValue(wxString());
  LogIn();
  EXPECT_EQ(config_->privLevel, -1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].message, lang_.GetAppMiss("MSG_ERROR_CLOUD_NOSERVER"));
  EXPECT_NE(boxes_[0].message, wxS("MSG_ERROR_CLOUD_NOSERVER")) << "a key, not a text";
  EXPECT_EQ(server_->Accepted(), 0);
}

TEST_F(LoginCloudTest, CloudRefusalKeepsTheStoredServer) {
  config_->SetParamTcpIp(wxS("ipclouddest"), wxS("127.0.0.1"));
  ASSERT_TRUE(config_->Save());
  const std::string before = TempDir::Read(ConfigFile());
  server_->Push(tlstest::Reply::Text("{\"count\":0,\"privlevel\":-1}\r\n"));
  Open();
  dlg_->GetUserBox()->SetValue(wxS("tech@example.com"));
  dlg_->GetPassField()->ChangeValue(wxS("bad"));
  dlg_->GetRememberBox()->SetValue(true);
  LogIn();
  EXPECT_EQ(config_->privLevel, -1);
  EXPECT_FALSE(config_->cloudLogin);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].message, lang_.GetAppMiss("codeError "));
  EXPECT_NE(boxes_[0].message, wxS("codeError ")) << "a key, not a text";
  EXPECT_EQ(TempDir::Read(ConfigFile()), before);
}

// The program's own progress dialog during a cloud login: shown over the login dialog (which
// stays on top and would hide it over the main window), updated while the server is asked, and
// its Cancel button refuses the login with the reason; the main window is its parent again after.
class WatchingUi : public WxUiServices {
 public:
  bool ProgressUpdate(int value, const wxString& text) override {
    if (wxProgressDialog* d = ProgressDialog()) {
      parentSeen = d->GetParent();
      shown = shown || d->IsShown();
    }
    ++updates;
    if (onUpdate) onUpdate(*this);
    return WxUiServices::ProgressUpdate(value, text);
  }
  // Presses the progress dialog's Cancel button as a user would.
  void PressCancel() {
    wxWindow* button = ProgressDialog() ? ProgressDialog()->FindWindow(wxID_CANCEL) : nullptr;
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }
  wxWindow* parentSeen = nullptr;
  bool shown = false;
  int updates = 0;
  std::function<void(WatchingUi&)> onUpdate;
};

class LoginCloudProgress : public LoginCloudTest {
 protected:
  void SetUp() override {
    LoginCloudTest::SetUp();
    ui_.SetParent(main_);
    SetUiServices(&ui_);
    config_->SetParamTcpIp(wxS("ipclouddest"), wxS("127.0.0.1"));
  }
  void TearDown() override {
    SetUiServices(nullptr);
    LoginCloudTest::TearDown();
  }
  WatchingUi ui_;
};

TEST_F(LoginCloudProgress, ShowsOverTheLoginDialogWhileTheServerIsAsked) {
  auto gate = std::make_shared<tlstest::Gate>();
  // The server answers once the window has been updated three times during the wait.
  server_->Push(tlstest::Reply::AfterGate(gate, "{\"count\":3,\"privlevel\":2}\r\n"));
  ui_.onUpdate = [gate](WatchingUi& ui) {
    if (ui.updates == 3) gate->Open();
  };
  Open();
  dlg_->GetUserBox()->SetValue(wxS("tech@example.com"));
  dlg_->GetPassField()->ChangeValue(wxS("cl0ud-pass"));
  LogIn();
  EXPECT_EQ(config_->privLevel, 2);
  EXPECT_GE(ui_.updates, 3);
  EXPECT_TRUE(ui_.shown);
  EXPECT_EQ(ui_.parentSeen, dlg_);
  EXPECT_EQ(ui_.GetParentWindow(), main_);
  EXPECT_FALSE(ui_.ProgressActive());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].message, lang_.GetAppMiss("logged ") + wxS("tech@example.com"));
}

TEST_F(LoginCloudProgress, CancelRefusesTheLoginWithTheReason) {
  server_->Push(tlstest::Reply::Silent());
  bool pressed = false;
  // Pressed once the server holds the request.
  ui_.onUpdate = [this, &pressed](WatchingUi& ui) {
    if (pressed || server_->Handshakes() == 0) return;
    pressed = true;
    ui.PressCancel();
  };
  Open();
  dlg_->GetUserBox()->SetValue(wxS("tech@example.com"));
  dlg_->GetPassField()->ChangeValue(wxS("cl0ud-pass"));
  LogIn();
  EXPECT_TRUE(pressed);
  EXPECT_EQ(config_->privLevel, -1);
  EXPECT_FALSE(config_->cloudLogin);
  EXPECT_FALSE(ui_.ProgressActive());
  EXPECT_EQ(ui_.GetParentWindow(), main_);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].message, lang_.GetAppMiss("MSG_ERROR_USER_ABORT"));
  EXPECT_NE(boxes_[0].message, wxS("MSG_ERROR_USER_ABORT")) << "a key, not a text";
  // The abandoned exchange ends once the server lets it go.
  server_.reset();
  for (int i = 0; i < 1000 && background::Running() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(background::Running(), 0);
}

}  // namespace
