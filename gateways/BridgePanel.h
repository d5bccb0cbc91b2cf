// What the two bridge panels (virtual COM port, virtual modem) share: the PC side (a COM port and a
// TCP server with one client, gateways/BridgePc.h), the traffic log, the elapsed-time counter, the
// COM port choice, and the pump that carries the device's frames from the protocol engine.
//
// The pump. A timer tick flushes what the PC side still owes, reads what the COM port and the
// client hold, and then takes every complete frame the engine has queued (stream frames, line
// events), in arrival order; the engine keeps those frames for us across its own exchanges. An
// order the bridge sends first carries what is queued to the PC, so the device's bytes keep their
// order. While an order waits for its acknowledgement (its wait runs the event loop, and so
// nested ticks and socket events) or any other exchange of the session runs, ticks and socket
// reads leave the engine and the PC side alone; bytes wait where they are. Orders hold the
// session's exchange mark, so the panel is not destroyed while one is on its way. The engine's
// worker is kept from the link while the panel pumps and gets it back when the panel goes.
//
// The elapsed-time counter shows real seconds since the bridge started (the GUI seam's clock).
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdint>
#include <vector>

#include "gateways/BridgePc.h"

class CConfig;
class CProtocolQLAP;
class Cpelmora;
class wxBoxSizer;
class wxSizer;
class wxStaticBoxSizer;
class wxCheckBox;
class wxChoice;
class wxLCDWindow;
class wxSocketEvent;
class wxSpeedButton;
class wxTextCtrl;

// BridgeLineEvent: the code in payload byte 1 of a device notification (an FT_COMMAND frame whose
// payload begins with CMD_ORDER) by which the device reports the state of a bridged line.
enum BridgeLineEvent : unsigned char {
  LINE_UP_MODEM = 1,      // line up (virtual modem only)
  LINE_DOWN = 8,          // line down
  LINE_UP = 10,           // line up
  LINE_DOWN_CLOSED = 11,  // line down
  LINE_RING = 15,         // ring (virtual modem only)
};

class BridgePanel : public wxPanel {
 public:
  static constexpr unsigned char kOrderComClose = 11;  // the device closes its port, hangs up

  ~BridgePanel() override;

  // The session whose exchange mark the bridge's orders hold and whose running exchanges its
  // ticks wait for (not owned; may stay null).
  void SetPelmora(Cpelmora* session) { session_ = session; }
  // The engine to pump and the settings; starts the bridge.
  void SetParams(CProtocolQLAP* engine, CConfig* config);
  // The start sequence (also the start button's).
  virtual void Start() = 0;

  // ---- parts (tests, screenshots) ----
  wxTextCtrl* GetLog() const { return log_; }
  wxChoice* GetComChoice() const { return comChoice_; }
  wxCheckBox* GetLoggingOffBox() const { return loggingOff_; }
  wxLCDWindow* GetElapsedDisplay() const { return elapsed_; }
  wxSpeedButton* GetStartButton() const { return start_; }
  wxSpeedButton* GetStopButton() const { return stop_; }
  wxTimer& GetTimer() { return timer_; }
  BridgePcSide& Pc() { return pc_; }
  // The COM port number the bridge uses (1 or more).
  int GetComNumber() const { return comNumber_; }
  // The COM number of choice entry i; 0 outside the list.
  int ComNumberAt(int i) const;
  // The TCP port the server listens on; 0 without a server.
  int ListeningPort() const { return pc_.ServerPort(); }

 protected:
  BridgePanel(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, int socketId, int timerId);

  // ---- shared controls ----
  // The "Config" box, holding "Serial Port" and the COM port choice so far.
  wxStaticBoxSizer* MakeConfigBox();
  wxSpeedButton* MakeSpeedButton(wxWindow* parent, const wxString& image);
  // The bottom row: "Time Elapsed", the counter, "Current Status", the start and stop buttons.
  wxBoxSizer* MakeStatusRow();
  // The panel's layout: a grid of three rows (the config box, the "Logging" box with the log of
  // the form's size `logSize`, which takes the extra room, and the bottom row).
  void Arrange(wxSizer* config, const wxSize& logSize, wxSizer* bottom);

