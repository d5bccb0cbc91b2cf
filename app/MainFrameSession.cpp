// What the main window reads of and asks from the session controller and its configuration
// store. The window also runs without a controller (the tests of the window alone): it then keeps
// its own configuration store and shows an empty session at level 1.
#include "app/MainFrame.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/CommandLine.h"
#include "app/LogPane.h"
#include "app/LoginDlg.h"
#include "app/MainIds.h"
#include "app/WorkPanel.h"
#include "core/Config.h"
#include "core/Helpers.h"
#include "core/Language.h"
#include "core/UiServices.h"
#include "model/Latin1.h"
#include "session/Pelmora.h"

void MyFrame::SetConfig(std::unique_ptr<CConfig> config) {
  ownConfig_ = std::move(config);
  ApplyBranding();
  if (GetMenuBar() && GetMenuBar()->GetMenuCount() > 0) FillRecentFiles(GetMenuBar()->GetMenu(0), RecentFiles());
}

CConfig* MyFrame::GetConfig() const { return pelmora_ ? &pelmora_->config : ownConfig_.get(); }

void MyFrame::WireSession() {
  if (!pelmora_) return;
  pelmora_->treeView = treeView_.get();
  pelmora_->installTree = treeView_.get();
  pelmora_->workPanel = workPanel_;
  pelmora_->helloTimer = &helloPort_;
  pelmora_->exchangeWatch = &exchangeWatch_;
  logPane_->Attach(&pelmora_->logger);
}

void MyFrame::DetachSession() {
  if (!pelmora_) return;
  // The controller outlives the windows by a moment (the destructor deletes it): it must not
  // reach them any more. The panels go first: a bridge gives the engine back its worker when it
  // goes, and the engine must still be there for that.
  if (workPanel_) workPanel_->Clear();
  pelmora_->workPanel = nullptr;
  pelmora_->helloTimer = nullptr;
  pelmora_->exchangeWatch = nullptr;
  pelmora_->treeView = nullptr;
  pelmora_->installTree = nullptr;
  pelmora_->treeReg.SetTreeCtrl(nullptr);
}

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

int MyFrame::SessionLevel() const { return pelmora_ ? pelmora_->privLevel : sessionLevel_; }

void MyFrame::SetSessionLevel(int level, bool cloud, bool /*atStart*/) {
  sessionLevel_ = level;
  // Cloud commands are for a cloud account only: the flag follows the account logged in last.
  fromLogin_ = level >= 0 && cloud;
  if (pelmora_) {
    pelmora_->privLevel = level;
    pelmora_->fromLogin = fromLogin_;
  }
}

void MyFrame::ApplyLogLevel() {
  // Frame details (bytes in hex) are written above level 3.
  if (pelmora_) pelmora_->logger.SetLevel(SessionLevel());
}

bool MyFrame::LoginWanted() const {
  if (CConfig* cfg = GetConfig()) return cfg->login == "true";
  return HasLoginFunction();
}

LoginOutcome MyFrame::PromptLogin() {
  LoginOutcome outcome;
  CConfig* cfg = GetConfig();
  if (!cfg) return outcome;
  // The login dialog records the level and the cloud flag in the store; closed without an
  // attempt it leaves them as they were.
  LoginDlg dlg(this, lang_);
  dlg.SetConfig(cfg);
  dlg.ShowModal();
  outcome.level = cfg->privLevel;
  outcome.cloud = cfg->cloudLogin;
  return outcome;
}

wxString MyFrame::InstalName() const { return pelmora_ ? pelmora_->instalName : wxString(); }

int MyFrame::LinkType() const {
  if (pelmora_) return pelmora_->link.GetTypeCon();
  return GetConfig() ? GetConfig()->GetConnectionType() : -1;
}

std::vector<wxString> MyFrame::RecentFiles() const {
  std::vector<wxString> files;
  if (CConfig* cfg = GetConfig()) {
    for (int i = 0; i < 4; ++i) files.push_back(cfg->GetLast(i));
  }
  return files;
}

wxString MyFrame::OemIcon() const { return GetConfig() ? GetConfig()->GetParamOem("icono") : wxString(); }

bool MyFrame::ExchangeRunning() const {
  return Ui().ProgressActive() ||
         (pelmora_ && (pelmora_->IsExchangeRunning() || pelmora_->IsTxOn() || pelmora_->IsRxpKey()));
}

bool MyFrame::HandlerWaiting() const {
  return Ui().ProgressActive() || (pelmora_ && pelmora_->IsExchangeRunning());
}

wxString MyFrame::AboutText() const {
  CConfig* cfg = GetConfig();
  return cfg ? Cpelmora::AboutText(*cfg, lang_) : wxString();
}

bool MyFrame::DisconnectSession() { return pelmora_ ? pelmora_->Disconnect() : true; }

void MyFrame::SaveConfig() {
  if (pelmora_)
    pelmora_->SaveConfig();
  else if (CConfig* cfg = GetConfig())
    cfg->Save();
}

void MyFrame::StartFromCommandLine(const CommandLine& line) {
  if (line.file.empty()) return;
  if (pelmora_) pelmora_->logger.MostraMsg(model::ToLatin1(line.file));
  if (!OpenAtStart(line.file) || !line.Connects() || !pelmora_) return;
  const std::string host(model::ToLatin1(line.host));
  const int port = ParseTcpPort(line.port);
  if (port < 0) {
    // A port the link could never open is named rather than tried.
    Ui().Inform(lang_->GetAppMiss("MSG_ERROR_IPPORT") + ": " + line.port, lang_->GetAppMiss("MSG_DLG_TIT_ERROR"),
                UiServices::KIND_ERROR);
    return;
  }
  bool ok;
  {
    wxBusyCursor wait;
    ok = ConnectAtStart(host, port);
  }
  if (ok) {
    SetOnline(true);
    SetTitleBar();
  } else {
    // A connection the user asked for on the command line that did not open says why.
    DeviceErrorBox();
  }
}
