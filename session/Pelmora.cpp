// The session controller's life cycle, progress, error budget and hello tick.
#include "session/Pelmora.h"

#include "core/Language.h"
#include "core/UiServices.h"
#include "link/ProtocolQLAP.h"
#include "model/Latin1.h"

Cpelmora::Cpelmora(CLanguage* language) : engine(new CProtocolQLAP), rawMem(kRawMemSize, 0), lang(language) {
  link.SetLanguage(lang);
  config.SetLanguage(lang);
  profile.SetLanguage(lang);
  if (!config.Load()) Ui().Inform(config.GetLastError(), GetAppMiss("MSG_DLG_TIT_ERROR"));
  engine->SetLogger(&logger);
  devSN = "FFFFFFFF";
}

bool Cpelmora::SaveConfig() {
  if (config.Save()) return true;
  lastError = model::ToLatin1(config.GetLastError());
  return false;
}

wxString Cpelmora::AboutText(CConfig& config, const CLanguage* lang) {
  auto text = [lang](const char* key) { return lang ? lang->GetAppMiss(key) : wxString::FromAscii(key); };
  // A branding value the site left empty gives no line: a label with nothing after it tells the
  // user nothing.
  // Without a branded name the program is called as its window title calls it.
  wxString name = config.GetParamOem("nom-programa");
  if (name.empty()) name = "Pelmora";
  wxString out = name + text("MSG_DLG_ABO_VERSION") + kVersion + "\n";
  const wxString about = config.GetParamOem("about");
  if (!about.empty()) out += "\n" + about + "\n";
  wxString maker;
  for (const char* key : {"company", "direccio"})
    if (!config.GetParamOem(key).empty()) maker += config.GetParamOem(key) + "\n";
  if (!maker.empty()) out += "\n" + maker;
  const struct {
    const char* label;
    const char* key;
  } contacts[] = {{"MSG_DLG_ABO_PHONE", "phone"}, {"MSG_DLG_ABO_EMAIL", "email"}, {"MSG_DLG_ABO_WEBSITE", "website"}};
  for (const auto& c : contacts)
    if (!config.GetParamOem(c.key).empty()) out += text(c.label) + config.GetParamOem(c.key) + "\n";
  out.RemoveLast();
  return out;
}

void Cpelmora::GetAbout(std::string* out) { *out = model::ToLatin1(AboutText(config, lang)); }

Cpelmora::~Cpelmora() {
  // The window being destroyed cannot answer questions: the device still gets its goodbye.
  if (online) EndSession(false);
  if (engine) {
    engine->StopWorker();
    engine.reset();  // before the transport it points at
  }
}

wxString Cpelmora::GetAppMiss(const char* key) const {
  return lang ? lang->GetAppMiss(key) : wxString::FromAscii(key);
}

bool Cpelmora::Init() {
  if (treeView) {
    iconFolder = treeView->AddImage("./icons/folder.png");
    iconOpenFolder = treeView->AddImage("./icons/open_folder.png");
    iconHome = treeView->AddImage("./icons/home.png");
    iconChip = treeView->AddImage("./icons/chip.png");
    iconData = treeView->AddImage("./icons/info.png");
    iconEvents = treeView->AddImage("./icons/doc-list.png");
    iconStatus = treeView->AddImage("./icons/info.png");
    iconVerify = treeView->AddImage("./icons/clipboard_check.png");
    iconVModem = treeView->AddImage("./icons/modem.png");
    iconVCOM = treeView->AddImage("./icons/RS232.png");
  }
  treeReg.SetTreeCtrl(treeView);
  engine->Setconnecthandler(&link);
  const bool started = engine->Run();
  privLevel = 1;
  applyPending = false;
  return started;
}

// ------------------------------------------------------------------------------------------------
// Progress

bool Cpelmora::Progres(int step, const wxString& text) {
  UiServices& ui = Ui();
  if (!progressDlg) {
    ui.Yield();
    return true;
  }
  progressCount += step;
  if (!ui.ProgressUpdate(progressCount, text) || ui.ProgressCancelled()) {
    lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_USER_ABORT"));
    return false;
  }
  return true;
}

bool Cpelmora::UserCancel() {
  UiServices& ui = Ui();
  if (!progressDlg) {
    ui.Yield();
    return false;
  }
  if (!ui.ProgressUpdate(progressCount, wxString()) || ui.ProgressCancelled()) {
    txOn = false;
    lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_USER_ABORT"));
    return true;
  }
  return false;
}

void Cpelmora::ShowProgress(const wxString& title, const wxString& message, int maximum) {
  UiServices& ui = Ui();
  if (progressDlg) ui.ProgressEnd();  // one dialog at a time: a forgotten one goes first
  progressCount = 0;
  ui.ProgressBegin(title, message, maximum);
  progressDlg = true;
}

void Cpelmora::ClearProgressHooks() {
  engine->SetProgressCounter(nullptr);
  link.SetProgressCounter(nullptr);
}

void Cpelmora::CloseProgress() {
  if (progressDlg) Ui().ProgressEnd();
  progressDlg = false;
  progressCount = 0;
  ClearProgressHooks();
  // The pane drains the log a few times a second; at the end of an operation it shows the
  // operation's last lines at once.
  logger.Flush();
}

bool Cpelmora::BeginOperation(const wxString& title, int maximum) {
  if (txOn) {
    lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_AUT_PROCES"));
    return false;
  }
  txOn = true;
  ShowProgress(title, title, maximum);
  engine->SetProgressCounter(&progressCount);
  RestartHello();
  return true;
}

void Cpelmora::EndOperation() {
  CloseProgress();
  txOn = false;
}

bool Cpelmora::RefuseWhileExchange() {
  if (!IsExchangeRunning()) return false;
  lastError = model::ToLatin1(GetAppMiss("MSG_ERROR_AUT_PROCES"));
  Ui().Inform(GetAppMiss("MSG_ERROR_AUT_PROCES"), GetAppMiss("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
  return true;
}

void Cpelmora::RestartHello() {
  if (helloTimer) helloTimer->Start();
}

void Cpelmora::StopHello() {
  if (helloTimer) helloTimer->Stop();
}

// ------------------------------------------------------------------------------------------------
// Error budget and hello tick

bool Cpelmora::TooMuchError(int points) {
  if (privLevel > 4) return false;
  engine->errorPoints += points;
  if (engine->errorPoints.load() > kBudgetLimit) {
    lastError = "\n" + model::ToLatin1(GetAppMiss("MSG_ERROR_CON_LOST"));
    online = false;
    txOn = false;
    return true;
  }
  return false;
}

bool Cpelmora::SessionLost() const { return !online || engine->LinkLost(); }

bool Cpelmora::TimerHello() {
  if (inTimerHello) {
    inTimerHello = false;
    return true;
  }
  if (engine->lineFlag.load()) return false;
  // The peer closed the link (found by an exchange, or now while nothing is sent): the window
  // takes the session offline and tells why.
  if (online && engine->CheckPeerClosed()) {
    lastError = engine->GetLastError();
    return false;
  }
  const int type = link.GetTypeCon();
  if (privLevel == 5 && (type == CON_USB || type == CON_RS485)) {
    txOn = false;
    return true;
  }
  inTimerHello = true;
  if (!online) {
    txOn = false;
    StopHello();
  } else {
    // A status panel's dialog whose answer never came is closed once nothing is marked busy;
    // never while an exchange still runs in it (the tick itself clears the busy mark).
    if (!txOn && !IsExchangeRunning() && statusPanelShown && progressDlg) CloseProgress();
    txOn = false;
    RestartHello();
  }
  inTimerHello = false;
  return true;
}
