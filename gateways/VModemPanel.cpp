/*
 * Lets PC software drive the device's modem through an interpreter of modem commands. Bytes from
 * the COM port or the TCP client all go into hayes_, which calls back through the CHayes::Port
 * methods here to answer the PC, give the device orders or send it stream data. In the other
 * direction, device stream frames go straight to the PC side, while line events are passed on to
 * the interpreter. comSide_ chooses which PC side gets the results and the device bytes.
 */
#include "gateways/VModemPanel.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/socket.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstring>

#include "core/Config.h"
#include "link/ProtocolQLAP.h"
#include "link/QLAP.h"
#include "platform/gui/SpeedButton.h"

namespace {

// Runs parallel to VModemSelect: the entry at a position uses the mode character at the same
// position. Entry 6, "Vista 48/25/12D", has 'A', and entries 10 to 12 all share '4'. The texts are
// stored untranslated and translated when the choice is filled.
const char* const kModemTypes[] = {"V23",
                                   "Bell 202",
                                   "V21 originate",
                                   "V21 answer",
                                   "BELL 103 originate",
                                   "BELL 103 answer",
                                   "Vista 48/25/12D",
                                   "Vista 4140",
                                   "Paradox SP/MG/DGP series",
                                   "Texecom Premier series",
                                   "Napco XP series",
                                   "Network NX8/4",
                                   "DSC PC16xx series",
                                   "BOSCH ICP series",
                                   "BOSCH DS series",
                                   "Pyronix Matrix series",
                                   "ROKONET Prosys series",
                                   "SATEL Integra series"};
// Counts the names alone; an entry added here also needs its character at the same place in
// VModemSelect.
static_assert(sizeof kModemTypes / sizeof kModemTypes[0] == 18, "one entry per mode");

}  // namespace

wxBEGIN_EVENT_TABLE(VModemPanel, wxPanel)
  EVT_SOCKET(VModemPanel::SOCKETSMODEM_ID, VModemPanel::SocketSModemEvent)
wxEND_EVENT_TABLE()

VModemPanel::VModemPanel(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : BridgePanel(parent, id, pos, size, SOCKETSMODEM_ID, ID_TIMERCTRL) {
  // The constructor never calls SetModemMode, so the entry shown must already match the
  // interpreter's default. Position 4 of VModemSelect holds '4'.
  static_assert(VModemSelect[kInitialModemType] == CHayes::kDefaultMode, "the entry shown is the mode in force");
  BuildContent();
  Bind(wxEVT_TIMER, &VModemPanel::OnTimerCtrlTrigger, this, ID_TIMERCTRL);
  timer_.Start(kTick);
}

void VModemPanel::BuildContent() {
  const int item = wxALL | wxALIGN_CENTER_VERTICAL;
  wxStaticBoxSizer* config = MakeConfigBox();
  wxStaticBox* box = config->GetStaticBox();
  config->Add(new wxStaticText(box, wxID_ANY, _("VModem Selection")), 0, item, 5);
  modemChoice_ = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxSize(103, -1));  // as the port choice
  for (const char* entry : kModemTypes) modemChoice_->Append(wxGetTranslation(entry));
  // SetSelection raises no choice event, so OnChoiceVModemSelect does not run and the interpreter
  // keeps its default mode.
  modemChoice_->SetSelection(kInitialModemType);
  config->Add(modemChoice_, 0, item, 5);
  loggingOff_ = new wxCheckBox(box, wxID_ANY, _("Logging Off"));
  config->Add(loggingOff_, 1, item, 5);
  Arrange(config, wxSize(742, 339), MakeStatusRow());

  start_->Bind(wxEVT_COMMAND_LEFT_CLICK, &VModemPanel::OnStartBtLeftClick, this);
  stop_->Bind(wxEVT_COMMAND_LEFT_CLICK, &VModemPanel::OnStopBtLeftClick, this);
  loggingOff_->Bind(wxEVT_CHECKBOX, &VModemPanel::OnCheckLogClick, this);
  comChoice_->Bind(wxEVT_CHOICE, &VModemPanel::OnChoiceCOMSelect, this);
  modemChoice_->Bind(wxEVT_CHOICE, &VModemPanel::OnChoiceVModemSelect, this);
}

// The only place that clears comSide_. It also takes the interpreter out of data mode, so a new
// session does not begin in the middle of an old call.
void VModemPanel::ResetLine() {
  clientConnected_ = false;
  comSide_ = false;
  hayes_.SetDataMode(false);
}

void VModemPanel::Start() {
  wxString portText;
  if (!BeginStart("** Need to be Online before Start Virtual Modem **\r\n", ">> DEVICE REQUEST >>\r\n",
                  "UNABLE TO CREATE VMODEM SOCKET\r\n", &portText)) {
    return;
  }
  // The device is asked into virtual-modem mode only for the PC's COM port; a TCP client's
  // software still dials (ORDER_MODEM_CALL) without it.
  if (OpenPcCom()) {
    // The class name is needed: the three-argument SendOrder of the interpreter's port hides the
    // base's version with four. Its result tells whether the device answered, which the log
    // reports.
    if (BridgePanel::SendOrder(kOrderVModemStart, nullptr, 0, 3))
      Log("**<< DEVICE ONLINE **\r\n");
    else
      Log("**<< DEVICE DOES NOT ANSWER, TRY LATER **\r\n");
  }
  // Reached without a COM port too, so that a TCP client is still served.
  timer_.Start(kTick);
}

