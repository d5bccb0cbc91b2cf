#include "panels/EventsPanel.h"

#include <wx/checklst.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <unordered_set>

#include "core/Language.h"
#include "core/UiServices.h"
#include "model/Event.h"
#include "platform/gui/SpeedButton.h"
#include "session/Pelmora.h"

namespace {

wxString FromLatin1(const std::string& s) { return wxString::From8BitData(s.data(), s.size()); }

const char* const kHeadings[eventlog::kColumns] = {
    "MSG_PANEL_COL_DATE",   "MSG_PANEL_COL_TIME",     "MSG_PANEL_COL_CODE",   "MSG_PANEL_COL_TYPE",
    "MSG_PANEL_COL_DESCR",  "MSG_PANEL_COL_ZONEUSER", "MSG_PANEL_COL_AREA",   "MSG_PANEL_COL_CLIENT",
    "MSG_PANEL_COL_REPORTED", "MSG_PANEL_COL_GEO",    "MSG_PANEL_COL_ANALOG",
};

// Room the report draws around a cell's text.
constexpr int kCellMargin = 16;
// A column is sized to the widest of at most this many of its longest distinct texts: measuring
// every cell of thousands of rows would make a filter change slow, and in the list's font a
// longer text is wider far more often than not.
constexpr size_t kMeasured = 48;

}  // namespace

// The virtual report: asks the panel for the cells and the colour of the rows it draws.
class EventsPanel::Report : public wxListCtrl {
 public:
  Report(EventsPanel* owner, wxWindow* parent)
      : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(1200, 550),
                   wxLC_REPORT | wxLC_VIRTUAL | wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN),
        owner_(owner) {
    alarm_.SetBackgroundColour(wxColour(255, 140, 120));
    onOff_.SetBackgroundColour(wxColour(100, 165, 50));
    failure_.SetBackgroundColour(wxColour(192, 192, 192));
    bypass_.SetBackgroundColour(wxColour(160, 120, 50));
  }

  CEvent* EventOf(long row) const {
    if (row < 0 || static_cast<size_t>(row) >= owner_->rows_.size() || !owner_->list_) return nullptr;
    // The list may have changed since the index was built: a vanished event shows nothing.
    return owner_->list_->GetEvent(owner_->rows_[static_cast<size_t>(row)]);
  }

  wxString OnGetItemText(long row, long column) const override {
    CEvent* e = EventOf(row);
    return e ? FromLatin1(eventlog::Cell(*e, static_cast<int>(column))) : wxString();
  }

  wxItemAttr* OnGetItemAttr(long row) const override {
    const CEvent* e = EventOf(row);
    if (!e) return nullptr;
    switch (eventlog::ColourOf(*e)) {
      case eventlog::Colour::Alarm: return &alarm_;
      case eventlog::Colour::OnOff: return &onOff_;
      case eventlog::Colour::Failure: return &failure_;
      case eventlog::Colour::Bypass: return &bypass_;
      default: return nullptr;  // the list's own background
    }
  }

 private:
  EventsPanel* owner_;
  mutable wxItemAttr alarm_, onOff_, failure_, bypass_;
};

EventsPanel::EventsPanel(wxWindow* parent, wxWindowID id, Cpelmora* controller, CLanguage* language,
                         CEventList* list, const std::string& modelName, const std::string& version)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(1193, 576), wxTAB_TRAVERSAL),
      pelmora_(controller),
      lang_(language),
      list_(list),
      modelName_(modelName),
      version_(version) {
  // Until the first toggle every group is shown, although no item is checked.
  std::fill(flags_, flags_ + eventlog::kFilters, true);
  BuildContent();
  ListFill();
}

wxString EventsPanel::Text(const char* key) const { return lang_ ? lang_->GetAppMiss(key) : wxString::FromAscii(key); }

wxListCtrl* EventsPanel::GetReport() const { return report_; }

