/*
 * Carries bytes between a PC side, made of a COM port and one TCP client, and a device reached
 * through the protocol engine. SetParams stores the engine and the settings and calls Start;
 * BeginStart does the common checks and opens the server, and StopBridge takes everything down. In
 * between, PumpTick hands COM bytes, client bytes and device frames to OnComBytes, OnClientBytes
 * and OnDeviceFrame, while SendOrder carries orders to the device. Pumping pauses while an order
 * or a session exchange runs.
 */
#include "gateways/BridgePanel.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/socket.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>

#include "core/Config.h"
#include "core/Helpers.h"
#include "core/UiServices.h"
#include "gateways/BridgeLog.h"
#include "link/ProtocolQLAP.h"
#include "link/QLAP.h"
#include "model/Latin1.h"
#include "platform/gui/FillSerialPorts.h"
#include "platform/gui/LcdWindow.h"
#include "platform/gui/SpeedButton.h"
#include "session/Pelmora.h"

BridgePanel::BridgePanel(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, int socketId, int timerId)
    : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL), timer_(this, timerId), pc_(this, socketId) {
  // Elapsed time counts from construction until ResetElapsed restarts it.
  startMs_ = Ui().Now();
}

BridgePanel::~BridgePanel() {
  // The timer goes first, so that no later tick takes the link from the worker again. The engine
  // is called below and therefore has to outlive the panel.
  timer_.Stop();
  // Nobody pumps the engine any more: its worker reads the link again (USB, RS485).
  if (engine_) engine_->DisThreadPoll(false);
}

// ---- shared controls ----

wxStaticBoxSizer* BridgePanel::MakeConfigBox() {
  const int item = wxALL | wxALIGN_CENTER_VERTICAL;
  auto* config = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Config"));
  wxStaticBox* box = config->GetStaticBox();
  config->Add(new wxStaticText(box, wxID_ANY, _("Serial Port")), 0, item, 5);
  // The form's 126 by 21 pixels, with the height a GTK choice needs to show its text.
  comChoice_ = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxSize(126, -1));
  // comNumbers_ runs parallel to the choice: entry i is the port number of item i. SelectCom and
  // ComNumberAt rely on this, and SelectCom also needs the numbers in ascending order.
  comNumbers_ = FillSerialPorts(comChoice_);
  config->Add(comChoice_, 0, item, 5);
  return config;
}

void BridgePanel::Arrange(wxSizer* config, const wxSize& logSize, wxSizer* bottom) {
  auto* grid = new wxFlexGridSizer(3, 1, 0, 0);
  grid->AddGrowableCol(0);
  // Only the middle row, the log, takes up extra height.
  grid->AddGrowableRow(1);
  grid->Add(config, 1, wxALL | wxEXPAND, 5);
  auto* logging = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Logging"));
  // Until this runs log_ is not created by this class's shared layout, so Arrange belongs before
  // the first message that should be seen.
  log_ = new wxTextCtrl(logging->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, logSize,
                        wxTE_MULTILINE | wxTE_RICH2 | wxTE_READONLY);
  // The form's size is where it starts; the window may be smaller.
  log_->SetMinSize(wxSize(logSize.x / 2, logSize.y / 2));
  logging->Add(log_, 1, wxALL | wxEXPAND, 5);
  grid->Add(logging, 1, wxALL | wxEXPAND, 5);
  grid->Add(bottom, 1, wxALL | wxEXPAND, 5);
  SetSizer(grid);
  Layout();
}

wxSpeedButton* BridgePanel::MakeSpeedButton(wxWindow* parent, const wxString& image) {
  return new wxSpeedButton(parent, wxID_ANY, wxEmptyString, image, wxDefaultPosition, wxSize(30, 30));
}

