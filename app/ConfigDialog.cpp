/*
 * Builds the form by hand from nested sizers, fills it from a configuration store and writes it
 * back on OK. SetCfg has to hand over the store before OK can save; until then OK just ends with
 * -1. The network keys and the two local field arrays in SetCfg and the OK handler run in the same
 * order and are matched by index, so a change to one must be made in all three. OK, exit, the
 * close box and Esc all leave through Finish, which sets the result for both modal and modeless
 * use.
 */
#include "app/ConfigDialog.h"

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "core/Config.h"
#include "platform/gui/FillSerialPorts.h"
#include "platform/gui/SpeedButton.h"

namespace {

constexpr int kCenter = wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

// The network settings the four address and port fields show, in field order.
const char* const kNetKeys[] = {"ipclouddest", "ipcloudport", "ipprndest", "ipprnport"};

}  // namespace

ConfigDialog::ConfigDialog(wxWindow* parent, int) { BuildContent(parent); }

ConfigDialog::~ConfigDialog() = default;

void ConfigDialog::BuildContent(wxWindow* parent) {
  // The base class was default-constructed, so the window exists only from this call on; every
  // control below needs it as its parent.
  Create(parent, wxID_ANY, _("Config"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);

  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* typeRow = new wxBoxSizer(wxHORIZONTAL);
  typeRow->Add(new wxStaticText(this, wxID_ANY, _("Select Connection")), 1, kCenter, 5);
  const wxString types[] = {_("USB"), _("RS485"), _("TCP-IP"), _("Cloud")};
  // An item's position is the stored type number: SetCfg selects by it and OK stores the selection
  // as it is. Reordering the items would change what stored settings mean.
  connection_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, types);
  typeRow->Add(connection_, 1, kCenter, 5);
  top->Add(typeRow, 0, wxALL | wxEXPAND, 5);

  // Four columns; the rows follow from the items.
  auto* grid = new wxFlexGridSizer(0, 4, 5, 0);
  grid->Add(new wxStaticText(this, wxID_ANY, _("RS485 ComPort")), 1, kCenter, 5);
  port_ = new wxChoice(this, wxID_ANY);
  grid->Add(port_, 1, kCenter, 5);
  grid->Add(new wxStaticText(this, wxID_ANY, _("RS485 speed")), 1, kCenter, 5);
  // For the speed the item's text is stored, not its position, so "9600" goes to the store as that
  // text.
  const wxString speeds[] = {_("4800"), _("9600"), _("19200"), _("38400"), _("57600"), _("115200")};
  speed_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(90, 21), 6, speeds);
  // Never narrower than the theme needs to show "115200" whole.
  const wxSize speedBest = speed_->GetBestSize();
  speed_->SetMinSize(wxSize(std::max(90, speedBest.x), std::max(21, speedBest.y)));
  grid->Add(speed_, 1, kCenter, 5);

  grid->Add(new wxStaticText(this, wxID_ANY, _("Virtual Modem Port")), 1, kCenter, 5);
  modemPort_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
  grid->Add(modemPort_, 1, kCenter, 5);
  // Two empty cells fill up the four-column row. Without them the cloud address label would slide
  // into the third column and shift every later row.
  grid->Add(0, 0, 1, kCenter, 5);
  grid->Add(0, 0, 1, kCenter, 5);

  grid->Add(new wxStaticText(this, wxID_ANY, _("IP Cloud")), 1, kCenter, 5);
  // The password style only masks what is shown; GetValue still returns the plain text that OK
  // stores.
  cloudAddress_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
  grid->Add(cloudAddress_, 1, kCenter, 5);
  grid->Add(new wxStaticText(this, wxID_ANY, _("Port Cloud")), 1, kCenter, 5);
  cloudPort_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
  grid->Add(cloudPort_, 1, kCenter, 5);

  grid->Add(new wxStaticText(this, wxID_ANY, _("IP PRN")), 1, kCenter, 5);
  printerAddress_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
  grid->Add(printerAddress_, 1, kCenter, 5);
  grid->Add(new wxStaticText(this, wxID_ANY, _("Port PRN")), 1, kCenter, 5);
  printerPort_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
  grid->Add(printerPort_, 1, kCenter, 5);
  top->Add(grid, 2, wxALL | wxEXPAND, 5);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  okButton_ = new wxSpeedButton(this, wxID_ANY, wxEmptyString, _("./icons/toolbar/ok.png"), wxDefaultPosition,
                                wxSize(60, 60));
  okButton_->SetUserData(0);
  buttons->Add(okButton_, 0, wxALL | wxALIGN_CENTER_VERTICAL | wxSHAPED | wxFIXED_MINSIZE, 5);
  exitButton_ = new wxSpeedButton(this, wxID_ANY, wxEmptyString, _("./icons/toolbar/exit.png"),
                                  wxDefaultPosition, wxSize(60, 60));
  exitButton_->SetUserData(0);
  buttons->Add(exitButton_, 0, wxALL | wxALIGN_CENTER_VERTICAL | wxSHAPED | wxFIXED_MINSIZE, 5);
  top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

  SetSizer(top);
  SetClientSize(550, 300);
  GrowToContent();

  okButton_->Bind(wxEVT_COMMAND_LEFT_CLICK, &ConfigDialog::OnSpeedButton1LeftClick, this);
  exitButton_->Bind(wxEVT_COMMAND_LEFT_CLICK, &ConfigDialog::OnSpeedButton2LeftClick, this);
  connection_->Bind(wxEVT_CHOICE, &ConfigDialog::OnChoice1Select, this);
  port_->Bind(wxEVT_CHOICE, &ConfigDialog::OnChoice2Select, this);
  speed_->Bind(wxEVT_CHOICE, &ConfigDialog::OnChoice3Select, this);
  // The close box and Esc give -1 like exit: the toolkit's own cancel result is a large
  // positive number that a caller would take for a connection type.
  Bind(wxEVT_CLOSE_WINDOW, &ConfigDialog::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &ConfigDialog::OnCharHook, this);
}

