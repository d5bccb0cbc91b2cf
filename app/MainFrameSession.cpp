// What the main window reads of and asks from the session: the configuration store and, once
// set, the session controller. The window runs without a controller as well (before one is set,
// and in the tests of the window alone): it then shows an empty session at level 1.
#include "app/MainFrame.h"

#include <wx/menu.h>

#include "app/LogPane.h"
#include "app/MainIds.h"
#include "app/WorkPanel.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/UiServices.h"

void MyFrame::SetConfig(std::unique_ptr<CConfig> config) {
  ownConfig_ = std::move(config);
  ApplyBranding();
  if (GetMenuBar() && GetMenuBar()->GetMenuCount() > 0) FillRecentFiles(GetMenuBar()->GetMenu(0), RecentFiles());
}

CConfig* MyFrame::GetConfig() const { return ownConfig_.get(); }

int MyFrame::ConfigLevel() const {
  CConfig* cfg = GetConfig();
  return cfg ? cfg->privLevel : configLevel_;
}

void MyFrame::SetConfigLevel(int level, bool cloud) {
  configLevel_ = level;
  if (CConfig* cfg = GetConfig()) {
    cfg->privLevel = level;
    cfg->cloudLogin = level >= 0 && cloud;
  }
}

int MyFrame::SessionLevel() const { return sessionLevel_; }

void MyFrame::SetSessionLevel(int level, bool cloud, bool atStart) {
  sessionLevel_ = level;
  if (atStart || level >= 0) fromLogin_ = cloud;
}

bool MyFrame::LoginWanted() const {
  if (CConfig* cfg = GetConfig()) return cfg->login == "true";
  return HasLoginFunction();
}

LoginOutcome MyFrame::PromptLogin() {
  LoginOutcome outcome;
  CConfig* cfg = GetConfig();
  if (!cfg) return outcome;
  outcome.level = cfg->privLevel;  // a prompt closed without an attempt leaves the level as it was
  outcome.cloud = cfg->cloudLogin;
  wxString user = cfg->GetParamEng("defuser");
  if (!Ui().PromptText("User", "Login", user)) return outcome;
  wxString pass;
  if (!Ui().PromptText("Password", "Login", pass, true)) return outcome;
  outcome.level = cfg->Login(user, pass);
  outcome.cloud = cfg->IsCloudLogin();
  return outcome;
}

wxString MyFrame::InstalName() const { return wxString(); }

int MyFrame::LinkType() const { return GetConfig() ? GetConfig()->GetConnectionType() : -1; }

std::vector<wxString> MyFrame::RecentFiles() const {
  std::vector<wxString> files;
  if (CConfig* cfg = GetConfig()) {
    for (int i = 0; i < 4; ++i) files.push_back(cfg->GetLast(i));
  }
  return files;
}

wxString MyFrame::OemIcon() const { return GetConfig() ? GetConfig()->GetParamOem("icono") : wxString(); }

bool MyFrame::ExchangeRunning() const { return Ui().ProgressActive(); }

wxString MyFrame::AboutText() const {
  CConfig* cfg = GetConfig();
  if (!cfg) return wxString();
  wxString t;
  t << cfg->GetParamOem("nom-programa") << lang_->GetAppMiss("MSG_DLG_ABO_VERSION") << "2.42" << "\n";
  t << "\n" << cfg->GetParamOem("about") << "\n";
  t << "\n" << cfg->GetParamOem("company") << "\n" << cfg->GetParamOem("direccio") << "\n";
  t << lang_->GetAppMiss("MSG_DLG_ABO_PHONE") << cfg->GetParamOem("phone") << "\n";
  t << lang_->GetAppMiss("MSG_DLG_ABO_EMAIL") << cfg->GetParamOem("email") << "\n";
  t << lang_->GetAppMiss("MSG_DLG_ABO_WEBSITE") << cfg->GetParamOem("website");
  return t;
}

bool MyFrame::DisconnectSession() { return true; }

bool MyFrame::AskSaveProfile() { return true; }

void MyFrame::SaveConfig() {
  if (CConfig* cfg = GetConfig()) cfg->Save();
}

void MyFrame::SelectNode(const wxTreeItemId&) {}

void MyFrame::DetachSession() {}

void MyFrame::OnTimerHello(wxTimerEvent&) {}

void MyFrame::StartFromCommandLine(const wxArrayString& args) {
  if (args.size() < 2) return;
  LogLine line;
  line.spans.push_back({args[1], LogStyle{}});
  logPane_->AppendLines({line});
}