wxBoxSizer* BridgePanel::MakeStatusRow() {
  const int item = wxALL | wxALIGN_CENTER_VERTICAL;
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, _("Time Elapsed")), 0, item, 5);
  elapsed_ = new wxLCDWindow(this, wxDefaultPosition, wxSize(110, 34), 5);
  elapsed_->SetValue("0");
  row->Add(elapsed_, 0, item, 5);
  row->Add(new wxStaticText(this, wxID_ANY, _("Current Status")), 0, item, 5);
  start_ = MakeSpeedButton(this, _("./icons/toolbar/connect_creating.png"));
  stop_ = MakeSpeedButton(this, _("./icons/toolbar/connect_no.png"));
  row->Add(start_, 0, item, 5);
  row->Add(stop_, 0, item, 5);
  return row;
}

void BridgePanel::SetParams(CProtocolQLAP* engine, CConfig* config) {
  // Both pointers are set before Start, because BeginStart tests the engine and reads the port
  // settings through config_.
  engine_ = engine;
  config_ = config;
  Start();
}

int BridgePanel::ComNumberAt(int i) const {
  // No selection (-1) or an index past the end gives 0, which TakeComChoice takes as no port.
  return i >= 0 && i < static_cast<int>(comNumbers_.size()) ? comNumbers_[static_cast<size_t>(i)] : 0;
}

// ---- settings ----

int BridgePanel::ReadComSetting() {
  // Without settings, or with a number below 1, COM1 is used. The result is also selected in the
  // list, which adds it there if it is absent.
  int n = config_ ? sToI(config_->GetConnectionParam("vmodemCOM").ToStdString()) : 1;
  if (n < 1) n = 1;
  SelectCom(n);
  return n;
}

void BridgePanel::SelectCom(int number) {
  if (!comChoice_) return;
  auto at = std::find(comNumbers_.begin(), comNumbers_.end(), number);
  if (at == comNumbers_.end()) {
    // A port the serial layer does not find now (unplugged): shown all the same, in its place.
    at = std::lower_bound(comNumbers_.begin(), comNumbers_.end(), number);
    // The index is taken before the vector insert below, which invalidates the iterator, and it
    // places the item in both lists alike. With ports 1, 3 and 8 and a setting of 5, it is 2: COM5
    // goes between COM3 and COM8.
    const auto pos = static_cast<unsigned>(at - comNumbers_.begin());
    comChoice_->Insert(wxString::Format("COM%d", number), pos);
    at = comNumbers_.insert(at, number);
  }
  comChoice_->SetSelection(static_cast<int>(at - comNumbers_.begin()));
}

void BridgePanel::StoreComSetting(int number) {
  if (config_) config_->SetParamConexio("vmodemCOM", wxString::Format("%d", number));
}

// ---- start and stop ----

bool BridgePanel::BeginStart(const wxString& offline, const wxString& greeting, const wxString& socketFail,
                             wxString* portText) {
  // An offline engine ends the attempt before anything is touched: a running server and started_
  // stay as they are.
  if (!engine_ || !engine_->IsOnline()) {
    Log(offline);
    return false;
  }
  Log(greeting);
  ResetLine();
  comNumber_ = ReadComSetting();
  *portText = config_ ? config_->GetParamTcpIp("ipvmodemport") : wxString();
  // The server of an earlier start is closed first, so that it does not hold the port that Listen
  // asks for. started_ stays false until the end, so a failed Listen leaves the bridge marked as
  // not started.
  pc_.CloseServer();
  started_ = false;
  const int port = BridgePcSide::ParsePort(*portText);
  int typed = -1;
  if (wxString(*portText).Trim(true).Trim(false).empty() ||
      (ReadTypedCount(std::string(portText->utf8_str()), &typed) && typed == 0)) {
    // An empty setting is how a bridge is run with its COM port alone; 0 says the same, since a
    // COM choice stores an emptied port field as 0.
    Log("No TCP server asked for (the setting ipvmodemport is empty or 0)\r\n");
  } else if (port == 0) {
    // Set but not a port: no server rather than one on a port nobody asked for.
    Log(wxString::Format("TCP server not started: port \"%s\" is not from 1 to 65535\r\n", *portText));
  } else {
    const wxString address = BridgePcSide::ListenAddress(config_);
    if (!pc_.Listen(address, port)) {
      Log(socketFail + pc_.ServerError() + "\r\n");
      return false;
    }
    Log(wxString::Format("TCP server on %s:%d\r\n", address, port));
  }
  // Reached without a server too, when the port setting is empty, 0 or invalid: the bridge then
  // runs with its COM port alone.
  started_ = true;
  ResetElapsed();
  return true;
}

