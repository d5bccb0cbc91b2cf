/*
 * Carries bytes both ways between alarm-panel software on the PC and the device's serial port. The
 * timer drives PumpTick, and BridgePanel's hooks are answered here: OnComBytes and OnClientBytes
 * end in Forward, which sends stream frames, while OnDeviceFrame hands device bytes to the COM
 * port and the TCP client. linkOpen_ gates what goes to the device, and comSide_ gates what comes
 * back to the COM port. Both are set by local events as well as by the device's line events, so a
 * change to one handler has to be checked against the others.
 */
#include "gateways/VCOMPanel.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/socket.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "core/Config.h"
#include "core/Helpers.h"
#include "core/UiServices.h"
#include "link/ProtocolQLAP.h"
#include "link/QLAP.h"
#include "platform/gui/SpeedButton.h"
#include "session/Pelmora.h"

namespace {

// Hex text as typed: anything but ASCII counts as a non-hex character (0).
std::string AsciiOf(const wxString& text) {
  // Each non-ASCII character becomes exactly one '?', so the digits after it keep their place in
  // their pairs.
  std::string out;
  out.reserve(text.length());
  for (wxUniChar c : text) out += c.GetValue() < 0x80 ? static_cast<char>(c.GetValue()) : '?';
  return out;
}

}  // namespace

// Socket events are matched by id, so this must be the same SOCKETSCOM_ID the constructor hands to
// BridgePanel. The timer is bound in the constructor instead.
wxBEGIN_EVENT_TABLE(VCOMPanel, wxPanel)
  EVT_SOCKET(VCOMPanel::SOCKETSCOM_ID, VCOMPanel::SocketSModemEvent)
wxEND_EVENT_TABLE()

VCOMPanel::VCOMPanel(Cpelmora* controller, wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : BridgePanel(parent, id, pos, size, SOCKETSCOM_ID, ID_TIMERCTRL) {
  session_ = controller;
  BuildContent();
  Bind(wxEVT_TIMER, &VCOMPanel::OnTimerCtrlTrigger, this, ID_TIMERCTRL);
  // Ticks run from construction, at 15 ms, until a successful Start sets 10 ms.
  timer_.Start(kTickBeforeStart);
}

void VCOMPanel::BuildContent() {
  const int item = wxALL | wxALIGN_CENTER_VERTICAL;
  wxStaticBoxSizer* config = MakeConfigBox();
  // Controls laid out in a static box sizer are made children of its box, not of the panel.
  wxStaticBox* box = config->GetStaticBox();
  config->Add(new wxStaticText(box, wxID_ANY, _("TCPServer VCOM"), wxDefaultPosition, wxSize(38, 14)), 1, item, 5);
  portField_ = new wxTextCtrl(box, wxID_ANY, wxEmptyString);
  config->Add(portField_, 1, item, 5);
  loggingOff_ = new wxCheckBox(box, wxID_ANY, _("Loggin Off"));
  config->Add(loggingOff_, 1, item, 5);
  textMode_ = new wxCheckBox(box, wxID_ANY, _("Text Mode"));
  config->Add(textMode_, 1, item, 5);
  config->Add(new wxStaticText(box, wxID_ANY, _("send hexdata"), wxDefaultPosition, wxSize(2, 14)), 1, item, 5);
  hexField_ = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(123, 22));
  config->Add(hexField_, 1, item, 5);

  wxBoxSizer* bottom = MakeStatusRow();
  send_ = MakeSpeedButton(this, _("./icons/toolbar/upload.png"));
  bottom->Add(send_, 0, item, 5);
  const wxBitmap ok = wxSpeedButton::LoadImage("./icons/estat/ok.png");
  // If the picture does not load, a 16 by 16 bitmap keeps the button usable.
  ch1_ = new wxBitmapButton(this, wxID_ANY, ok.IsOk() ? ok : wxBitmap(16, 16));
  ch1_->SetToolTip(_("TEST CH1"));
  ch2_ = new wxBitmapButton(this, wxID_ANY, ok.IsOk() ? ok : wxBitmap(16, 16));
  ch2_->SetToolTip(_("TEST CH2"));
  bottom->Add(ch1_, 0, item, 5);
  bottom->Add(ch2_, 0, item, 5);
  Arrange(config, wxSize(1027, 521), bottom);

  start_->Bind(wxEVT_COMMAND_LEFT_CLICK, &VCOMPanel::OnStartBtLeftClick, this);
  stop_->Bind(wxEVT_COMMAND_LEFT_CLICK, &VCOMPanel::OnStopBtLeftClick, this);
  send_->Bind(wxEVT_COMMAND_LEFT_CLICK, &VCOMPanel::OnBtSendLeftClick, this);
  ch1_->Bind(wxEVT_BUTTON, &VCOMPanel::OnBtCh1Click, this);
  ch2_->Bind(wxEVT_BUTTON, &VCOMPanel::OnBtCh2Click, this);
  loggingOff_->Bind(wxEVT_CHECKBOX, &VCOMPanel::OnCheckLogClick, this);
  comChoice_->Bind(wxEVT_CHOICE, &VCOMPanel::OnChoiceCOMSelect, this);
}

