/*
 * Draws a device's state as four icon lists with their buttons and turns button clicks into
 * controller commands. The constructor builds the controls once; SetStatus later attaches the
 * status image and controller, and until then the commands do nothing. UpdateValues turns the
 * status image into rows through the estat functions, and Fill stores each row's own index in its
 * list item, which Selected reads back when a command needs its targets. A command first asks
 * MayStart, then holds an ExchangeMark while it talks to the controller; the area, zone and output
 * commands redraw at the end.
 */
#include "panels/EstatPanel.h"

#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

#include "core/Language.h"
#include "core/UiServices.h"
#include "model/Status.h"
#include "platform/gui/SpeedButton.h"
#include "session/Pelmora.h"

namespace {

constexpr int kIconSize = 32;

// Each byte becomes the character with the same code, so bytes above 0x7F convert whatever the
// current locale is: 0xE9 gives é.
wxString FromLatin1(const std::string& s) { return wxString::From8BitData(s.data(), s.size()); }

struct ButtonSpec {
  const char* icon;
  int width, height;
  bool labelled;  // "test" and "resbatt" carry a label
  // Null leaves the button without a click handler.
  void (EstatPanel::*handler)(wxCommandEvent&);
};

// In EstatPanel::Button order.
const ButtonSpec kButtonSpecs[EstatPanel::kButtons] = {
    {"icons/estat/armed.png", 48, 48, false, &EstatPanel::OnBtArmLeftClick},
    {"icons/estat/disarmed.png", 48, 48, false, &EstatPanel::OnBtDisarmLeftClick},
    {"icons/estat/moon.png", 48, 48, false, &EstatPanel::OnBtNightLeftClick},
    {"icons/estat/home.png", 48, 48, false, &EstatPanel::OnBtHomeLeftClick},
    {"icons/estat/omit.png", 48, 48, false, &EstatPanel::OnBtOmitLeftClick},
    {"icons/estat/on.png", 48, 48, false, &EstatPanel::OnBtRestoreLeftClick},
    {"icons/estat/cam_32.png", 48, 48, false, nullptr},
    {"icons/estat/eye_icon.png", 48, 48, false, nullptr},
    {"icons/estat/on.png", 48, 48, false, &EstatPanel::OnBtOnLeftClick},
    {"icons/estat/omit.png", 48, 48, false, &EstatPanel::OnBtOffLeftClick},
    {"icons/estat/test.png", 80, 48, true, &EstatPanel::OnBtTestLeftClick},
    {"icons/estat/nobattery.png", 80, 48, true, &EstatPanel::OnBtResetBattLeftClick},
    {"icons/estat/wave.png", 50, 50, false, &EstatPanel::OnsampleAnLeftClick},
    {"icons/estat/clocksyn.png", 48, 48, false, &EstatPanel::OnBtSyncLeftClick},
};

}  // namespace

EstatPanel::EstatPanel(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(506, 294), wxTAB_TRAVERSAL) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
  BuildContent();
}

wxString EstatPanel::Text(const char* key) const { return lang_ ? lang_->GetAppMiss(key) : wxString::FromAscii(key); }

