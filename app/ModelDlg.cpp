/*
 * Builds a dialog around an installation-data panel and turns each way of leaving it into a result
 * code. The caller's model, version and data pointers go straight to the panel; the dialog keeps
 * no copy. The two buttons destroy the panel before they end the modal loop, and only OK applies
 * it first. The close box and Esc go through Cancel, which leaves the panel to be destroyed with
 * the dialog.
 */
#include "app/ModelDlg.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "app/DadesPanel.h"
#include "platform/gui/SpeedButton.h"

ModelDlg::ModelDlg(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, wxString* model,
                   wxString* version, CLanguage* language, CData* data) {
  BuildContent(parent, id, pos, size, model, version, language, data);
}

ModelDlg::~ModelDlg() = default;

void ModelDlg::BuildContent(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                            wxString* model, wxString* version, CLanguage* language, CData* data) {
  // The base class was default-constructed, so the window must be created here before any child
  // can take it as parent.
  Create(parent, id, wxEmptyString, pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

  auto* frame = new wxStaticBoxSizer(wxVERTICAL, this, _("New Model"));
  panel_ = new DadesPanel(frame->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize, model, version,
                          language, data);
  frame->Add(panel_, 1, wxALL | wxEXPAND, 5);

  auto* action = new wxStaticBoxSizer(wxHORIZONTAL, frame->GetStaticBox(), _("Action"));
  okButton_ = new wxSpeedButton(action->GetStaticBox(), wxID_ANY, wxEmptyString, _("./icons/toolbar/ok.png"),
                                wxDefaultPosition, wxSize(40, 40));
  action->Add(okButton_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  exitButton_ = new wxSpeedButton(action->GetStaticBox(), wxID_ANY, wxEmptyString, _("./icons/toolbar/exit.png"),
                                  wxDefaultPosition, wxSize(40, 40));
  action->Add(exitButton_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  frame->Add(action, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

  SetSizer(frame);
  // Fit replaces the caller's size with what the content needs, and SetSizeHints makes that the
  // minimum.
  frame->Fit(this);
  frame->SetSizeHints(this);
  panel_->UpdateValues();
  Centre();

  okButton_->Bind(wxEVT_COMMAND_LEFT_CLICK, &ModelDlg::OnSpeedButton1LeftClick, this);
  exitButton_->Bind(wxEVT_COMMAND_LEFT_CLICK, &ModelDlg::OnButtCancelLeftClick, this);
  // The dialog has no Cancel button of the toolkit's own: the close box and Esc end it here.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Cancel(); });
  // The hook sees keys before the focused control does; without Skip, typing would not reach the
  // panel's fields.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
      Cancel();
    else
      event.Skip();
  });
}

void ModelDlg::Cancel() {
  // EndModal is valid only while a modal loop runs; a dialog shown modeless is hidden and stays
  // alive.
  if (IsModal())
    EndModal(wxID_CANCEL);
  else
    Hide();
}

void ModelDlg::DropPanel() {
  if (panel_ == nullptr) return;
  panel_->Destroy();
  // Destroy deletes a child window at once, so the pointer is cleared; a second call then does
  // nothing.
  panel_ = nullptr;
}

void ModelDlg::OnSpeedButton1LeftClick(wxCommandEvent&) {
  // Applying must precede DropPanel, which destroys the panel.
  if (panel_) panel_->ApplyValues();
  DropPanel();
  EndModal(wxID_OK);
}

void ModelDlg::OnButtCancelLeftClick(wxCommandEvent&) {
  DropPanel();
  EndModal(-1);
}
