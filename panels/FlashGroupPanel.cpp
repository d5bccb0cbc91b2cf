/*
 * Fills a vertical column with one FilePanel per slot of the attached group and relays calls to
 * them. Attaching a group rebuilds the rows from its slots; UpdateValues and ApplyValues then walk
 * the same row list in slot order. The group and controller are kept as plain pointers that this
 * code does not delete.
 */
#include "panels/FlashGroupPanel.h"

#include <wx/sizer.h>
#include <wx/wupdlock.h>

#include "model/FlashFile.h"
#include "panels/FilePanel.h"
#include "panels/FormPlace.h"

CPanelFlashGroup::CPanelFlashGroup(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style, const wxString& name, CLanguage* language)
    : lang_(language) {
  wxPoint at = pos;
  wxSize sz = size;
  FormPlace(&at, &sz, wxSize(300, 150));
  Create(parent, id, at, sz, style, name);
  sizer_ = new wxBoxSizer(wxVERTICAL);
  SetSizer(sizer_);
}

bool CPanelFlashGroup::SetGrFlashFile(CFlashFileGr* group) {
  group_ = group;
  BuildRows();
  return true;
}

void CPanelFlashGroup::SetPelmora(Cpelmora* controller) {
  pelmora_ = controller;
  for (FilePanel* row : rows_) row->SetPelmora(controller);
}

bool CPanelFlashGroup::BuildRows() {
  if (group_ == nullptr) return false;
  wxWindowUpdateLocker frozen(this);
  for (FilePanel* row : rows_) row->Destroy();
  rows_.clear();
  // The rows were destroyed just above, so the sizer may only drop its items; passing true would
  // ask it to delete windows as well.
  sizer_->Clear(false);
  for (int i = 0; i < group_->GetNumFiles(); ++i) {
    auto* row = new FilePanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                              wxEmptyString, lang_);
    rows_.push_back(row);
    // Hands over the current controller, possibly still null; SetPelmora reaches the rows again
    // when it changes later.
    row->SetPelmora(pelmora_);
    row->SetFile(group_->GetFile(i));
    sizer_->Add(row, 0, wxEXPAND | wxBOTTOM, 5);
  }
  sizer_->Layout();
  return true;
}

bool CPanelFlashGroup::UpdateValues() {
  if (group_ == nullptr) return false;
  for (FilePanel* row : rows_) row->UpdateValues();
  return true;
}

bool CPanelFlashGroup::ApplyValues() {
  if (group_ == nullptr) return false;
  for (FilePanel* row : rows_) row->ApplyValues();
  return true;
}