void EstatPanel::BuildContent() {
  auto* grid = new wxFlexGridSizer(2, 0, 0);
  // The grid fills row by row, so column 1 holds Zones and System and row 1 holds Outputs and
  // System; these take the extra space when the panel grows.
  grid->AddGrowableCol(1);
  grid->AddGrowableRow(1);

  struct BoxSpec {
    const char* caption;
    int orient;
    wxSize listSize;
    std::vector<Button> buttons;
  };
  // The entries must follow the List enum, because the loop index also selects boxes_ and lists_
  // and is compared with System.
  const BoxSpec boxes[kLists] = {
      {"Areas", wxVERTICAL, wxSize(267, 159), {Arm, Disarm, Night, Home}},
      {"Zones", wxHORIZONTAL, wxSize(296, 161), {Omit, Restore, Camera, Eye}},
      {"Outputs", wxHORIZONTAL, wxSize(238, 80), {On, Off}},
      {"System", wxHORIZONTAL, wxSize(221, 116), {Test, ResetBatt, Wave, Sync}},
  };
  for (int b = 0; b < kLists; ++b) {
    const BoxSpec& spec = boxes[b];
    boxes_[b] = new wxStaticBoxSizer(spec.orient, this, wxGetTranslation(spec.caption));
    // The controls take the static box as their parent, as wxWidgets advises for controls laid out
    // inside a wxStaticBoxSizer.
    wxStaticBox* box = boxes_[b]->GetStaticBox();
    // In every box the list stands above its row of buttons.
    auto* column = new wxBoxSizer(wxVERTICAL);
    lists_[b] = new wxListCtrl(box, wxID_ANY, wxDefaultPosition, spec.listSize, wxLC_ICON | wxBORDER_SUNKEN);
    column->Add(lists_[b], 1, wxEXPAND | wxALL, 2);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (Button id : spec.buttons) {
      const ButtonSpec& bs = kButtonSpecs[id];
      // A labelled button other than Test gets the "resbatt" text, so a further labelled button
      // needs its own case here.
      const wxString label = !bs.labelled ? wxString() : id == Test ? _("test") : _("resbatt");
      buttons_[id] = new wxSpeedButton(box, wxID_ANY, label, wxString::FromAscii(bs.icon), wxDefaultPosition,
                                       wxSize(bs.width, bs.height));
      if (bs.handler) buttons_[id]->Bind(wxEVT_COMMAND_LEFT_CLICK, bs.handler, this);
      row->Add(buttons_[id], 0, wxALL, 2);
    }
    if (b == System) {
      modelText_ = new wxStaticText(box, wxID_ANY, _("Panel"));
      versionText_ = new wxStaticText(box, wxID_ANY, _("Version"));
      row->Add(modelText_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
      row->Add(versionText_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    }
    column->Add(row, 0, wxALL, 0);
    boxes_[b]->Add(column, 1, wxEXPAND, 0);
    grid->Add(boxes_[b], 1, wxEXPAND | wxALL, 3);
  }
  // Each icon file is read once, whichever lists show it.
  std::map<std::string, wxBitmap> bitmaps;
  MakeImages(Areas, estat::AreaIcons(), bitmaps);
  MakeImages(Zones, estat::ZoneIcons(), bitmaps);
  MakeImages(Outputs, estat::OutputIcons(), bitmaps);
  MakeImages(System, estat::SystemIcons(), bitmaps);
  SetSizer(grid);
  grid->Layout();
}

// Two lookups avoid double work: images_[list] skips a name this list already holds, and read
// supplies a bitmap that an earlier list loaded. The position returned by the image list is kept
// by file name, so Fill can find it from a row's icon.
void EstatPanel::MakeImages(List list, const std::vector<std::string>& icons, std::map<std::string, wxBitmap>& read) {
  auto* images = new wxImageList(kIconSize, kIconSize, true);
  for (const std::string& file : icons) {
    if (images_[list].count(file)) continue;
    auto known = read.find(file);
    if (known == read.end()) {
      ++iconReads_;
      wxBitmap bitmap = wxSpeedButton::LoadImage(wxString::FromAscii(file.c_str()));
      // An image list holds images of one size, so other sizes are scaled first. The IsOk test
      // comes first because a failed load has no size or pixels to work with.
      if (bitmap.IsOk() && (bitmap.GetWidth() != kIconSize || bitmap.GetHeight() != kIconSize))
        bitmap = wxBitmap(bitmap.ConvertToImage().Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH));
      // A failed load is stored too, so a missing file is tried once and not again for each list.
      known = read.emplace(file, bitmap).first;
    }
    if (!known->second.IsOk()) continue;  // the rows of this icon show their label alone
    const int at = images->Add(known->second);
    if (at >= 0) images_[list][file] = at;
  }
  // AssignImageList hands ownership to the list control, which deletes the image list; it must not
  // be deleted here.
  lists_[list]->AssignImageList(images, wxIMAGE_LIST_NORMAL);
}

int EstatPanel::GetImageIndex(List list, const std::string& file) const {
  auto it = images_[list].find(file);
  return it == images_[list].end() ? -1 : it->second;
}

void EstatPanel::SetStatus(CStatus* status, Cpelmora* controller, CLanguage* language, const std::string& modelName,
                           const std::string& version) {
  status_ = status;
  pelmora_ = controller;
  lang_ = language;
  // Model-section texts; without a language table the keys themselves.
  const wxString captions[kLists] = {
      lang_ ? lang_->GetModelMiss(wxString("MSG_AREAS")) : wxString("MSG_AREAS"),
      lang_ ? lang_->GetModelMiss(wxString("MSG_ZONES")) : wxString("MSG_ZONES"),
      lang_ ? lang_->GetModelMiss(wxString("MSG_OUTPUTS")) : wxString("MSG_OUTPUTS"),
      lang_ ? lang_->GetModelMiss(wxString("MSG_SYSTEM")) : wxString("MSG_SYSTEM"),
  };
  for (int b = 0; b < kLists; ++b) boxes_[b]->GetStaticBox()->SetLabel(captions[b]);
  modelText_->SetLabel(FromLatin1(modelName));
  versionText_->SetLabel(FromLatin1(version));
  // With a null status this returns at once and the lists keep the rows they had. The layout comes
  // last because the new texts can change the size of the controls.
  UpdateValues();
  Layout();
}

bool EstatPanel::UpdateValues() {
  if (!status_) return false;
  // Holds back repainting until the method returns, so the user does not see the lists emptied and
  // refilled.
  wxWindowUpdateLocker frozen(this);
  Fill(Areas, estat::AreaRows(*status_));
  Fill(Zones, estat::ZoneRows(*status_));
  Fill(Outputs, estat::OutputRows(*status_));
  Fill(System, estat::SystemRows(*status_));
  return true;
}

void EstatPanel::Fill(List list, const std::vector<estat::Row>& rows) {
  wxListCtrl* ctrl = lists_[list];
  // Deleting the items also drops the user's selection, so a command has to read Selected before
  // it calls UpdateValues.
  ctrl->DeleteAllItems();
  for (const estat::Row& r : rows) {
    auto image = images_[list].find(r.icon);
    const long item = ctrl->InsertItem(ctrl->GetItemCount(), wxString::FromAscii(r.label.c_str()),
                                       image == images_[list].end() ? -1 : image->second);
    // Commands address areas, zones and outputs by their own index, never by the row.
    ctrl->SetItemData(item, r.index);
  }
}

std::vector<int> EstatPanel::Selected(List list) const {
  std::vector<int> out;
  const wxListCtrl* ctrl = lists_[list];
  // Starting from -1 finds the first selected item, and each further search starts after the last
  // hit until -1 comes back.
  for (long item = ctrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
       item = ctrl->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    out.push_back(static_cast<int>(ctrl->GetItemData(item)));
  return out;
}

// The null test runs first, so a handler that gets past this call can use pelmora_ without another
// test. It is asked before the handler creates its own ExchangeMark.
bool EstatPanel::MayStart() { return pelmora_ && !pelmora_->RefuseWhileExchange(); }

void EstatPanel::ShowError() {
  // Uses pelmora_ unchecked, so it may be called only where a controller is known to be attached.
  Ui().Inform(FromLatin1(pelmora_->GetLastError()), Text("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
}

// ---- area commands ----

void EstatPanel::SendAreas(estat::AreaCommand command) {
  if (!status_ || !pelmora_) return;
  uint16_t mask = 0;
  bool arm = true;
  // No area of the selection can take the command: nothing is sent and nothing redrawn.
  if (!estat::AreaOrder(command, estat::AreaMask(Selected(Areas), status_->GetNumAreas()), &mask, &arm)) return;
  // Asked only after the selection has proved usable, so a click with nothing to send does not
  // bring up the refusal message.
  if (!MayStart()) return;
  // The mark lasts until the method returns, so it also covers the error box and the redraw.
  Cpelmora::ExchangeMark mark(*pelmora_);
  if (!pelmora_->SendAreaArm(mask, arm)) ShowError();
  UpdateValues();
}

void EstatPanel::OnBtArmLeftClick(wxCommandEvent&) { SendAreas(estat::AreaCommand::Arm); }
void EstatPanel::OnBtDisarmLeftClick(wxCommandEvent&) { SendAreas(estat::AreaCommand::Disarm); }
void EstatPanel::OnBtNightLeftClick(wxCommandEvent&) { SendAreas(estat::AreaCommand::Night); }
void EstatPanel::OnBtHomeLeftClick(wxCommandEvent&) { SendAreas(estat::AreaCommand::Home); }

// ---- zone commands ----

void EstatPanel::BypassZones() {
  if (!status_ || !MayStart()) return;
  Cpelmora::ExchangeMark mark(*pelmora_);
  // Selected returns a copy taken once before the loop, so changes to the list during the
  // controller's waits do not alter the zones being sent.
  for (int zone : Selected(Zones)) {
    // The order carries the zone in one byte; without the last test, zone 256 would be cast to 0
    // and address a different zone.
    if (zone < 0 || zone >= status_->GetNumZones() || zone > 0xFF) continue;
    // The first refusal ends the run: the zones after it are not sent.
    if (!pelmora_->SendZBypass(static_cast<unsigned char>(zone))) {
      ShowError();
      break;
    }
  }
  UpdateValues();
}

// The device toggles nothing by itself: omit and restore send the same bypass order.
void EstatPanel::OnBtOmitLeftClick(wxCommandEvent&) { BypassZones(); }
void EstatPanel::OnBtRestoreLeftClick(wxCommandEvent&) { BypassZones(); }

// ---- output commands ----

void EstatPanel::ActivateOutputs(bool on) {
  if (!status_ || !MayStart()) return;
  Cpelmora::ExchangeMark mark(*pelmora_);
  const wxString title = Text("MSG_DLG_TIT_SEND");
  // One dialog for the whole run, owned here: the commands inside it only advance it.
  pelmora_->ShowProgress(title, title, 13);
  bool failed = false;
  for (int output : Selected(Outputs)) {
    if (output < 0 || output >= status_->GetNumSortides()) continue;
    if (!pelmora_->SendOutputAct(output, on)) {
      // The failure is only noted here. Leaving by break rather than return makes sure that
      // CloseProgress and the redraw still run.
      failed = true;
      break;
    }
  }
  // The dialog ends here, before the error box.
  pelmora_->CloseProgress();
  if (failed) ShowError();
  UpdateValues();
}

void EstatPanel::OnBtOnLeftClick(wxCommandEvent&) { ActivateOutputs(true); }
void EstatPanel::OnBtOffLeftClick(wxCommandEvent&) { ActivateOutputs(false); }

// ---- other commands: their outcome shows in the frame log only ----

void EstatPanel::OnBtTestLeftClick(wxCommandEvent&) {
  // Status_ is not tested because this command, like the battery reset, clock and sampling ones,
  // uses the controller alone and redraws nothing.
  if (!MayStart()) return;
  Cpelmora::ExchangeMark mark(*pelmora_);
  pelmora_->SendReportTest();
}

void EstatPanel::OnBtResetBattLeftClick(wxCommandEvent&) {
  if (!MayStart()) return;
  Cpelmora::ExchangeMark mark(*pelmora_);
  pelmora_->SetBattmAhCntReset();
}

void EstatPanel::OnBtSyncLeftClick(wxCommandEvent&) {
  if (!MayStart()) return;
  Cpelmora::ExchangeMark mark(*pelmora_);
  pelmora_->SendDateTime(nullptr);  // the PC's local time
}

void EstatPanel::OnsampleAnLeftClick(wxCommandEvent&) {
  if (!MayStart()) return;
  // Taken before the prompts, so the mark is held while they are open; each early return below
  // releases it.
  Cpelmora::ExchangeMark mark(*pelmora_);
  // Cancel at either prompt sends nothing; a number the order cannot carry is refused, never cut.
  uint16_t channel = 0, samples = 0;
  wxString answer = wxS("2");
  if (!Ui().PromptText(wxS("AD Channel"), wxS("ADChannel"), answer)) return;
  // The ASCII test comes before ToStdString, whose conversion depends on the locale and can lose
  // other characters. The channel limit is 255.
  if (!answer.IsAscii() || !estat::ReadCount(answer.ToStdString(), 0xFF, &channel)) {
    Ui().Inform(Text("MSG_ERROR_AD_CHANNEL") + answer, Text("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
    return;
  }
  answer = wxS("8192");
  if (!Ui().PromptText(wxS("Num samples"), wxS("Num samples"), answer)) return;
  // 65535 is the largest value samples can hold; 65536 would wrap to 0 in a uint16_t.
  if (!answer.IsAscii() || !estat::ReadCount(answer.ToStdString(), 0xFFFF, &samples)) {
    Ui().Inform(Text("MSG_ERROR_AD_SAMPLES") + answer, Text("MSG_DLG_TIT_ERROR"), UiServices::KIND_ERROR);
    return;
  }
  pelmora_->RecordWave(channel, samples);
}
