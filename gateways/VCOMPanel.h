// The virtual COM bridge: alarm-panel software on the PC talks to a serial port of the connected
// device as if that port were local. The PC side is a local COM port, a TCP client of the panel's
// server, or both; PC bytes go to the device as stream frames while the line is open, and the
// device's stream frames (device stream 0x70, tunnel stream 0xA0) come back to the PC side. The
// device opens and closes the line with its line events (10 up, 8 or 11 down).
//
// The start button also asks the device to open one of its own serial ports; the stop button
// closes it and ends the bridge. The hex field sends typed bytes, and the two channel-test
// buttons send the channel-test order. See gateways/BridgePanel.h for the pump, the PC side and
// what holds while an order is on its way.
#pragma once

#include "gateways/BridgePanel.h"

class wxBitmapButton;

class VCOMPanel : public BridgePanel {
 public:
  enum { SOCKETSCOM_ID = wxID_HIGHEST + 2310, ID_TIMERCTRL };
  static constexpr int kTickBeforeStart = 15;  // ms
  static constexpr int kTick = 10;
  static constexpr int kMaxHexChars = 512;  // 256 bytes
  static constexpr unsigned char kOrderComOpen = 10;
  static constexpr unsigned char kOrderChannel = 42;

  VCOMPanel(Cpelmora* controller, wxWindow* parent, int id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize);

  void Start() override;

  void OnStartBtLeftClick(wxCommandEvent& event);
  void OnStopBtLeftClick(wxCommandEvent& event);
  void OnBtSendLeftClick(wxCommandEvent& event);
  void OnBtCh1Click(wxCommandEvent& event);
  void OnBtCh2Click(wxCommandEvent& event);
  void OnCheckLogClick(wxCommandEvent& event);
  void OnChoiceCOMSelect(wxCommandEvent& event);
  void OnTimerCtrlTrigger(wxTimerEvent& event);
  void SocketSModemEvent(wxSocketEvent& event);

  // A chunk from the TCP client: to the device while the line is open.
  void ProcessFrameFromPC(const unsigned char* data, int len);
  // One traffic line (hex, or text in text mode).
  void ShowRawFrame(const unsigned char* data, int len, bool direction);

  // ---- state and parts (tests, screenshots) ----
  bool IsLinkOpen() const { return linkOpen_; }
  bool IsComSide() const { return comSide_; }
  bool IsClientConnected() const { return clientConnected_; }
  wxTextCtrl* GetPortField() const { return portField_; }
  wxTextCtrl* GetHexField() const { return hexField_; }
  wxCheckBox* GetTextModeBox() const { return textMode_; }
  wxSpeedButton* GetSendButton() const { return send_; }
  wxBitmapButton* GetCh1Button() const { return ch1_; }
  wxBitmapButton* GetCh2Button() const { return ch2_; }

 protected:
  void OnComBytes(const unsigned char* data, int len) override;
  void OnClientBytes(const unsigned char* data, int len) override;
  void OnDeviceFrame(unsigned char type, unsigned char subType, const unsigned char* payload, int len) override;
  void OnClientConnected() override;
  void OnClientLost() override;

 private:
  void BuildContent();
  void ChannelTest(unsigned char channel);
  bool OpenPcCom() override;
  void ResetLine() override;
  void Forward(const unsigned char* data, int len);

  bool linkOpen_ = false;
  bool comSide_ = false;
  bool clientConnected_ = false;

  wxTextCtrl* portField_ = nullptr;
  wxTextCtrl* hexField_ = nullptr;
  wxCheckBox* textMode_ = nullptr;
  wxSpeedButton* send_ = nullptr;
  wxBitmapButton* ch1_ = nullptr;
  wxBitmapButton* ch2_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};
