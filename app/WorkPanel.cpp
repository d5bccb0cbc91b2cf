#include "app/WorkPanel.h"

#include <wx/font.h>

#include "app/DadesPanel.h"
#include "gateways/AgroPanel.h"
#include "gateways/BeaconPanel.h"
#include "gateways/VCOMPanel.h"
#include "gateways/VModemPanel.h"
#include "panels/EstatPanel.h"
#include "panels/EventsPanel.h"
#include "panels/FlashGroupPanel.h"
#include "panels/MemoryPanel.h"
#include "panels/PanelVerify.h"
#include "panels/PanelpKey.h"
#include "session/Pelmora.h"

CWorkPanel::CWorkPanel(wxWindow* parent, Cpelmora* controller, int id, const wxPoint& pos, const wxSize& size,
                       long style, const wxString& name, CLanguage* language)
    : wxScrolledWindow(parent, id, pos, size, style, name), lang_(language), session_(controller) {
  if (size == wxDefaultSize) {
    if (pos == wxDefaultPosition)
      SetSize(0, 0, 400, 300);
    else
      SetSize(400, 300);
  }
  init();
}

CWorkPanel::~CWorkPanel() {
  destroying_ = true;
  layoutPending_ = false;
  Clear();
  if (IsFrozen()) Thaw();
}

void CWorkPanel::init() {
  SetBackgroundColour(wxColour(240, 240, 240));
  sizer_ = new wxBoxSizer(wxVERTICAL);
  SetSizer(sizer_);
  SetScrollRate(20, 20);
  Scroll(0, 0);
  Show();
  Refresh();
}

void CWorkPanel::SetTitle(const std::string& title) {
  if (!heading_) {
    heading_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE_HORIZONTAL | wxBORDER_SIMPLE, "staticText");
    sizer_->Add(heading_, 0, wxEXPAND | wxALL, 5);
  }
  // Headings are model and node texts: Latin-1 bytes.
  heading_->SetLabel(wxString::From8BitData(title.c_str(), title.size()));
  heading_->SetFont(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
  if (layoutPending_) return;  // a bulk fill lays out once at its end
  sizer_->Layout();
  Refresh(true);
  FitInside();
}

void CWorkPanel::ClrTitle() {
  if (heading_) {
    heading_->Destroy();
    heading_ = nullptr;
  }
}

void CWorkPanel::Clear() {
  for (Slot& row : rows_) {
    if (row.win) row.win->Destroy();
  }
  rows_.clear();
  for (Slot& slot : slots_) {
    if (slot.win) slot.win->Destroy();
    slot = Slot();
  }
  ClrTitle();
  // Whatever else is left in the sizer is only detached: the host owns nothing more.
  while (sizer_->GetItemCount() > 0) sizer_->Remove(0);
  if (layoutPending_ || destroying_) return;
  sizer_->Layout();
  Layout();
  FitInside();
}

void CWorkPanel::ApplyValues() {
  // Copy the hooks first: an apply may not change what is shown, but a copy costs nothing.
  std::vector<Slot> rows = rows_;
  for (const Slot& row : rows) {
    if (row.hooks.apply) row.hooks.apply();
  }
  for (Kind k : {K_EVENTS, K_DADES, K_FLASH_GROUP}) {
    Slot slot = slots_[k];
    if (slot.win && slot.hooks.apply) slot.hooks.apply();
  }
}

bool CWorkPanel::UpdateValues() {
  std::vector<Slot> rows = rows_;
  for (const Slot& row : rows) {
    if (row.hooks.update) row.hooks.update();
  }
  bool flashResult = false;
  for (Kind k : {K_STATUS, K_EVENTS, K_DADES, K_FLASH_GROUP}) {
    Slot slot = slots_[k];
    if (!slot.win || !slot.hooks.update) continue;
    bool r = slot.hooks.update();
    if (k == K_FLASH_GROUP) flashResult = r;
  }
  return flashResult;
}

CData* CWorkPanel::GetData() { return static_cast<CData*>(slots_[K_DADES].hooks.model); }
CStatus* CWorkPanel::GetStatus() { return static_cast<CStatus*>(slots_[K_STATUS].hooks.model); }
CEventList* CWorkPanel::GetEventList() { return static_cast<CEventList*>(slots_[K_EVENTS].hooks.model); }
CFlashFileGr* CWorkPanel::GetFlashFileGr() { return static_cast<CFlashFileGr*>(slots_[K_FLASH_GROUP].hooks.model); }

CProfileKey* CWorkPanel::GetpKey(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
  return static_cast<CProfileKey*>(rows_[index].hooks.model);
}

void CWorkPanel::PlugIn(Kind kind, wxWindow* panel, const Hooks& hooks) {
  wxCHECK_RET(kind >= 0 && kind < K_COUNT && panel, "bad panel");
  wxCHECK_RET(!slots_[kind].win, "the slot is taken: clear the host first");
  slots_[kind].win = panel;
  slots_[kind].hooks = hooks;
  sizer_->Add(panel, 1, wxEXPAND | wxALL, 5);
  LayoutSoon();
}

int CWorkPanel::AddRow(wxWindow* row, const Hooks& hooks) {
  wxCHECK_MSG(row, -1, "no row");
  rows_.push_back({row, hooks});
  sizer_->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  LayoutSoon();
  return static_cast<int>(rows_.size()) - 1;
}

void CWorkPanel::LayoutSoon() {
  if (layoutPending_) return;
  layoutPending_ = true;
  Freeze();
  // Runs when control is back in the event loop, after the whole fill; dropped with the host.
  CallAfter([this] { FlushLayout(); });
}