  // ---- settings ----
  // "vmodemCOM" of the current connection map; 1 when missing or below 1. The choice shows it.
  int ReadComSetting();
  void SelectCom(int number);
  void StoreComSetting(int number);

  // ---- start and stop ----
  // The start sequence up to the server: the link must be online (else `offline` is logged),
  // `greeting` is logged, the line state reset (ResetLine), the COM port number read, the server
  // replaced (a client still connected goes with the old one) on the port of "ipvmodemport" (its
  // text in *portText): an empty setting or 0 asks for no server (said in the log), a port outside
  // 1..65535 is refused with an error line and no server, one that cannot listen logs
  // `socketFail` and why. False when the start ends there; else the elapsed time starts anew.
  bool BeginStart(const wxString& offline, const wxString& greeting, const wxString& socketFail, wxString* portText);
  // Opens COM comNumber_ (kept when it is open already); a failure is logged with its reason.
  bool OpenCom(bool rtsToggle);
  // Opens the PC's COM port as the bridge uses it; true when open.
  virtual bool OpenPcCom() = 0;
  // A start that found the link online begins by forgetting the bridge's line and PC-side state.
  virtual void ResetLine() = 0;
  // The COM port choice: the number chosen is stored and, while the bridge runs, the PC's port
  // changes to it at once.
  void TakeComChoice();
  // The stop button: no more ticks, the device's port closed (ORDER_COM_CLOSE with `tries`), the
  // PC side closed.
  void StopBridge(int tries);
  void ResetElapsed();
  void ShowElapsed();

  // ---- pumping ----
  // True while ticks and socket reads must leave the engine and the PC side alone.
  bool Busy() const;
  // For command handlers: true (the user told when there is a session) while they must not run.
  bool RefuseCommand();
  // A tick: the elapsed time, then, unless busy, the PC side and the device's frames.
  void PumpTick(int ms);
  // Every complete frame the engine holds, to OnDeviceFrame in arrival order.
  void PumpDevice(int ms);
  // An order for the device (queue pumped first, exchange mark held); the send's result. With a
  // session, the order goes out only to a device the session knows or learns by a read first (or,
  // on RS485, to every device when the user says so); otherwise false, the session's reason logged.
  bool SendOrder(unsigned char order, const unsigned char* data, int len, int tries, bool noAck = false);
  // Runs `send` (which sends one order through the session) as SendOrder does.
  template <class Send>
  void AsOrder(Send&& send) {
    PumpDevice(0);
    orderInFlight_ = true;
    send();
    orderInFlight_ = false;
  }
  void HandleSocketEvent(wxSocketEvent& event);
  void ReadClient();

  // ---- output ----
  void ToCom(const unsigned char* data, int len);
  void ToClient(const unsigned char* data, int len);
  bool LoggingOff() const;
  void Log(const wxString& text);
  void LogTraffic(const unsigned char* data, int len, bool direction, bool textMode);

  // ---- what each bridge does ----
  virtual void OnComBytes(const unsigned char* data, int len) = 0;
  virtual void OnClientBytes(const unsigned char* data, int len) = 0;
  virtual void OnDeviceFrame(unsigned char type, unsigned char subType, const unsigned char* payload, int len) = 0;
  virtual void OnClientConnected() {}
  virtual void OnClientLost() {}

  Cpelmora* session_ = nullptr;
  CProtocolQLAP* engine_ = nullptr;
  CConfig* config_ = nullptr;
  wxTimer timer_;
  BridgePcSide pc_;
  int comNumber_ = 1;
  bool started_ = false;  // the last Start got past its server

  wxTextCtrl* log_ = nullptr;
  wxChoice* comChoice_ = nullptr;
  wxCheckBox* loggingOff_ = nullptr;
  wxLCDWindow* elapsed_ = nullptr;
  wxSpeedButton* start_ = nullptr;
  wxSpeedButton* stop_ = nullptr;

 private:
  std::vector<int> comNumbers_;  // of the choice's entries
  int64_t startMs_ = 0;
  long shownSeconds_ = -1;
  bool orderInFlight_ = false;
};
