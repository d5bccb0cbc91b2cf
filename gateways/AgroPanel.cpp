/*
 * Builds a form of seven sensor channels from a table. The constructor calls BuildContent, which
 * makes one grid row of controls for each entry of kChannelSpecs, keeps the pointers in rows_ and
 * adds the upload button below. SetPelmora only stores the two pointers, and both bound handlers
 * are empty, so a choice or a typed text changes nothing outside its control.
 */
#include "gateways/AgroPanel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <vector>

#include "platform/gui/SpeedButton.h"

namespace {

const std::vector<const char*> kAnalogue = {"-NONE-", "TEROS10", "TERRA31", "10HS", "PULSE", "4..20", "0_3"};
const std::vector<const char*> kDigital = {"-NONE-",   "TEROS12",     "5TE",      "ES2",      "TERRA33", "TERRA34",
                                           "ENVIROPRO40", "SENTEK60", "SENTEK90", "ATMOS14", "ATMOS41"};
const std::vector<const char*> kPulse = {"-NONE-", "PULSE"};
const std::vector<const char*> kBus = {"NONE", "SHT21", "BME280"};

// What differs between the rows: the label, the list behind the choice and two widths in pixels.
// The list is held by pointer, so several channels can share one.
struct Channel {
  const char* label;
  const std::vector<const char*>* sensors;
  int choiceWidth;
  int rawWidth;
};

// The order here is the order on screen and the channel index of rows_. Each channel needs its
// entry: one left out would have a null sensors pointer, which BuildContent dereferences.
const Channel kChannelSpecs[AgroPanel::kChannels] = {
    {"An1", &kAnalogue, 129, 200}, {"An2", &kAnalogue, 131, 202}, {"An3", &kAnalogue, 129, 202},
    {"Ind1", &kDigital, 130, 200}, {"Ind2", &kDigital, 131, 200}, {"Pulse", &kPulse, 131, 198},
    {"I2C", &kBus, 132, 195},
};

constexpr int kRowHeight = 21;

}  // namespace

AgroPanel::AgroPanel(wxWindow* parent, int)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(751, 428), wxTAB_TRAVERSAL | wxRAISED_BORDER | wxDOUBLE_BORDER) {
  BuildContent();
}

void AgroPanel::BuildContent() {
  auto* grid = new wxFlexGridSizer(7, 0, 0);
  const int centred = wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
  for (int c = 0; c < kChannels; ++c) {
    const Channel& spec = kChannelSpecs[c];
    Row& row = rows_[c];
    // Labels and sensor names are translated while the panel is built, so the language has to be
    // set before that; a later change does not reach these controls.
    row.label = new wxStaticText(this, wxID_ANY, wxGetTranslation(spec.label));
    wxArrayString sensors;
    for (const char* s : *spec.sensors) sensors.Add(wxGetTranslation(s));
    row.sensor = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(spec.choiceWidth, kRowHeight), sensors);
    row.aliasLabel = new wxStaticText(this, wxID_ANY, _("Alias"));
    if (c == 0) {
      // The first row's two labels are 20 x 13 pixels, or larger where the toolkit's font needs
      // more room: a label is never cut.
      for (wxStaticText* label : {row.label, row.aliasLabel}) {
        wxSize size(20, 13);
        size.IncTo(label->GetBestSize());
        label->SetInitialSize(size);
      }
    }
    row.alias = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
    row.rawLabel = new wxStaticText(this, wxID_ANY, _("Raw"));
    row.raw = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(spec.rawWidth, kRowHeight));
    row.read = new wxButton(this, wxID_ANY, _("Read"));
    for (wxWindow* w : {static_cast<wxWindow*>(row.label), static_cast<wxWindow*>(row.sensor),
                        static_cast<wxWindow*>(row.aliasLabel), static_cast<wxWindow*>(row.alias),
                        static_cast<wxWindow*>(row.rawLabel), static_cast<wxWindow*>(row.raw),
                        static_cast<wxWindow*>(row.read)})
      grid->Add(w, 1, centred, 5);
  }
  // The grid has seven columns, so three empty cells, the button and three more empty cells make
  // up the last row, with the button in the fourth column, under the alias boxes.
  for (int i = 0; i < 3; ++i) grid->Add(0, 0, 1, wxALL, 5);
  upload_ = new wxSpeedButton(this, wxID_ANY, wxEmptyString, _("./icons/toolbar/upload.png"));
  grid->Add(upload_, 1, wxALL, 5);
  for (int i = 0; i < 3; ++i) grid->Add(0, 0, 1, wxALL, 5);
  SetSizer(grid);
  Layout();

  // Only the first channel's raw box is bound; the other boxes and the Read buttons have no
  // handler.
  rows_[0].raw->Bind(wxEVT_TEXT, &AgroPanel::OnReadAn1Text, this);
  upload_->Bind(wxEVT_COMMAND_LEFT_CLICK, &AgroPanel::OnSpeedButton1LeftClick, this);
}

void AgroPanel::SetPelmora(Cpelmora* controller, CData* data) {
  pelmora_ = controller;
  data_ = data;
}

void AgroPanel::OnReadAn1Text(wxCommandEvent&) {}

void AgroPanel::OnSpeedButton1LeftClick(wxCommandEvent&) {}
