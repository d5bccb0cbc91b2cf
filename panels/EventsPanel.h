// The event log panel: the decoded events of the model's event log in an 11-column report, newest
// first, each row coloured by its event type; six check items narrow the report to groups of
// event types; the clear button empties the program's copy of the log after a Yes/No question.
//
// The report is a virtual list over an index of the rows shown: a full log of several thousand
// events is listed at once, and a filter change rebuilds only that index, not thousands of rows.
// Reading the events from the device is the session controller's work; this panel only shows
// what the event list holds.
#pragma once

#include <wx/panel.h>

#include <string>
#include <vector>

#include "panels/EventRows.h"

class CEventList;
class CLanguage;
class Cpelmora;
class wxCheckListBox;
class wxListCtrl;
class wxSpeedButton;

class EventsPanel : public wxPanel {
 public:
  // Stores the pointers (none owned; the list may be null), builds the content and fills the
  // report. The texts are the model's name and version (kept, not shown).
  EventsPanel(wxWindow* parent, wxWindowID id, Cpelmora* controller, CLanguage* language, CEventList* list,
              const std::string& modelName, const std::string& version);

  // Refills the report from the event list; false without one.
  bool UpdateValues();
  // Nothing to copy back; false without an event list.
  bool ApplyValues() { return list_ != nullptr; }
  CEventList* GetList() const { return list_; }

  void OnCheckListBox1Toggled(wxCommandEvent& event);
  void OnButClearLeftClick(wxCommandEvent& event);

  // ---- controls and state (tests) ----
  wxListCtrl* GetReport() const;
  wxCheckListBox* GetFilter() const { return filter_; }
  wxSpeedButton* GetClearButton() const { return clear_; }
  // The event index of every row, in row order.
  const std::vector<int>& GetRows() const { return rows_; }
  bool GetFlag(int filter) const { return filter >= 0 && filter < eventlog::kFilters && flags_[filter]; }
  // The background a row is drawn with.
  wxColour GetRowBackground(long row) const;

 private:
  class Report;
  friend class Report;

  void BuildContent();
  void ListFill();
  void SizeColumns();
  wxString Text(const char* key) const;

  Cpelmora* pelmora_;
  CLanguage* lang_;
  CEventList* list_;
  std::string modelName_, version_;
  bool flags_[eventlog::kFilters];
  std::vector<int> rows_;
  Report* report_ = nullptr;
  wxCheckListBox* filter_ = nullptr;
  wxSpeedButton* clear_ = nullptr;
};