void ConfigDialog::SetCfg(CConfig* cfg) {
  cfg_ = cfg;
  if (cfg_ == nullptr) return;
  const int type = cfg_->GetConnectionType();
  // With four items, types 0 to 3 are selected and a stored 4 or -1 gives no selection, which OK
  // later reads as "keep the stored type".
  connection_->SetSelection(type >= 0 && type < static_cast<int>(connection_->GetCount()) ? type : wxNOT_FOUND);
  port_->Clear();
  FillSerialPorts(port_);
  // The stored port and speed are not preselected. Both boxes start without a choice, and OK
  // writes them only after the user has picked a port.
  port_->SetSelection(wxNOT_FOUND);
  speed_->SetSelection(wxNOT_FOUND);
  wxTextCtrl* fields[] = {cloudAddress_, cloudPort_, printerAddress_, printerPort_};
  for (int i = 0; i < 4; ++i) fields[i]->ChangeValue(cfg_->GetParamTcpIp(wxString::FromAscii(kNetKeys[i])));
  GrowToContent();
}

void ConfigDialog::GrowToContent() {
  // 550 by 300, or more when long port names need it: every field stays visible.
  const wxSize need = GetSizer()->GetMinSize();
  const wxSize now = GetClientSize();
  // Each axis grows on its own and never shrinks: a need of 610 by 280 in a window of 550 by 300
  // gives 610 by 300. Layout runs in either case, since an unchanged size would bring no size
  // event to place the refilled controls.
  if (need.x > now.x || need.y > now.y) SetClientSize(std::max(now.x, need.x), std::max(now.y, need.y));
  Layout();
}

// The four network fields are stored before the connection type is looked at, so they are kept
// even when no type is chosen and the result is -1.
void ConfigDialog::OnSpeedButton1LeftClick(wxCommandEvent&) {
  if (cfg_ == nullptr) {
    Finish(-1);
    return;
  }
  const wxTextCtrl* fields[] = {cloudAddress_, cloudPort_, printerAddress_, printerPort_};
  for (int i = 0; i < 4; ++i) cfg_->SetParamTcpIp(wxString::FromAscii(kNetKeys[i]), fields[i]->GetValue());

  const int type = connection_->GetSelection();
  if (type == wxNOT_FOUND) {
    // Nothing chosen (the stored type was none of the four): the stored type stays, and with
    // it the map the port settings would go to.
    Finish(-1);
    return;
  }
  // The type goes in before the port and speed, because those two are written to the map that
  // belongs to the type.
  cfg_->SetConnectionType(type);
  const int port = port_->GetSelection();
  // Without a chosen port neither key is written. "COM12 - Serial" is stored as "12 -" and "COM3 -
  // Serial" as "3 - ", which is why readers must stop at the end of the number.
  if (port != wxNOT_FOUND) {
    // "COM<n> - name": the four characters after "COM"; readers take the leading number.
    cfg_->SetParamConexio(wxS("portcom"), port_->GetString(port).Mid(3, 4));
    const int speed = speed_->GetSelection();
    cfg_->SetParamConexio(wxS("baud"), speed == wxNOT_FOUND ? wxString() : speed_->GetString(speed));
  }
  Finish(type);
}

void ConfigDialog::OnSpeedButton2LeftClick(wxCommandEvent&) { Finish(-1); }

// The choices take effect through OK only.
void ConfigDialog::OnChoice1Select(wxCommandEvent&) {}
void ConfigDialog::OnChoice2Select(wxCommandEvent&) {}
void ConfigDialog::OnChoice3Select(wxCommandEvent&) {}

// The event is not skipped, so the toolkit's own close handling, which would end the dialog with
// its cancel result, does not run.
void ConfigDialog::OnClose(wxCloseEvent&) { Finish(-1); }

// The hook sees each key before the focused control does. Every key but Esc has to be skipped on,
// or typing in the text fields would stop working.
void ConfigDialog::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE)
    Finish(-1);
  else
    event.Skip();
}

// EndModal is valid only while a modal loop runs, hence the two branches. In the modeless case the
// window is only hidden, not destroyed, and can be shown again.
void ConfigDialog::Finish(int result) {
  if (IsModal()) {
    EndModal(result);
  } else {  // shown modeless: hide it with the same result
    SetReturnCode(result);
    Hide();
  }
}