void CWorkPanel::FlushLayout() {
  if (!layoutPending_) return;
  layoutPending_ = false;
  sizer_->Layout();
  Layout();
  FitInside();
  if (IsFrozen()) Thaw();
  Refresh(true);
}

// ---- builders ----
// The panels of the device, gateway and installation-data windows plug in here as they become
// part of the program; until then the node shows its heading alone.

int CWorkPanel::GenPanelpKey(CProfileKey* key, Cpelmora* controller, unsigned flags, int level) {
  if (key == nullptr) return -1;
  LayoutSoon();  // a group's rows are built frozen and laid out once
  auto* row = new CPanelpKey(this, wxID_ANY, controller, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                             "panel", lang_);
  row->SetpKey(key, std::string(), std::string(), level, flags);
  Hooks hooks;
  hooks.apply = [row] { row->ApplyValues(); };
  hooks.update = [row] { return row->UpdateValues(); };
  hooks.model = key;
  return AddRow(row, hooks);
}

bool CWorkPanel::GenPanelFlashFileGr(CFlashFileGr* group) {
  auto* panel = new CPanelFlashGroup(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, wxEmptyString,
                                     lang_);
  // Browse in a row waits for the session's running exchanges (a write reads the slot's image).
  panel->SetPelmora(session_);
  panel->SetGrFlashFile(group);
  Hooks hooks;
  hooks.apply = [panel] { panel->ApplyValues(); };
  hooks.update = [panel] { return panel->UpdateValues(); };
  hooks.model = group;
  PlugIn(K_FLASH_GROUP, panel, hooks);
  return true;
}

bool CWorkPanel::GenPanelDades(CData* data, wxString* model, wxString* version) {
  auto* panel = new DadesPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, model, version, lang_, data);
  Hooks hooks;
  hooks.apply = [this, panel, data] {
    panel->ApplyValues();
    // What the user typed there changes the installation: the save question must know it.
    if (panel->TakeEdited() && session_ && data == session_->profile.GetDataObj()) session_->profile.SetDades(*data);
  };
  hooks.update = [panel] { return panel->UpdateValues(); };
  hooks.model = data;
  PlugIn(K_DADES, panel, hooks);
  return true;
}

bool CWorkPanel::GenPanelEvents(Cpelmora* controller, CEventList* list, CGroup*, CGroup*, CGroup*, CGroup*,
                                std::string version, std::string modelName) {
  auto* panel = new EventsPanel(this, wxID_ANY, controller, lang_, list, modelName, version);
  Hooks hooks;
  hooks.apply = [panel] { panel->ApplyValues(); };
  hooks.update = [panel] { return panel->UpdateValues(); };
  hooks.model = list;
  PlugIn(K_EVENTS, panel, hooks);
  return true;
}

bool CWorkPanel::GenPanelStatus(CStatus* status, Cpelmora* controller, CGroup*, CGroup*, CGroup*, std::string version,
                                std::string modelName) {
  auto* panel = new EstatPanel(this, wxID_ANY);
  panel->SetStatus(status, controller, lang_, modelName, version);
  Hooks hooks;  // the status panel only shows: nothing to apply
  hooks.update = [panel] { return panel->UpdateValues(); };
  hooks.model = status;
  PlugIn(K_STATUS, panel, hooks);
  return true;
}

bool CWorkPanel::GenPanelBeacons(CStatus*, Cpelmora* controller, std::string, std::string, CGroup*) {
  auto* panel = new BeaconPanel(this);
  panel->SetPelmora(controller, lang_);
  PlugIn(K_BEACONS, panel, Hooks{});  // it takes part in neither apply nor update
  return true;
}

bool CWorkPanel::GenPanelMem(CStatus*, Cpelmora* controller, std::string, std::string, CGroup*) {
  auto* panel = new MemPanel(this);
  panel->SetPelmora(controller, lang_);
  PlugIn(K_MEM, panel, Hooks{});  // it takes part in neither apply nor update
  return true;
}

bool CWorkPanel::GenPanelAgro(CData* data, Cpelmora* controller, std::string, std::string, CGroup*) {
  auto* panel = new AgroPanel(this, wxID_ANY);
  panel->SetPelmora(controller, data);
  PlugIn(K_AGRO, panel, Hooks{});  // a form that stores nothing: neither apply nor update
  return true;
}

bool CWorkPanel::GenPanelVerify(Cpelmora* controller, CModel* model, std::string, std::string) {
  // Its constructor asks the lot code, the voltage and the board version.
  auto* panel = new CPanelVerify(controller, model, this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxEmptyString,
                                 lang_);
  PlugIn(K_VERIFY, panel, Hooks{});  // it takes part in neither apply nor update
  return true;
}

bool CWorkPanel::GenPanelVModem(CProtocolQLAP* engine, CConfig* config, CModel*, std::string, std::string) {
  auto* panel = new VModemPanel(this, wxID_ANY);
  // Its orders hold the session's exchange mark, and its pump waits for the session's exchanges.
  panel->SetPelmora(session_);
  // Shown and laid out first: the start may wait for the device, and the window is not to be
  // laid out in the middle of that wait (the tree's selection is still being handled).
  PlugIn(K_VMODEM, panel, Hooks{});  // it takes part in neither apply nor update
  FlushLayout();
  panel->SetParams(engine, config);
  return true;
}

bool CWorkPanel::GenPanelVCOM(Cpelmora* controller, CProtocolQLAP* engine, CConfig* config, CModel*, std::string,
                              std::string) {
  auto* panel = new VCOMPanel(controller, this, wxID_ANY);
  PlugIn(K_VCOM, panel, Hooks{});
  FlushLayout();
  panel->SetParams(engine, config);
  return true;
}