void BridgePanel::TakeComChoice() {
  const int number = ComNumberAt(comChoice_->GetSelection());
  if (number < 1) return;
  // Set before the port is reopened, since OpenCom opens comNumber_. In a bridge that is not
  // started the choice is only stored, and BeginStart reads it back from the settings.
  comNumber_ = number;
  StoreComSetting(number);
  if (started_ && pc_.ComNumber() != number) {
    pc_.CloseCom();
    OpenPcCom();
  }
}

void BridgePanel::StopBridge(int tries) {
  // Ticks end before the parts they use are closed. The result of the close order is not checked,
  // so the local ports are closed even when the device does not answer.
  timer_.Stop();
  SendOrder(kOrderComClose, nullptr, 0, tries);
  pc_.CloseCom();
  pc_.CloseServer();
  started_ = false;
}

bool BridgePanel::OpenCom(bool rtsToggle) {
  // A port already open under this number is kept as it is; rtsToggle then has no effect.
  if (pc_.ComOpen() && pc_.ComNumber() == comNumber_) return true;
  if (pc_.OpenCom(comNumber_, rtsToggle)) return true;
  Log("COMPORT open failure\r\n" + pc_.ComError() + "\r\n");
  return false;
}

void BridgePanel::ResetElapsed() {
  startMs_ = Ui().Now();
  // No elapsed time is -1, so ShowElapsed is sure to draw the new value.
  shownSeconds_ = -1;
  ShowElapsed();
}

void BridgePanel::ShowElapsed() {
  // A clock set back gives 0 rather than a negative time. Whole seconds are cut, not rounded: 2999
  // ms shows 2, and the display is written only when that number changes.
  const long seconds = static_cast<long>(std::max<int64_t>(0, Ui().Now() - startMs_) / 1000);
  if (seconds == shownSeconds_ || !elapsed_) return;
  shownSeconds_ = seconds;
  elapsed_->SetValue(wxString::Format("%ld", seconds));
}

// ---- pumping ----

bool BridgePanel::Busy() const { return orderInFlight_ || (session_ && session_->IsExchangeRunning()); }

bool BridgePanel::RefuseCommand() {
  // SendOrder marks an exchange on the session for each order, so with a session its own refusal
  // is asked; without one the flag of the running order decides.
  if (session_) return session_->RefuseWhileExchange();
  return orderInFlight_;
}

void BridgePanel::PumpTick(int ms) {
  // Before the busy check, so that the clock goes on during an order.
  ShowElapsed();
  if (!engine_ || Busy()) return;
  // From here the ticks read the link in place of the engine's worker; the destructor gives it
  // back.
  engine_->DisThreadPoll(true);
  pc_.Flush();
  unsigned char buffer[BridgePcSide::kChunk];
  // At most one chunk is read from the COM port per tick; what is left waits for a later one.
  const int n = pc_.ReadCom(buffer, sizeof buffer);
  if (n > 0) OnComBytes(buffer, n);
  ReadClient();
  PumpDevice(ms);
}

void BridgePanel::ReadClient() {
  unsigned char buffer[BridgePcSide::kChunk];
  const int n = pc_.ReadClient(buffer, sizeof buffer);
  if (n > 0) OnClientBytes(buffer, n);
}

