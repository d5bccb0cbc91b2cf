// The main window's commands that act on the device link: connection settings, connect and
// disconnect, the hello tick, receive, send, verify, apply and reset of the selected tree node,
// the parameter memory copies, raw flash images between the device and "*.flh" files, and the
// custom packet dialog. Each is a thin layer over one session-controller operation: it
// asks what the user must confirm or type, calls the operation, shows the outcome and keeps the
// window's online state in step with the controller's.
//
// Questions, prompts, message boxes and sounds go through the GUI seam (core/UiServices.h).
#include "app/MainFrame.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <climits>
#include <locale>
#include <sstream>
#include <vector>

#include "app/ConfigDialog.h"
#include "app/DManageFrame.h"
#include "app/MainIds.h"
#include "app/TreeView.h"
#include "app/WorkPanel.h"
#include "core/AtomicFile.h"
#include "core/Helpers.h"
#include "core/Language.h"
#include "core/UiServices.h"
#include "link/Connection.h"
#include "session/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "model/Data.h"
#include "model/DevProfile.h"
#include "model/Latin1.h"

namespace {

wxString FromLatin1(const std::string& s) { return wxString::From8BitData(s.c_str(), s.size()); }

constexpr int kApplySteps = 10;        // seconds shown
constexpr int kApplyWaitSeconds = 12;  // seconds waited
constexpr int kOrderEepToFlash = 28;
constexpr int kOrderFlashToEep = 29;
// Bytes after a raw image in the write buffer: the controller reads whole blocks.
constexpr int kBlockPad = 256;

}  // namespace

void MyFrame::BindDeviceCommands() {
  Bind(wxEVT_MENU, &MyFrame::OnConConfig, this, idMenuConConfig);
  Bind(wxEVT_MENU, &MyFrame::OnConConfig, this, idToolConfig);
  Bind(wxEVT_MENU, &MyFrame::OnConnect, this, idMenuConnect);
  Bind(wxEVT_MENU, &MyFrame::OnConnect, this, idToolConnectar);
  Bind(wxEVT_MENU, &MyFrame::OnDisconnect, this, idToolDisconnect);
  Bind(wxEVT_MENU, &MyFrame::OnButtReceive, this, idToolRebre);
  Bind(wxEVT_MENU, &MyFrame::OnButtSend, this, idToolEnviar);
  Bind(wxEVT_MENU, &MyFrame::OnMenuRxFlash, this, idMenuRxFlash);
  Bind(wxEVT_MENU, &MyFrame::OnMenuTxFlash, this, idMenuTxFlash);
  Bind(wxEVT_MENU, &MyFrame::OnMenuMngPacket, this, idMenuMngPacket);
  Bind(wxEVT_MENU, &MyFrame::OnApply, this, idToolAplicar);
  Bind(wxEVT_MENU, &MyFrame::OnButtReset, this, idToolReset);
  Bind(wxEVT_MENU, &MyFrame::OnButtEep, this, idToolEepReset);
  Bind(wxEVT_MENU, &MyFrame::OnButtFlash, this, idToolFlash);
  Bind(wxEVT_MENU, &MyFrame::OnButtVerify, this, idToolVerificar);
  // The tick also has to bring the window and the controller to the same offline state.
  Bind(wxEVT_TIMER, &MyFrame::TimerHello, this, idTimerHello);
}