void EventsPanel::BuildContent() {
  auto* grid = new wxFlexGridSizer(1, 0, 0);
  grid->AddGrowableCol(0);
  grid->AddGrowableRow(0);

  auto* listBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("List"));
  report_ = new Report(this, listBox->GetStaticBox());
  report_->SetMinSize(wxSize(400, 200));
  listBox->Add(report_, 1, wxEXPAND | wxALL, 2);
  grid->Add(listBox, 1, wxEXPAND | wxALL, 3);

  auto* filterBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Filter"));
  wxArrayString items;
  items.Add(Text("MSG_PANEL_CHK_ALARMS"));
  items.Add(Text("MSG_PANEL_CHK_OMISIO"));
  items.Add(Text("MSG_PANEL_CHK_AVERY"));
  items.Add(Text("MSG_PANEL_CHK_ONOFF"));
  items.Add(Text("MSG_PANEL_CHK_SUPERVISIO"));
  items.Add(Text("MSG_PANEL_CHK_TEST"));
  filter_ = new wxCheckListBox(filterBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(180, 90), items);
  filter_->Bind(wxEVT_CHECKLISTBOX, &EventsPanel::OnCheckListBox1Toggled, this);
  filterBox->Add(filter_, 0, wxALL, 2);
  filterBox->AddStretchSpacer(1);
  clear_ = new wxSpeedButton(filterBox->GetStaticBox(), wxID_ANY, wxString(), wxS("icons/clear.png"), wxDefaultPosition,
                             wxSize(60, 60));
  clear_->Bind(wxEVT_COMMAND_LEFT_CLICK, &EventsPanel::OnButClearLeftClick, this);
  filterBox->Add(clear_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
  grid->Add(filterBox, 0, wxEXPAND | wxALL, 3);

  SetSizer(grid);
  // Built at its full size, but it asks its host only for the room its controls need: the
  // report then takes what the work panel has, and the filter row stays in sight.
  SetMinSize(wxDefaultSize);
  grid->Layout();
}

bool EventsPanel::UpdateValues() {
  if (!list_) return false;
  ListFill();
  return true;
}

void EventsPanel::ListFill() {
  if (!list_ || !report_) return;
  report_->SetItemCount(0);
  report_->DeleteAllColumns();
  for (int c = 0; c < eventlog::kColumns; ++c) report_->AppendColumn(Text(kHeadings[c]), wxLIST_FORMAT_LEFT);
  rows_ = eventlog::RowIndex(*list_, flags_);
  report_->SetItemCount(static_cast<long>(rows_.size()));
  if (list_->GetNumEvents() >= 1) SizeColumns();
  report_->Refresh();
}

void EventsPanel::SizeColumns() {
  // Date, time, description and analog values take the width of their texts; zone/user, area,
  // account, reported and position the wider of heading and texts; code and type keep theirs.
  for (int c : {0, 1, 4, 5, 6, 7, 8, 9, 10}) {
    const bool headingCounts = c >= 5 && c <= 9;
    std::unordered_set<std::string> distinct;
    for (int index : rows_)
      if (CEvent* e = list_->GetEvent(index)) distinct.insert(eventlog::Cell(*e, c));
    std::vector<const std::string*> texts;
    texts.reserve(distinct.size());
    for (const std::string& t : distinct) texts.push_back(&t);
    const size_t keep = std::min(kMeasured, texts.size());
    std::partial_sort(texts.begin(), texts.begin() + static_cast<long>(keep), texts.end(),
                      [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
    int width = 0;
    for (size_t i = 0; i < keep; ++i) width = std::max(width, report_->GetTextExtent(FromLatin1(*texts[i])).x);
    if (headingCounts) width = std::max(width, report_->GetTextExtent(Text(kHeadings[c])).x);
    // With every row filtered out there is nothing to size a text column to: it keeps its width.
    if (width == 0 && !headingCounts) continue;
    report_->SetColumnWidth(c, width + kCellMargin);
  }
}

wxColour EventsPanel::GetRowBackground(long row) const {
  const wxItemAttr* attr = report_->OnGetItemAttr(row);
  return attr ? attr->GetBackgroundColour() : report_->GetBackgroundColour();
}

void EventsPanel::OnCheckListBox1Toggled(wxCommandEvent&) {
  for (int i = 0; i < eventlog::kFilters; ++i) flags_[i] = filter_->IsChecked(static_cast<unsigned>(i));
  ListFill();
}

void EventsPanel::OnButClearLeftClick(wxCommandEvent&) {
  // The event read appends to the list while it runs.
  if (pelmora_ && pelmora_->RefuseWhileExchange()) return;
  if (Ui().Ask(Text("MSG_DLG_ASK_CLEAR"), Text("MSG_DLG_TIT_CLEAR"), false) != UiServices::ANSWER_YES) return;
  if (!list_) return;
  list_->Clear();
  // Only the program's copy is emptied, so the next read starts again at the ring's first slot
  // (the device's oldest record until its ring wraps); when more than a hundred records are
  // pending the user is asked how many of the newest to read, as on every read.
  list_->SetPunter(0);
  ListFill();
}
