// The new-model dialog of the New command: an installation-data panel in new-installation mode
// (family, model and version chosen from the model definition files, plus the customer and
// connection data) and two buttons. OK applies the panel into the caller's CData and its two
// texts (model, version) and ends with wxID_OK; Exit ends with -1 without applying; the close box
// and Esc end as cancelled. Anything but wxID_OK means no new installation.
#pragma once

#include <wx/dialog.h>

class CData;
class CLanguage;
class DadesPanel;
class wxSpeedButton;

class ModelDlg : public wxDialog {
 public:
  ModelDlg(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, wxString* model,
           wxString* version, CLanguage* language, CData* data);
  ~ModelDlg() override;

  void OnSpeedButton1LeftClick(wxCommandEvent& event);
  void OnButtCancelLeftClick(wxCommandEvent& event);

  // ---- parts (tests) ----
  // The embedded panel; null once OK or Exit destroyed it.
  DadesPanel* GetPanel() const { return panel_; }
  wxSpeedButton* GetOkButton() const { return okButton_; }
  wxSpeedButton* GetExitButton() const { return exitButton_; }

 private:
  void BuildContent(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, wxString* model,
                    wxString* version, CLanguage* language, CData* data);
  void DropPanel();
  void Cancel();

  DadesPanel* panel_ = nullptr;
  wxSpeedButton* okButton_ = nullptr;
  wxSpeedButton* exitButton_ = nullptr;
};