void MyFrame::DeviceErrorBox() {
  Ui().Inform(pelmora_ ? FromLatin1(pelmora_->GetLastError()) : wxString(), lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
}

int MyFrame::ParseTcpPort(const wxString& text) {
  wxString t = text;
  t.Trim(true).Trim(false);
  int value = 0;
  if (t.length() > 5 || !ReadTypedCount(model::ToLatin1(t), &value)) return -1;
  return (value >= 1 && value <= 65535) ? value : -1;
}

bool MyFrame::MayStartExchange() { return pelmora_ && !pelmora_->RefuseWhileExchange(); }

bool MyFrame::TypedAddress(const wxString& text, std::string* hex) {
  uint32_t value = 0;
  if (!ReadDeviceAddress(model::ToLatin1(text), &value)) {
    // Nothing goes to an address the user did not mean.
    Ui().Inform(lang_->GetAppMiss("MSG_ERROR_ADDRESS") + text, lang_->GetAppMiss("MSG_DLG_TIT_ERROR"),
                UiServices::KIND_ERROR);
    return false;
  }
  *hex = iToH(value, 8);
  return true;
}

void MyFrame::OnConConfig(wxCommandEvent&) {
  // The link's settings do not change under a running exchange.
  if (!MayStartExchange()) return;
  RunConConfig();
}

void MyFrame::RunConConfig() {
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

void MyFrame::OnConnect(wxCommandEvent&) {
  if (online_ || !MayStartExchange()) return;
  Cpelmora::ExchangeMark busy(*pelmora_);
  // The link settings the installation-data panel shows are the ones to use.
  workPanel_->ApplyValues();
  // Whatever the settings dialog ends with, the connection is tried.
  if (pelmora_->isToCfgConnection()) RunConConfig();
  bool ok;
  {
    wxBusyCursor wait;
    ok = pelmora_->Connect();
  }
  // The sound of an earlier connect may still be playing: the new one does not play over it.
  Ui().StopSound();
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
  if (!MayStartExchange()) return;
  Cpelmora::ExchangeMark busy(*pelmora_);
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

void FrameExchangeWatch::ExchangeEnded() { frame_.AfterExchange(); }

void MyFrame::AfterExchange() {
  if (tornDown_) return;
  // A refusal said while the exchange ran is no longer true.
  if (!ExchangeRunning()) ClearBusy();
  // The command whose failure ended the session has told the user why; the window goes offline
  // with it now (a hello tick later would tell the same reason a second time). After an error
  // budget that ran out the transport stays open: the next connect takes it up again.
  if (!online_ || !pelmora_ || !pelmora_->SessionLost()) return;
  helloTimer_.Stop();
  DropLink();
  SetTitleBar();
}

void MyFrame::TimerHello(wxTimerEvent&) {
  if (!pelmora_ || pelmora_->TimerHello()) return;
  // An exchange on the stack ends by itself on a line that broke; the window goes offline when
  // it has ended, never under it.
  if (pelmora_->IsExchangeRunning()) return;
  // No further ticks while the box is up, and no command may use the link any more: the
  // window and the controller both take it as offline before the user is told.
  helloTimer_.Stop();
  DropLink();
  // The tick itself leaves no text: an empty box would tell the user nothing.
  if (pelmora_->GetLastError().empty())
    pelmora_->lastError = std::string(lang_->GetAppMiss("MSG_ERROR_CON_LOST").To8BitData());
  DeviceErrorBox();
}

// ------------------------------------------------------------------------------------------------
// Commands on the selected tree node

TreeItemId MyFrame::SelectedNode() const { return CTreeView::Wrap(tree_->GetSelection()); }

// Leaving a flash group's compare dialog without confirming ends the command by the user's
// choice: the log says so, and an error box would have nothing to say.
void MyFrame::OnButtReceive(wxCommandEvent&) {
  if (!MayStartExchange()) return;
  Cpelmora::ExchangeMark busy(*pelmora_);
  if (!pelmora_->ReceiveValues(SelectedNode()) && !pelmora_->FlashCheckEndedByUser()) DeviceErrorBox();
  SetTitleBar();
}

void MyFrame::OnButtSend(wxCommandEvent&) {
  if (!MayStartExchange()) return;
  Cpelmora::ExchangeMark busy(*pelmora_);
  if (!pelmora_->SendValues(SelectedNode(), false) && !pelmora_->FlashCheckEndedByUser()) DeviceErrorBox();
}

void MyFrame::OnButtVerify(wxCommandEvent&) {
  if (!MayStartExchange()) return;
  Cpelmora::ExchangeMark busy(*pelmora_);
  if (pelmora_->VerifyValues(SelectedNode()))
    Ui().Inform(lang_->GetAppMiss("MSG_DLG_VERIFIED"), lang_->GetAppMiss("MSG_DLG_TIT_INFO"));
  else
    DeviceErrorBox();
}

void MyFrame::OnApply(wxCommandEvent&) {
  if (!MayStartExchange()) return;
  Cpelmora::ExchangeMark busy(*pelmora_);
  if (!pelmora_->ApplyProg(SelectedNode())) {
    DeviceErrorBox();
    return;
  }
  // The device takes a while to apply: ten seconds shown, twelve waited (still marked as an
  // exchange: nothing else may reach the device meanwhile). Nothing shortens the wait, so the
  // dialog has no cancel button; its tenth step fills the bar and hides it.
  UiServices& ui = Ui();
  const wxString title = lang_->GetAppMiss("MSG_DLG_TIT_APPLY");
  ui.ProgressBeginWait(title, title, kApplySteps);
  for (int second = 1; second <= kApplyWaitSeconds; ++second) {
    ui.Sleep(1000);
    if (second <= kApplySteps) ui.ProgressUpdate(second, wxString());
  }
  ui.ProgressEnd();
}

void MyFrame::OnButtReset(wxCommandEvent&) {
  // The rows whose values are reset may belong to a handler that waits for the device.
  if (!MayStartExchange()) return;
  if (Ui().Ask(lang_->GetAppMiss("MSG_DLG_ASK_RESETVAL"), lang_->GetAppMiss("MSG_DLG_TIT_RESET"), false) !=
      UiServices::ANSWER_YES)
    return;
  if (!pelmora_->ResetGroup(SelectedNode())) DeviceErrorBox();
}

// ------------------------------------------------------------------------------------------------
// Parameter memory copies

bool MyFrame::SendCopyOrder(int order) {
  // The controller's one-shot orders report success whatever the device answered; the user has
  // to know when the copy was not acknowledged, or when no device was there to take it.
  Cpelmora::ExchangeMark busy(*pelmora_);
  if (pelmora_->IsTxOn()) {
    pelmora_->lastError = std::string(lang_->GetAppMiss("MSG_ERROR_AUT_PROCES").To8BitData());
    return false;
  }
  pelmora_->txOn = true;
  const bool ok = pelmora_->SendOrderAcked(order);
  pelmora_->txOn = false;
  return ok;
}

void MyFrame::OnButtEep(wxCommandEvent&) {
  if (!MayStartExchange()) return;
  if (Ui().Ask(lang_->GetAppMiss("MSG_DLG_ASK_COPYFLASHEEP"), lang_->GetAppMiss("MSG_DLG_TIT_RESET"), false) !=
      UiServices::ANSWER_YES)
    return;
  if (!SendCopyOrder(kOrderFlashToEep)) DeviceErrorBox();
}

void MyFrame::OnButtFlash(wxCommandEvent&) {
  if (!MayStartExchange()) return;
  if (Ui().Ask(lang_->GetAppMiss("MSG_DLG_ASK_COPYEEPFLASH"), lang_->GetAppMiss("MSG_DLG_TIT_RESET"), false) !=
      UiServices::ANSWER_YES)
    return;
  if (!SendCopyOrder(kOrderEepToFlash)) DeviceErrorBox();
}

// ------------------------------------------------------------------------------------------------
// Raw flash images ("*.flh": the memory bytes from the start address on, nothing else)

wxString MyFrame::FlashAddressProposal(const wxString& path) {
  // Only the name counts: a folder called "address" must not propose "ress".
  const wxString name = wxFileName(path).GetFullName();
  const int at = name.Find("add");
  if (at == wxNOT_FOUND) return wxString();
  return name.Mid(static_cast<size_t>(at) + 3, 4);
}

long long MyFrame::ReadLengthText(const wxString& text) {
  std::istringstream in(std::string(text.ToUTF8()));
  in.imbue(std::locale::classic());
  long long value = 0;
  if (in >> value) return value;
  // Digits too many for any number are a length far too large, not no length.
  wxString t = text;
  t.Trim(false);
  if (!t.empty() && (t[0] == '+' ? t.length() > 1 && wxIsdigit(t[1]) : wxIsdigit(t[0]))) return LLONG_MAX;
  return 0;
}

void MyFrame::OnMenuRxFlash(wxCommandEvent&) {
  if (!MayStartExchange()) return;
  Cpelmora::ExchangeMark busy(*pelmora_);
  UiServices& ui = Ui();
  // An empty address reads from address 0.
  wxString address = "2000";
  if (!ui.PromptText("Flash HEXA address", "Flash HEXA address", address)) return;
  std::string hex = "00000000";
  if (!address.empty() && !TypedAddress(address, &hex)) return;
  wxString lengthText = "4096";
  if (!ui.PromptText("Bytes to Receive", "Bytes To Receive", lengthText) || lengthText.empty()) return;
  const long long length = ReadLengthText(lengthText);
  if (length < 1) return;
  if (length > kMaxFlashRead) {
    // One request carries the length in 16 bits: a longer read would come back short.
    ui.Inform(lang_->GetAppMiss("MSG_ERROR_FLASH_LEN"), lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
    return;
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(length), 0);
  if (!pelmora_->RxMemBlock(static_cast<int>(length), hex, buffer.data(), false)) {
    ui.Inform(lang_->GetAppMiss("MSG_ERROR_TIMEOUT"), lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
    return;
  }
  wxString path;
  if (!ui.ChooseFile(lang_->GetAppMiss("MSG_DLG_TIT_SAVEFLASH"), "*.flh", true, path)) {
    ui.Inform("Bad File", "Message");
    return;
  }
  const std::string target(path.fn_str());
  std::string why;
  if (!atomicfile::WriteFileAtomic(target, std::string(buffer.begin(), buffer.end()),
                                   atomicfile::ModeOrDefault(target, 0644), &why))
    ui.Inform(lang_->GetAppMiss("MSG_ERROR_FILE_WRITE") + path + "\n" + wxString::FromUTF8(why),
              lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
}

void MyFrame::OnMenuTxFlash(wxCommandEvent&) {
  if (!MayStartExchange()) return;
  UiServices& ui = Ui();
  Cpelmora::ExchangeMark busy(*pelmora_);
  wxString path;
  if (!ui.ChooseFile(lang_->GetAppMiss("MSG_DLG_TIT_READFLASH"), "*.flh", false, path)) return;
  std::string bytes, why;
  if (!atomicfile::ReadWholeFile(std::string(path.fn_str()), bytes, &why) || bytes.empty() ||
      bytes.size() > static_cast<size_t>(INT_MAX - kBlockPad)) {
    // Nothing goes to the device from a file that could not be read.
    ui.Inform(lang_->GetAppMiss("MSG_ERROR_FILE_READ") + path + (why.empty() ? wxString() : "\n" + wxString::FromUTF8(why)),
              lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
    return;
  }
  wxString address = FlashAddressProposal(path);
  if (!ui.PromptText("Flash HEXA address", "Flash HEXA address", address) || address.empty()) return;
  std::string hex;
  if (!TypedAddress(address, &hex)) return;
  // The controller sends whole blocks: the last one is read completed by erased-flash bytes.
  const int length = static_cast<int>(bytes.size());
  std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
  buffer.resize(bytes.size() + kBlockPad, 0xFF);
  if (!pelmora_->TxFlashFile(length, hex, buffer.data()))
    ui.Inform(lang_->GetAppMiss("MSG_ERROR_TIMEOUT"), lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
}

void MyFrame::OnMenuMngPacket(wxCommandEvent&) {
  if (pelmora_ == nullptr) return;
  DManageFrame dlg(nullptr, DManageFrame::idDMngFrame, wxS("Custom Packets"), pelmora_);
  dlg.ShowModal();
}
