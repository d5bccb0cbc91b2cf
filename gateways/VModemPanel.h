// The virtual modem bridge: alarm-panel software on the PC that expects a dial-up modem talks to
// this panel as if it were a Hayes modem, over a local COM port or a TCP client of the panel's
// server. The interpreter (session/Hayes.h) answers its AT commands and turns dialling, answering
// and hanging up into orders for the device, whose modem does the line work; the device reports
// line up (1, 10), line down (8, 11) and ring (15) (BridgeLineEvent). While the line is up the software's bytes go
// to the device as stream frames and the device's tunnel stream frames (0xA0) come back.
//
// The PC side for result codes and device bytes is the COM port once the software on it has sent
// something, else the TCP client. The device is asked to start its modem (ORDER_VMODEM_START)
// when the COM port opened; with the TCP server alone it is not, and a client's software dials
// all the same. See gateways/BridgePanel.h for the pump and what holds while an order is on its
// way.
#pragma once

#include "gateways/BridgePanel.h"
#include "session/Hayes.h"

class VModemPanel : public BridgePanel, private CHayes::Port {
 public:
  enum { SOCKETSMODEM_ID = wxID_HIGHEST + 2320, ID_TIMERCTRL };
  static constexpr int kTick = 25;  // ms
  static constexpr unsigned char kOrderVModemStart = 2;
  // The modem type entries' modes, in the order of the choice.
  static constexpr const char* VModemSelect = "012345A95244424242";
  // The entry shown at first: the first whose mode is the interpreter's initial one.
  static constexpr int kInitialModemType = 4;

  VModemPanel(wxWindow* parent, int id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  void Start() override;

  void OnStartBtLeftClick(wxCommandEvent& event);
  void OnStopBtLeftClick(wxCommandEvent& event);
  void OnChoiceCOMSelect(wxCommandEvent& event);
  void OnChoiceVModemSelect(wxCommandEvent& event);
  void OnCheckLogClick(wxCommandEvent& event);
  void OnTimerCtrlTrigger(wxTimerEvent& event);
  void SocketSModemEvent(wxSocketEvent& event);

  // Every chunk of PC bytes, from the COM port or the client.
  void ProcessFrameFromPC(const unsigned char* data, int len);
  void HayesSendOk() { hayes_.SendOk(); }
  void HayesSendConnect() { hayes_.SendConnect(); }
  void HayesSendRing() { hayes_.SendRing(); }
  void HayesSendNoCarrier() { hayes_.SendNoCarrier(); }
  void ShowRawFrame(const unsigned char* data, int len, bool direction);

  // ---- state and parts (tests, screenshots) ----
  const CHayes& Hayes() const { return hayes_; }
  bool IsComSide() const { return comSide_; }
  bool IsClientConnected() const { return clientConnected_; }
  wxChoice* GetModemChoice() const { return modemChoice_; }

 protected:
  void OnComBytes(const unsigned char* data, int len) override;
  void OnClientBytes(const unsigned char* data, int len) override;
  void OnDeviceFrame(unsigned char type, unsigned char subType, const unsigned char* payload, int len) override;
  void OnClientConnected() override { clientConnected_ = true; }
  void OnClientLost() override { clientConnected_ = false; }

 private:
  // CHayes::Port
  void SendResult(const unsigned char* bytes, int len) override;
  void SendOrder(unsigned char order, const unsigned char* data, int len) override;
  void SendStream(const unsigned char* data, int len) override;
  void LogCommand(const std::string& line) override;
  void LogResult(const std::string& text) override;
  void LogForwarded(const unsigned char* data, int len, bool direction) override;

  void BuildContent();
  bool OpenPcCom() override;
  void ResetLine() override;

  CHayes hayes_{*this};
  bool comSide_ = false;
  bool clientConnected_ = false;
  wxChoice* modemChoice_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};