bool VModemPanel::OpenPcCom() {
  if (!OpenCom(true)) return false;
  // DTR and RTS rise as soon as the port opens. Later a line-down event lowers DTR alone, and a
  // line-up event sets both again.
  pc_.Serial().SetDTR(true);
  pc_.Serial().SetRTS(true, CSerial::RTS_MODE_DISABLE);  // any mode but 254: RTS follows the sending
  return true;
}

void VModemPanel::OnStartBtLeftClick(wxCommandEvent&) {
  if (RefuseCommand()) return;
  Start();
}

void VModemPanel::OnStopBtLeftClick(wxCommandEvent&) {
  if (!RefuseCommand()) StopBridge(3);
}

void VModemPanel::OnChoiceCOMSelect(wxCommandEvent&) { TakeComChoice(); }

void VModemPanel::OnChoiceVModemSelect(wxCommandEvent&) {
  const int i = modemChoice_->GetSelection();
  // GetSelection gives -1 when nothing is chosen, and the bounds test keeps that out of the
  // string. Choosing entry 7, "Vista 4140", sets mode '9'.
  if (i >= 0 && i < static_cast<int>(std::strlen(VModemSelect))) hayes_.SetModemMode(VModemSelect[i]);
}

void VModemPanel::OnCheckLogClick(wxCommandEvent&) {}

void VModemPanel::OnTimerCtrlTrigger(wxTimerEvent&) { PumpTick(kTick); }

void VModemPanel::SocketSModemEvent(wxSocketEvent& event) { HandleSocketEvent(event); }

void VModemPanel::OnComBytes(const unsigned char* data, int len) {
  // Stays set until ResetLine: a client that connects later can still send, but results and device
  // bytes keep going to the COM port.
  comSide_ = true;
  ProcessFrameFromPC(data, len);
}

void VModemPanel::OnClientBytes(const unsigned char* data, int len) { ProcessFrameFromPC(data, len); }

void VModemPanel::ProcessFrameFromPC(const unsigned char* data, int len) { hayes_.ProcessFrameFromPC(data, len); }

void VModemPanel::OnDeviceFrame(unsigned char type, unsigned char subType, const unsigned char* payload, int len) {
  // Only FT_STREAM is taken as data here, whereas the VCOM bridge also accepts FT_COM_STREAM.
  if (type == FT_STREAM) {
    if (!payload || len <= 0) return;
    // One PC side: the COM port once its software spoke, else the client.
    if (comSide_)
      ToCom(payload, len);
    else if (pc_.HasClient())
      ToClient(payload, len);
    if (!LoggingOff()) ShowRawFrame(payload, len, (subType & 0x0F) != 1);
    return;
  }
  // As in the VCOM bridge, a line event needs a first byte of 0 and a code in the second.
  if (type != FT_COMMAND || !payload || len < 2 || payload[0] != 0x00) return;
  CSerial& serial = pc_.Serial();
  switch (payload[1]) {
    case LINE_DOWN:
    case LINE_DOWN_CLOSED:
      serial.SetDTR(false);
      hayes_.LineDown();
      break;
    // Both line-up codes have the same effect on the serial lines and the interpreter.
    case LINE_UP_MODEM:
    case LINE_UP:
      serial.SetDTR(true);
      serial.SetRTS(true, CSerial::RTS_MODE_DISABLE);
      hayes_.LineUp();
      break;
    case LINE_RING:
      // A ring leaves DTR and RTS alone; only the interpreter hears of it.
      hayes_.Ring();
      break;
    default:
      break;
  }
}

void VModemPanel::ShowRawFrame(const unsigned char* data, int len, bool direction) {
  // There is no text mode on this panel, hence the fixed false.
  LogTraffic(data, len, direction, false);
}

// ---- the interpreter's port ----

void VModemPanel::SendResult(const unsigned char* bytes, int len) {
  // The same choice of side as for device bytes, so results and data reach the same software. With
  // neither side present the result is dropped.
  if (comSide_)
    ToCom(bytes, len);
  else if (pc_.HasClient())
    ToClient(bytes, len);
}

void VModemPanel::SendOrder(unsigned char order, const unsigned char* data, int len) {
  // The port's method returns nothing, so the interpreter does not learn from this call whether
  // the device answered.
  BridgePanel::SendOrder(order, data, len, 3);
}

void VModemPanel::SendStream(const unsigned char* data, int len) {
  // No line test here: when bytes count as stream data is left to the interpreter.
  if (engine_) engine_->SendStreamPkt(data, len);
}

void VModemPanel::LogCommand(const std::string& line) {
  if (!log_) return;
  // The default style applies to text appended afterwards, so it has to be set before Log.
  log_->SetDefaultStyle(wxTextAttr(*wxBLACK, *wxWHITE, wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL)));
  // From8BitData turns each byte into one character, so bytes above 0x7F do not spoil the line.
  Log(wxString::From8BitData(line.data(), line.size()));
}

void VModemPanel::LogResult(const std::string& text) { Log(wxString::FromAscii(text.c_str())); }

void VModemPanel::LogForwarded(const unsigned char* data, int len, bool direction) {
  // The check box silences traffic only; LogCommand and LogResult do not ask it.
  if (!LoggingOff()) ShowRawFrame(data, len, direction);
}
