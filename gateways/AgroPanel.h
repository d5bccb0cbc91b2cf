// The agricultural channel form of an "AGR" installation: seven sensor channels (three analogue
// inputs, the inputs Ind1 and Ind2, a pulse input and an I2C bus), each with its sensor-type
// choice, an alias box, a raw-value box and a Read button, and an upload button below.
//
// It is a form without behaviour: what the user chooses or types stays in its controls, and
// neither the Read buttons nor the upload button send anything or change the installation. It
// keeps the controller and the installation's data it is given, but reads and writes neither.
#pragma once

#include <wx/panel.h>

class CData;
class Cpelmora;
class wxButton;
class wxChoice;
class wxSpeedButton;
class wxStaticText;
class wxTextCtrl;

class AgroPanel : public wxPanel {
 public:
  static constexpr int kChannels = 7;

  // Always built with wxID_ANY, whatever id is given.
  AgroPanel(wxWindow* parent, int id);

  // Neither is owned.
  void SetPelmora(Cpelmora* controller, CData* data);
  Cpelmora* GetPelmora() const { return pelmora_; }
  CData* GetData() const { return data_; }

  // Text changed in the first channel's raw-value box; nothing to do.
  void OnReadAn1Text(wxCommandEvent& event);
  // The upload button; nothing to do.
  void OnSpeedButton1LeftClick(wxCommandEvent& event);

  // ---- parts (tests, screenshots); channel 0 to kChannels - 1 ----
  wxStaticText* GetChannelLabel(int channel) const { return rows_[channel].label; }
  wxChoice* GetSensorChoice(int channel) const { return rows_[channel].sensor; }
  wxStaticText* GetAliasLabel(int channel) const { return rows_[channel].aliasLabel; }
  wxTextCtrl* GetAliasBox(int channel) const { return rows_[channel].alias; }
  wxTextCtrl* GetRawBox(int channel) const { return rows_[channel].raw; }
  wxButton* GetReadButton(int channel) const { return rows_[channel].read; }
  wxSpeedButton* GetUploadButton() const { return upload_; }

 private:
  struct Row {
    wxStaticText* label = nullptr;
    wxChoice* sensor = nullptr;
    wxStaticText* aliasLabel = nullptr;
    wxTextCtrl* alias = nullptr;
    wxStaticText* rawLabel = nullptr;
    wxTextCtrl* raw = nullptr;
    wxButton* read = nullptr;
  };

  void BuildContent();

  Cpelmora* pelmora_ = nullptr;
  CData* data_ = nullptr;
  Row rows_[kChannels];
  wxSpeedButton* upload_ = nullptr;
};
