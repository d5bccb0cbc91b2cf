// The main window's commands that act on the device link: connection settings, connect and
// disconnect, and the hello tick. Each is a thin layer over one session-controller operation: it
// asks what the user must confirm or type, calls the operation, shows the outcome and keeps the
// window's online state in step with the controller's.
//
// Questions, prompts, message boxes and sounds go through the GUI seam (core/UiServices.h).
#include "app/MainFrame.h"

#include <wx/utils.h>

#include "app/ConfigDialog.h"
#include "app/MainIds.h"
#include "app/WorkPanel.h"
#include "core/Language.h"
#include "core/UiServices.h"
#include "link/Connection.h"
#include "link/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "model/Data.h"
#include "model/DevProfile.h"

namespace {

wxString FromLatin1(const std::string& s) { return wxString::From8BitData(s.c_str(), s.size()); }

}  // namespace

void MyFrame::BindDeviceCommands() {
  Bind(wxEVT_MENU, &MyFrame::OnConConfig, this, idMenuConConfig);
  Bind(wxEVT_MENU, &MyFrame::OnConConfig, this, idToolConfig);
  Bind(wxEVT_MENU, &MyFrame::OnConnect, this, idMenuConnect);
  Bind(wxEVT_MENU, &MyFrame::OnConnect, this, idToolConnectar);
  Bind(wxEVT_MENU, &MyFrame::OnDisconnect, this, idToolDisconnect);
  // The tick also has to bring the window and the controller to the same offline state.
  Unbind(wxEVT_TIMER, &MyFrame::OnTimerHello, this, idTimerHello);
  Bind(wxEVT_TIMER, &MyFrame::TimerHello, this, idTimerHello);
}

void MyFrame::DeviceErrorBox() {
  Ui().Inform(pelmora_ ? FromLatin1(pelmora_->GetLastError()) : wxString(), lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
}

int MyFrame::ParseTcpPort(const wxString& text) {
  wxString t = text;
  t.Trim(true).Trim(false);
  if (t.empty() || t.length() > 5) return -1;
  long value = 0;
  for (wxUniChar c : t) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c.GetValue() - '0');
  }
  return (value >= 1 && value <= 65535) ? static_cast<int>(value) : -1;
}

void MyFrame::OnConConfig(wxCommandEvent&) {
  if (!pelmora_) return;
  workPanel_->ApplyValues();
  int type;
  {
    ConfigDialog dlg(this, wxID_ANY);
    dlg.SetCfg(&pelmora_->config);
    type = dlg.ShowModal();
  }
  if (type < 0) return;
  pelmora_->config.SetConnectionType(type);
  std::string host;
  int port = 0;
  if (type == CON_TCPIP) {
    wxString typedHost = FromLatin1(pelmora_->profile.GetDataObj()->gethost());
    if (!Ui().PromptText(lang_->GetAppMiss("MSG_DLG_ASK_IP"), lang_->GetAppMiss("MSG_DLG_TIT_IP"), typedHost) ||
        typedHost.empty())
      return;
    wxString typedPort;
    if (!Ui().PromptText(lang_->GetAppMiss("MSG_DLG_ASK_IPPORT"), lang_->GetAppMiss("MSG_DLG_TIT_IPPORT"), typedPort) ||
        typedPort.empty())
      return;
    port = ParseTcpPort(typedPort);
    if (port < 0) {
      // A port the link could never open is not stored.
      Ui().Inform(lang_->GetAppMiss("MSG_ERROR_IPPORT"), lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
      return;
    }
    host = std::string(typedHost.To8BitData());
  }
  std::string none;
  if (!pelmora_->SetConnectionParams(type, 0, none, false, false, host, port, none, 0)) DeviceErrorBox();
  workPanel_->UpdateValues();
}

void MyFrame::OnConnect(wxCommandEvent& event) {
  if (online_ || !pelmora_) return;
  // Whatever the settings dialog ends with, the connection is tried.
  if (pelmora_->isToCfgConnection()) OnConConfig(event);
  bool ok;
  {
    wxBusyCursor wait;
    ok = pelmora_->Connect();
  }
  if (ok) {
    Ui().PlaySound("tada.wav");
    SetOnline(true);
    SetTitleBar();
    pelmora_->AskReceiveProg();
  } else {
    Ui().PlaySound("chord.wav");
    DeviceErrorBox();
  }
}

void MyFrame::OnDisconnect(wxCommandEvent&) {
  if (!pelmora_) return;
  if (pelmora_->Disconnect())
    Ui().Inform(lang_->GetAppMiss("MSG_DLG_CON_DISCONNECTED"), lang_->GetAppMiss("MSG_DLG_TIT_INFO"));
  else
    DeviceErrorBox();
  SetOnline(false);
  SetTitleBar();
}

void MyFrame::DropLink() {
  Cpelmora* s = pelmora_;
  s->txOn = false;
  if (s->online) {
    s->online = false;
    s->engine->Stop();
    s->engine->CloseLink();
  }
  // The stalled-line report belonged to this link: the next session starts without it.
  s->engine->lineFlag = false;
  SetOnline(false);
}

void MyFrame::TimerHello(wxTimerEvent&) {
  if (!pelmora_ || pelmora_->TimerHello()) return;
  // No further ticks while the box is up, and no command may use the link any more: the
  // window and the controller both take it as offline before the user is told.
  helloTimer_.Stop();
  if (pelmora_->GetLastError().empty()) pelmora_->lastError = std::string(lang_->GetAppMiss("MSG_ERROR_CON_LOST").To8BitData());
  const std::string why = pelmora_->GetLastError();
  DropLink();
  pelmora_->lastError = why;
  DeviceErrorBox();
}
