// The connection-settings dialog: the connection type (0 USB, 1 RS485, 2 TCP-IP, 3 Cloud), the
// serial port and speed of the serial connections, the cloud server's address and port and the
// label printer's address and port, all kept in the configuration store.
//
// Only OK changes the store; it ends the dialog with the chosen type. Exit, the close box and Esc
// end it with -1 and change nothing (the toolkit's own cancel result never comes out, so a caller
// cannot mistake it for a type). OK with no connection chosen leaves the stored type as it was
// and also ends with -1.
#pragma once

#include <wx/dialog.h>

class CConfig;
class wxChoice;
class wxSpeedButton;
class wxTextCtrl;

class ConfigDialog : public wxDialog {
 public:
  // The dialog always takes the id any, whatever `id` is.
  ConfigDialog(wxWindow* parent, int id = wxID_ANY);
  ~ConfigDialog() override;

  // Keeps the store and fills the controls from it (the port list from the ports present now).
  void SetCfg(CConfig* cfg);

  void OnSpeedButton1LeftClick(wxCommandEvent& event);  // OK
  void OnSpeedButton2LeftClick(wxCommandEvent& event);  // exit
  void OnChoice1Select(wxCommandEvent& event);
  void OnChoice2Select(wxCommandEvent& event);
  void OnChoice3Select(wxCommandEvent& event);

  // ---- controls (tests) ----
  wxChoice* GetConnectionChoice() const { return connection_; }
  wxChoice* GetPortChoice() const { return port_; }
  wxChoice* GetSpeedChoice() const { return speed_; }
  wxTextCtrl* GetModemPortField() const { return modemPort_; }
  wxTextCtrl* GetCloudAddressField() const { return cloudAddress_; }
  wxTextCtrl* GetCloudPortField() const { return cloudPort_; }
  wxTextCtrl* GetPrinterAddressField() const { return printerAddress_; }
  wxTextCtrl* GetPrinterPortField() const { return printerPort_; }
  wxSpeedButton* GetOkButton() const { return okButton_; }
  wxSpeedButton* GetExitButton() const { return exitButton_; }

 private:
  void BuildContent(wxWindow* parent);
  void GrowToContent();
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void Finish(int result);

  CConfig* cfg_ = nullptr;
  wxChoice* connection_ = nullptr;
  wxChoice* port_ = nullptr;
  wxChoice* speed_ = nullptr;
  wxTextCtrl* modemPort_ = nullptr;
  wxTextCtrl* cloudAddress_ = nullptr;
  wxTextCtrl* cloudPort_ = nullptr;
  wxTextCtrl* printerAddress_ = nullptr;
  wxTextCtrl* printerPort_ = nullptr;
  wxSpeedButton* okButton_ = nullptr;
  wxSpeedButton* exitButton_ = nullptr;
};
