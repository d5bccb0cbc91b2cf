// Opening a device session: connection settings, connect and the establish answer.
#include <cctype>
#include <vector>

#include "core/Config.h"
#include "core/Helpers.h"
#include "core/SiteSettings.h"
#include "core/UiServices.h"
#include "session/Pelmora.h"
#include "link/ProtocolQLAP.h"
#include "model/Device.h"
#include "model/DevProfile.h"
#include "model/FlashFile.h"
#include "model/Latin1.h"
#include "model/Model.h"

namespace {

constexpr const char* kUnknownSN = "FFFFFFFF";
constexpr const char* kFirmwareGroup = "Update Firmware";
constexpr const char* kSessionKeyId = "6FA";

bool IsSerialType(int type) { return type == CON_USB || type == CON_RS485; }

bool IsHex8(const wxString& text) {
  if (text.length() != 8) return false;
  for (wxUniChar c : text)
    if (!c.IsAscii() || !std::isxdigit(static_cast<unsigned char>(c.GetValue()))) return false;
  return true;
}

std::string L1(const wxString& text) { return model::ToLatin1(text); }
wxString W(const std::string& bytes) { return model::FromLatin1(bytes); }

}  // namespace

// ------------------------------------------------------------------------------------------------
// Connection settings

bool Cpelmora::SetConnectionParams(int type, int, const std::string&, bool, bool, const std::string& host, int port,
                                   const std::string&, int) {
  lastError.clear();
  bool typeOk = false;
  engine->ConfigureLink([&] { typeOk = link.SetType(type); });
  if (!typeOk) {
    lastError = L1(GetAppMiss("MSG_ERROR_CON_TYPE"));
    return false;
  }
  CData* data = profile.GetDataObj();
  data->setconType(type);
  config.SetConnectionType(type);
  if (type == CON_TCPIP) {
    data->sethost(host);
    data->setport(port);
  }
  // A shown installation-data panel shows the new link (and will not put the old one back).
  if (workPanel) workPanel->UpdateValues();
  return true;
}

bool Cpelmora::ConfigConnection() {
  // After the error budget ran out the link is still open and the worker may be draining it.
  bool ok = false;
  engine->ConfigureLink([&] { ok = ConfigConnectionLocked(); });
  return ok;
}

bool Cpelmora::ConfigConnectionLocked() {
  const int type = profile.GetConnectionType();
  config.SetConnectionType(type);
  bool ok = link.SetType(type);
  auto param = [&](const char* key) { return sToI(L1(config.GetConnectionParam(key))); };
  switch (type) {
    case CON_USB:
      if (!ok) {
        link.SetPortComUSB(-1);
        return false;
      }
      ok = link.SetPortComUSB(param("portcom"));
      break;
    case CON_RS485:
      ok = ok && link.SetBaud(param("baud"));
      ok = ok && link.SetBitsData(param("bitsdata"));
      ok = ok && link.SetBitsStop(param("bitsstop"));
      ok = ok && link.SetParity(param("paritat"));
      ok = ok && link.SetPortCom(param("portcom"));
      break;
    case CON_TCPIP:
      ok = ok && link.SetDestIP(profile.GetDataObj()->gethost());
      ok = ok && link.SetIPPort(profile.GetDataObj()->getport());
      break;
    case CON_CLOUD:
      link.SetDestIP(L1(config.GetSessionServer()));
      link.SetIPPort(config.GetCloudPort());
      return true;
    default:
      return false;
  }
  return ok && link.IsConfigured();
}

bool Cpelmora::isToCfgConnection() { return !ConfigConnection(); }

// ------------------------------------------------------------------------------------------------
// Connect

bool Cpelmora::Connect() {
  // Connecting talks to the device and lets the GUI run while it waits, like any exchange.
  ExchangeMark busy(*this);
  if (online) return true;
  // A failure shows its own reason, never an earlier operation's.
  lastError.clear();
  controlPanel = profile.GetControlPanel();
  if (!controlPanel || controlPanel->GetModel().empty()) {
    lastError = L1(GetAppMiss("MSG_ERROR_CON_PANEL"));
    return false;
  }
  if (!ConfigConnection()) {
    // A type the transport does not open (as CSD) is not a matter of missing settings.
    lastError = L1(GetAppMiss(link.GetTypeCon() < 0 ? "MSG_ERROR_CON_TYPE" : "MSG_ERROR_CON_PARAMS"));
    return false;
  }
  const int type = link.GetTypeCon();
  const wxString title = GetAppMiss("MSG_DLG_TIT_CONNECT");
  ShowProgress(title, title, type == CON_CLOUD ? 250 : type == CON_TCPIP ? 16 : 5);
  link.SetProgressCounter(&progressCount);
  // As every long operation does; a session opened again after one that was lost (whose
  // offline tick stopped the timer) gets its ticks back, which find a peer that goes away.
  RestartHello();

  online = engine->OpenLink();
  if (!online) {
    lastError = L1(GetAppMiss("MSG_ERROR_CON_START") + link.GetLastError());
    link.SetProgressCounter(nullptr);
    engine->CloseLink();
    engine->SetProgressCounter(nullptr);
    online = false;
    txOn = false;
    CloseProgress();
    return false;
  }
  if (!Progres(1, GetAppMiss("MSG_DLG_CON_ESTABLISH"))) {
    CancelConnect();
    return false;
  }

  if (type == CON_CLOUD &&
      (devSN == kUnknownSN || devSN.empty() || devSN == "00000000" || devSN == "null")) {
    // Only a whole serial number may address a device through the relay; a cancel leaves it
    // empty (the requests then carry zeros).
    wxString answer;
    bool given = false;
    while ((given = Ui().PromptText("Serial Number", "Serial Number", answer)) && !IsHex8(answer)) answer.clear();
    devSN = given ? answer.Upper() : wxString();
  }
  engine->SetSN(LE2BEHexSN(L1(devSN)));
  engine->Start(privLevel, 0xFF);
  engine->SetLogger(&logger);

  engine->SetAesKey(SessionKey());

  engine->SetProgressCounter(&progressCount);
  txOn = true;

  // Decided at every connect, so a session never inherits the previous one's mode.
  firmwareMode = false;
  if (treeView) {
    const TreeItemId selected = treeView->GetSelection();
    if (treeReg.GetTypeCon(selected) == NK_FLASH_GROUP) {
      CFlashFileGr* group = treeReg.GetFlashFileGr(selected);
      firmwareMode = group && group->GetId() == kFirmwareGroup;
    }
  }

  if (!(privLevel == 5 && IsSerialType(type))) {
    engine->GenStablishPacket(privLevel, profile.GetpKeyInstalador(), false);
    if (!engine->SendPacket(type == CON_CLOUD ? 50 : 3, false)) {
      lastError = L1(GetAppMiss("MSG_ERROR_CON_ESTABLISH_FAIL")) + engine->GetLastError();
      CancelConnect();
      return false;
    }
    if (!ParseConnectAnswer()) {
      CancelConnect();
      return false;
    }
  }
  applyPending = false;
  txOn = false;
  if (devSN == kUnknownSN || devSN == "00000000") devSN = W(LE2BEHexSN(engine->GetSN()));
  CloseProgress();
  link.SetProgressCounter(nullptr);
  return true;
}