// With linkOpen_ false, Forward drops PC bytes until a COM port opens, a client connects or the
// device reports the line up.
void VCOMPanel::ResetLine() { linkOpen_ = comSide_ = clientConnected_ = false; }

void VCOMPanel::Start() {
  wxString portText;
  if (!BeginStart("** Need to be Online before Start Virtual COMPORT **\r\n", "** DEVICE ONLINE **\r\n",
                  "UNABLE TO CREATE VCOM SOCKET\r\n", &portText)) {
    return;
  }
  // ChangeValue, unlike SetValue, raises no text event.
  portField_->ChangeValue(portText);
  // The result is not needed: without a COM port the ticks still run, and a TCP client opens the
  // line through OnClientConnected.
  OpenPcCom();
  timer_.Start(kTick);
}

bool VCOMPanel::OpenPcCom() {
  if (!OpenCom(false)) return false;
  // The line counts as open at once, without waiting for LINE_UP, so the first bytes from the port
  // are already forwarded.
  linkOpen_ = true;
  comSide_ = true;
  return true;
}

void VCOMPanel::OnStartBtLeftClick(wxCommandEvent&) {
  if (RefuseCommand()) return;
  Start();
  wxString answer = "2";
  if (!Ui().PromptText("deviceCOM", "deviceCOM", answer)) answer.clear();
  // The order carries the port in one byte, so only the low eight bits go out: a typed 258 is sent
  // as 2.
  const unsigned char port = static_cast<unsigned char>(sToI(answer.ToStdString()) & 0xFF);
  SendOrder(kOrderComOpen, &port, 1, 3);
}

void VCOMPanel::OnStopBtLeftClick(wxCommandEvent&) {
  if (!RefuseCommand()) StopBridge(1);
}

void VCOMPanel::OnBtSendLeftClick(wxCommandEvent&) {
  const std::string text = AsciiOf(hexField_->GetValue());
  if (text.size() < 2) return;
  // Checked before the conversion, because 512 characters fill the 256-byte buffer below exactly.
  // Longer text is refused whole instead of being cut.
  if (text.size() > static_cast<size_t>(kMaxHexChars)) {
    Ui().Inform(wxString::Format(_("The hex data holds %zu characters; at most %d (%d bytes) can be sent."),
                                 text.size(), kMaxHexChars, kMaxHexChars / 2),
                _("send hexdata"), UiServices::KIND_ERROR);
    return;
  }
  // A stream frame sent while an order waits would take the order's place in the engine.
  if (RefuseCommand()) return;
  unsigned char bytes[kMaxHexChars / 2] = {};
  AsciiChainToHex(text.c_str(), bytes, sizeof bytes);
  // Two characters make a byte and an odd last one is left out: "41424" has 5 characters, and 5 /
  // 2 sends 2 bytes.
  const int n = static_cast<int>(text.size() / 2);
  if (!linkOpen_ || !engine_) return;
  engine_->SendStreamPkt(bytes, n);
  if (!LoggingOff()) ShowRawFrame(bytes, n, true);
}

void VCOMPanel::OnBtCh1Click(wxCommandEvent&) { ChannelTest(0); }

void VCOMPanel::OnBtCh2Click(wxCommandEvent&) { ChannelTest(1); }

