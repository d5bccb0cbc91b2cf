#include "app/LoginDlg.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/WxUiServices.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/UiServices.h"
#include "platform/gui/SpeedButton.h"

namespace {

wxFont LabelFont() {
  return wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxS("Consolas"));
}

}  // namespace

LoginDlg::LoginDlg(wxWindow* parent, CLanguage* language) : lang_(language) {
  Create(parent, wxID_ANY, _("Orsel Login"), wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxRAISED_BORDER | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU);

  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Login"));
  // Three columns; the rows follow from the items.
  auto* grid = new wxFlexGridSizer(0, 3, 10, 5);

  userLabel_ = new wxStaticText(this, wxID_ANY, _("email/user"));
  userLabel_->SetFont(LabelFont());
  grid->Add(userLabel_, 0, wxALL, 5);
  const wxString users[] = {_("instal"), _("master")};
  userBox_ = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(180, 21), 2, users,
                            wxTE_PROCESS_ENTER);
  userBox_->SetSelection(0);
  userBox_->SetFont(LabelFont());
  grid->Add(userBox_, 1, wxALL | wxALIGN_CENTER_VERTICAL, 6);
  grid->Add(0, 0, 2, wxALL | wxALIGN_CENTER, 6);

  passLabel_ = new wxStaticText(this, wxID_ANY, _("Password"), wxDefaultPosition, wxSize(58, 20));
  passLabel_->SetFont(LabelFont());
  grid->Add(passLabel_, 0, wxALL | wxEXPAND, 5);
  passField_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(180, 21),
                              wxTE_PASSWORD | wxTE_PROCESS_ENTER);
  grid->Add(passField_, 1, wxALL | wxALIGN_CENTER_VERTICAL, 6);
  grid->Add(0, 0, 7, wxALL | wxALIGN_CENTER, 6);

  serverLabel_ = new wxStaticText(this, wxID_ANY, _("Server"));
  grid->Add(serverLabel_, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  serverField_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(180, 22),
                                wxTE_PASSWORD | wxTE_PROCESS_ENTER);
  grid->Add(serverField_, 1, wxALL | wxALIGN_CENTER, 5);
  grid->Add(0, 0, 1, wxALL | wxALIGN_CENTER, 5);

  remember_ = new wxCheckBox(this, wxID_ANY, _("Remember me"));
  remember_->SetValue(false);
  grid->Add(remember_, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  box->Add(grid, 2, wxALL | wxEXPAND, 15);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // A missing icon leaves a plain button; the dialog still works.
  wxBitmap ok = wxSpeedButton::LoadImage(_("./icons/toolbar/ok.png"));
  okButton_ = new wxBitmapButton(this, wxID_ANY, ok.IsOk() ? ok : wxBitmap(16, 16));
  row->Add(okButton_, 1, wxALL, 5);
  box->Add(row, 0, wxALL | wxSHAPED | wxALIGN_CENTER_HORIZONTAL, ConvertDialogToPixels(wxSize(10, 0)).x);

  SetSizer(box);
  SetClientSize(450, 250);
  Layout();
  okButton_->SetDefault();
  okButton_->SetFocus();

  okButton_->Bind(wxEVT_BUTTON, &LoginDlg::OnBitmapButton1Click, this);
  userBox_->Bind(wxEVT_TEXT_ENTER, &LoginDlg::OnBitmapButton1Click, this);
  passField_->Bind(wxEVT_TEXT_ENTER, &LoginDlg::OnBitmapButton1Click, this);
  // Enter in the server field is taken here, so that it neither logs in nor presses the default
  // button: the user may still be typing the host.
  serverField_->Bind(wxEVT_TEXT_ENTER, &LoginDlg::OnServerEnter, this);
  Bind(wxEVT_KEY_DOWN, &LoginDlg::OnEnter, this);
  Bind(wxEVT_CLOSE_WINDOW, &LoginDlg::OnClose, this);

  userLabel_->SetLabel(Text("MSG_DLG_SELECTUSER"));
  passLabel_->SetLabel(Text("MSG_DLG_PASS"));
}

LoginDlg::~LoginDlg() = default;

wxString LoginDlg::Text(const char* key) const {
  return lang_ ? lang_->GetAppMiss(key) : wxString::FromAscii(key);
}

void LoginDlg::SetConfig(CConfig* config) {
  config_ = config;
  if (config_ == nullptr) return;
  const wxString server = config_->GetParamTcpIp(wxS("ipclouddest"));
  config_->SetSessionServer(server);
  serverField_->ChangeValue(server);
  const wxString user = config_->GetParamEng(wxS("defuser"));
  if (!user.empty()) userBox_->SetValue(user);
  const wxString pass = config_->GetParamEng(wxS("defpass"));
  if (!pass.empty()) passField_->ChangeValue(pass);
}

void LoginDlg::Log() {
  if (config_ == nullptr || inLog_) return;
  inLog_ = true;
  const wxString server = serverField_->GetValue();
  if (!server.empty()) config_->SetSessionServer(server);
  const wxString user = userBox_->GetValue();
  const wxString pass = passField_->GetValue();
  // A cloud account is checked under the program's progress dialog: it belongs over this
  // dialog, which stays on top and would hide it (and its Cancel button) over the main window.
  auto* programUi = dynamic_cast<WxUiServices*>(&Ui());
  wxWindow* progressParent = programUi ? programUi->GetParentWindow() : nullptr;
  if (programUi) programUi->SetParent(this);
  const int level = config_->Login(user, pass);
  if (programUi) programUi->SetParent(progressParent);
  if (level < 0) {
    // A login that could not even be asked (no cloud server set) says why; a refusal says so.
    const wxString why = config_->GetLastError();
    wxMessageBox(why.empty() ? Text("codeError ") : why, wxS("Message"), wxOK | wxCENTRE | wxICON_INFORMATION, this);
  } else {
    if (remember_->IsChecked()) Remember(user, pass, server);
    wxMessageBox(Text("logged ") + user, wxS("Message"), wxOK | wxCENTRE | wxICON_INFORMATION, this);
  }
  inLog_ = false;
  Finish();
}

void LoginDlg::Remember(const wxString& user, const wxString& pass, const wxString& server) {
  // A setting the file cannot hold is refused by the store; say so rather than let the user
  // believe it was kept.
  bool kept = config_->SetParamTcpIp(wxS("ipclouddest"), server);
  kept = config_->SetRememberPass(pass) && kept;
  kept = config_->SetRememberUser(user) && kept;
  const bool saved = config_->Save();
  if (saved && kept) return;
  wxString reason = saved ? wxString() : config_->GetLastError();
  if (reason.empty()) reason = Text("MSG_ERROR_WRITE_FILE") + wxS("config.xml");
  wxMessageBox(reason, Text("MSG_DLG_TIT_ERROR"), wxOK | wxCENTRE | wxICON_ERROR, this);
}

void LoginDlg::OnBitmapButton1Click(wxCommandEvent&) { Log(); }

void LoginDlg::OnEnter(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_RETURN) {
    Log();
    return;
  }
  event.Skip();
}

void LoginDlg::OnServerEnter(wxCommandEvent&) {}

void LoginDlg::OnClose(wxCloseEvent&) { Finish(); }

void LoginDlg::Finish() {
  if (IsModal()) {
    EndModal(wxID_CANCEL);
  } else {
    SetReturnCode(wxID_CANCEL);
    Hide();
  }
}
