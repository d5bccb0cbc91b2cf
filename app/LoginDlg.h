// The login dialog: a local user name or a cloud account (a name with "@") and its password,
// optionally the cloud server. The check is the configuration store's (CConfig::Login), which
// records the privilege level (-1 when refused) and the cloud-account flag; the caller reads both
// there once the dialog has closed. One attempt per showing: the dialog closes after it. A cloud
// account is checked while the window keeps running, under a progress dialog over this one whose
// Cancel refuses the login with its reason.
//
// Enter in the user box or the password field logs in; Enter in the server field does nothing
// (it must not press the default OK button either). "Remember me" keeps the user, the password
// and the server in the store and writes "config.xml" (the store keeps the password enciphered,
// in an owner-only file); no password is ever logged.
#pragma once

#include <wx/dialog.h>

class CConfig;
class CLanguage;
class wxBitmapButton;
class wxCheckBox;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

class LoginDlg : public wxDialog {
 public:
  LoginDlg(wxWindow* parent, CLanguage* language);
  ~LoginDlg() override;

  // Keeps the store and fills the fields from it; also makes the configured cloud host
  // ("ipclouddest") the store's session server.
  void SetConfig(CConfig* config);
  // The login attempt; closes the dialog afterwards.
  void Log();

  void OnBitmapButton1Click(wxCommandEvent& event);
  void OnEnter(wxKeyEvent& event);

  // ---- controls (tests) ----
  wxComboBox* GetUserBox() const { return userBox_; }
  wxTextCtrl* GetPassField() const { return passField_; }
  wxTextCtrl* GetServerField() const { return serverField_; }
  wxCheckBox* GetRememberBox() const { return remember_; }
  wxBitmapButton* GetOkButton() const { return okButton_; }
  wxStaticText* GetUserLabel() const { return userLabel_; }
  wxStaticText* GetPassLabel() const { return passLabel_; }
  wxStaticText* GetServerLabel() const { return serverLabel_; }

 private:
  void OnServerEnter(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void Finish();
  wxString Text(const char* key) const;
  void Remember(const wxString& user, const wxString& pass, const wxString& server);

  CLanguage* lang_;
  CConfig* config_ = nullptr;
  bool inLog_ = false;

  wxComboBox* userBox_ = nullptr;
  wxTextCtrl* passField_ = nullptr;
  wxTextCtrl* serverField_ = nullptr;
  wxCheckBox* remember_ = nullptr;
  wxBitmapButton* okButton_ = nullptr;
  wxStaticText* userLabel_ = nullptr;
  wxStaticText* passLabel_ = nullptr;
  wxStaticText* serverLabel_ = nullptr;
};