// Sends the test order with two data bytes, 0x35 and 0x52 unless the hex field replaces them. The
// first typed pair replaces a, the second b: with "41" the order carries 0x41 and 0x52, with
// "4142" it carries 0x41 and 0x42.
void VCOMPanel::ChannelTest(unsigned char channel) {
  if (!session_ || RefuseCommand()) return;
  const std::string text = AsciiOf(hexField_->GetValue());
  unsigned char a = 0x35;
  unsigned char b = 0x52;
  unsigned char typed[2] = {};
  if (text.size() >= 2) {
    AsciiChainToHex(text.c_str(), typed, 1, 2);
    a = typed[0];
  }
  if (text.size() >= 4) {
    AsciiChainToHex(text.c_str() + 2, typed + 1, 1, 2);
    b = typed[1];
  }
  AsOrder([&] { session_->SendOrderPacket(kOrderChannel, channel, a, b, 0x30, 0, 1); });
}

// Nothing to do on the click: LoggingOff() is asked again for each chunk.
void VCOMPanel::OnCheckLogClick(wxCommandEvent&) {}

void VCOMPanel::OnChoiceCOMSelect(wxCommandEvent&) {
  // The typed server port is stored with the choice; the server takes it at the next start.
  if (config_) config_->SetParamTcpIp("ipvmodemport", wxString::Format("%d", sToI(AsciiOf(portField_->GetValue()))));
  TakeComChoice();
}

void VCOMPanel::OnTimerCtrlTrigger(wxTimerEvent&) { PumpTick(kTick); }

void VCOMPanel::SocketSModemEvent(wxSocketEvent& event) { HandleSocketEvent(event); }

void VCOMPanel::OnClientConnected() {
  // A client opens the line without a device event. Clearing comSide_ stops device bytes going to
  // the COM port until software there sends something again.
  linkOpen_ = true;
  clientConnected_ = true;
  comSide_ = false;
}

// linkOpen_ stays as it is, since the COM port may still be using the line.
void VCOMPanel::OnClientLost() { clientConnected_ = false; }

void VCOMPanel::OnComBytes(const unsigned char* data, int len) {
  comSide_ = true;
  Forward(data, len);
}

void VCOMPanel::OnClientBytes(const unsigned char* data, int len) { ProcessFrameFromPC(data, len); }

void VCOMPanel::ProcessFrameFromPC(const unsigned char* data, int len) { Forward(data, len); }

void VCOMPanel::Forward(const unsigned char* data, int len) {
  // While the line is down the PC's bytes have nowhere to go.
  if (!linkOpen_ || !engine_ || len <= 0) return;
  engine_->SendStreamPkt(data, len);
  if (!LoggingOff()) ShowRawFrame(data, len, false);
}

void VCOMPanel::OnDeviceFrame(unsigned char type, unsigned char subType, const unsigned char* payload, int len) {
  if (type == FT_STREAM || type == FT_COM_STREAM) {
    if (!payload || len <= 0) return;
    // Two separate tests, so with a COM side and a client both present each gets the same bytes.
    if (comSide_) ToCom(payload, len);
    if (pc_.HasClient()) ToClient(payload, len);
    // The low four bits of the subtype give the logged direction: 0x11 gives 1 and logs false,
    // 0x12 gives 2 and logs true.
    if (!LoggingOff()) ShowRawFrame(payload, len, (subType & 0x0F) != 1);
    return;
  }
  // A line event is a command whose first byte is 0 and whose second is the event code; the length
  // test protects the read of payload[1].
  if (type != FT_COMMAND || !payload || len < 2 || payload[0] != 0x00) return;
  CSerial& serial = pc_.Serial();
  switch (payload[1]) {
    case LINE_DOWN:
    case LINE_DOWN_CLOSED:
      // From here Forward and the send button drop their bytes, and the lowered DTR and RTS show
      // the PC software that the line is gone.
      linkOpen_ = false;
      serial.SetDTR(false);
      serial.SetRTS(false, CSerial::RTS_MODE_DISABLE);
      break;
    case LINE_UP:
      linkOpen_ = true;
      serial.SetDTR(true);
      serial.SetRTS(true, CSerial::RTS_MODE_DISABLE);  // any mode but 254: RTS follows the sending
      break;
    default:
      break;
  }
}

void VCOMPanel::ShowRawFrame(const unsigned char* data, int len, bool direction) {
  LogTraffic(data, len, direction, textMode_->GetValue());
}