void BridgePanel::PumpDevice(int ms) {
  if (!engine_) return;
  engine_->ReceiveAllIdens();
  engine_->ProcessRx(ms);
  // Takes every frame that is ready, not just one. Frame and payload are fetched anew in each
  // round because they belong to the answer just found.
  while (engine_->SearchAnswer(true)) {
    const unsigned char* frame = engine_->GetTramaRx();
    const unsigned char type = static_cast<unsigned char>(CQLAP::GetTQLAPFr(frame));
    const unsigned char subType = CProtocolQLAP::GetSubType(frame);
    unsigned short len = 0;
    const unsigned char* payload = engine_->GetData(&len);
    // A frame without payload is passed on with length 0, whatever GetData left in len.
    OnDeviceFrame(type, subType, payload, payload ? len : 0);
  }
}

// Returns the result of SendPacket, or false when there is no engine or the session does not know
// its target; in the latter case the log gives the reason.
bool BridgePanel::SendOrder(unsigned char order, const unsigned char* data, int len, int tries, bool noAck) {
  if (!engine_) return false;
  bool ok = false;
  AsOrder([&] {
    // Held by pointer because the mark is made only with a session, yet must last until the lambda
    // ends, early return included.
    std::unique_ptr<Cpelmora::ExchangeMark> mark;
    if (session_) {
      mark = std::make_unique<Cpelmora::ExchangeMark>(*session_);
      // To a device whose number the session does not know, the order would go to every device
      // and pass for heard though nobody acknowledged it.
      if (!session_->KnowWriteTarget()) {
        Log(wxString::Format("Order %d not sent: ", order) + model::FromLatin1(session_->GetLastError()) + "\r\n");
        return;
      }
    }
    engine_->GenOrderPacket(static_cast<char>(order), data, len, noAck);
    ok = engine_->SendPacket(tries, false);
  });
  return ok;
}

void BridgePanel::HandleSocketEvent(wxSocketEvent& event) {
  // pc_ works out what the event means, and only one client is served at a time. The connect and
  // loss hooks run before their log line.
  switch (pc_.OnSocketEvent(event.GetSocket(), event.GetSocketEvent())) {
    case BridgePcSide::Event::Connected:
      OnClientConnected();
      Log("***Client TCP Connected***\r\n");
      break;
    case BridgePcSide::Event::Refused:
      Log("***Second client refused: one client at a time***\r\n");
      break;
    case BridgePcSide::Event::Lost:
      OnClientLost();
      Log("***Client Disconnected***\r\n");
      break;
    case BridgePcSide::Event::Input:
      // During an order the bytes wait in the socket; a tick takes them afterwards.
      if (!Busy() && engine_) ReadClient();
      break;
    // Nothing is sent from here; PumpTick calls Flush on each tick that is not busy.
    case BridgePcSide::Event::Output:
    case BridgePcSide::Event::None:
      break;
  }
}

// ---- output ----

void BridgePanel::ToCom(const unsigned char* data, int len) {
  // A reader that does not keep up costs bytes instead of blocking the bridge's log of it: the
  // count of those dropped is reported.
  const size_t dropped = pc_.WriteCom(data, len);
  if (dropped) Log(wxString::Format("COM port not reading: %zu bytes dropped\r\n", dropped));
}

void BridgePanel::ToClient(const unsigned char* data, int len) {
  const size_t dropped = pc_.WriteClient(data, len);
  if (dropped) Log(wxString::Format("TCP client not reading: %zu bytes dropped\r\n", dropped));
}

// Without the checkbox, logging counts as on.
bool BridgePanel::LoggingOff() const { return loggingOff_ && loggingOff_->GetValue(); }

void BridgePanel::Log(const wxString& text) { bridgelog::Status(log_, text); }

void BridgePanel::LogTraffic(const unsigned char* data, int len, bool direction, bool textMode) {
  // LoggingOff is not consulted here, so a caller that honours the checkbox has to ask first.
  bridgelog::Traffic(log_, data, len, direction, textMode);
}