bool Cpelmora::ParseConnectAnswer() {
  if (!engine->RxPacket(0xFF)) {
    lastError = engine->GetLastError();
    return false;
  }
  unsigned short len = 0;
  const unsigned char* data = engine->GetData(&len);
  return TakeConnectAnswer(data, len);
}

bool Cpelmora::TakeConnectAnswer(const unsigned char* data, size_t len) {
  if (!data || len == 0) {
    lastError = L1(GetAppMiss("MSG_ERROR_CON_ESTABLISH_EMPTY"));
    return false;
  }
  const std::vector<unsigned char> payload(data, data + len);

  if (privLevel != 10) {
    const wxString box = "Message";
    switch (payload[0]) {
      case 0:
        if (privLevel < 4 && link.GetTypeCon() != CON_USB) {
          lastError = L1(GetAppMiss("MSG_ERROR_CON_ESTABLISH"));
          return false;
        }
        Ui().Inform("WRONG devProfileer code", box);
        break;
      case 2:
        if (privLevel < 4) {
          lastError = L1(GetAppMiss("MSG_ERROR_CON_ESTABLISH_L2"));
          return false;
        }
        Ui().Inform("Level 3 not level 2 enabled!", box);
        break;
      case 3:
        if (privLevel < 5) {
          lastError = L1(GetAppMiss("MSG_ERROR_CON_ESTABLISH_L3"));
          return false;
        }
        Ui().Inform("Level 4 not level 3 enabled!", box);
        break;
      default:
        break;
    }
  }

  CDevice device;
  if (!device.Construct(payload.data() + 1, static_cast<int>(payload.size()) - 1)) {
    lastError = L1(GetAppMiss("MSG_ERROR_CON_IDENTITY"));
    return false;
  }
  controlPanel->SetDevice(device);

  const std::string found = device.GetDevInfo();
  const std::string id = device.GetId();
  const std::string fw = device.GetVersionFW();
  const wxString message = GetAppMiss("MSG_DLG_ASK_FOUND") + " " + W(found) + "\r\n" +
                           GetAppMiss("MSG_DLG_ASK_EXPECTED") + controlPanel->GetModel() + "-" +
                           controlPanel->GetVersio() + "\r\n";
  const bool otherModel = W(id) != controlPanel->GetModel();
  if (otherModel && privLevel <= 3) {
    Ui().Inform(message, GetAppMiss("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
    lastError = "Model mismatch - Modelo no correponde";
    return false;
  }
  if (!otherModel && W(fw) == controlPanel->GetVersio()) return true;
  // Another model (level 4 and above) or another firmware version (any level): the user may
  // adopt the device's; in firmware mode another model is adopted without asking.
  if (!(otherModel && firmwareMode) &&
      Ui().Ask(message + GetAppMiss("MSG_DLG_ASK_NOMATCH"), GetAppMiss("MSG_DLG_TIT_CONFIRM"), false) !=
          UiServices::ANSWER_YES)
    return true;
  Ui().Inform(GetAppMiss("MSG_DLG_ASK_SAVECLOSE"), "Message");
  if (otherModel) controlPanel->SetModel(W(id));
  controlPanel->SetVersion(W(fw));
  return true;
}

std::string Cpelmora::SessionKey() {
  std::string key = profile.GetpKeyVal(kSessionKeyId);
  if (key == std::string(16, ' ')) key = GetSiteSettings().appAesKey;
  return key;
}

bool Cpelmora::AskReceiveProg() {
  controlPanel = profile.GetControlPanel();
  Ui().Ask(GetAppMiss("MSG_DLG_CON_CONNECTED") + ":\r" + W(controlPanel->GetDevice().GetDevInfo()) + "\r\n",
           GetAppMiss("MSG_DLG_TIT_CONFIRM"), false);
  return true;
}
