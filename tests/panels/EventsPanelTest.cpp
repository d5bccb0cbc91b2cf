// The event log panel: the eleven columns and their texts, newest event first, the six filter
// groups and the row colours over one event of every type, several thousand events listed and
// filtered, the clear question, and a read after Clear that fills the list again from the
// simulated device's ring.
#include <gtest/gtest.h>

#include <wx/checklst.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Language.h"
#include "model/Event.h"
#include "model/Status.h"
#include "panels/EventsPanel.h"
#include "platform/gui/SpeedButton.h"
#include "session/Pelmora.h"
#include "session/ops/OpsFixture.h"
#include "support/gui/GuiTest.h"
#include "tools/simdevice/SimEvents.h"
#include "tools/simdevice/SimStatus.h"

namespace {

constexpr int64_t kNoon = 1700000000;  // 2023-11-14 22:13:20 UTC

// One event of every type (and an alarm restore), oldest first.
struct Sample {
  // Text expected in the code column: 1 for a new event or 3 for a restore, then the code's three
  // hex digits, so isNew false with 0x130 gives "3130".
  const char* cid;
  sim::Bytes record;
};
std::vector<Sample> EveryType() {
  // Minutes 0 to 9 keep the records in time order. Every spec carries 0x1234, which the client
  // column shows as "1234".
  auto e = [](bool isNew, uint16_t code, int zone, int area, int minute) {
    return sim::EventSpec{isNew, code, zone, area, kNoon + 60 * minute, 0x1234};
  };
  return {
      {"1130", sim::EventRecord(e(true, 0x130, 5, 2, 0))},      // alarm
      {"3130", sim::EventRecord(e(false, 0x130, 5, 2, 1))},     // alarm restore
      {"1200", sim::EventRecord(e(true, 0x200, 13, 1, 2))},     // supervisory
      {"1301", sim::EventRecord(e(true, 0x301, 0, 1, 3))},      // failure
      {"3401", sim::EventRecord(e(false, 0x401, 2, 1, 4))},     // closing
      {"1570", sim::EventRecord(e(true, 0x570, 9, 1, 5))},      // bypass
      {"1602", sim::EventRecord(e(true, 0x602, 0, 1, 6))},      // test
      {"1320", sim::EventRecord(e(true, 0x320, 1, 1, 7))},      // output
      {"160A", sim::AnalogRecord(e(true, 0x60A, 14, 1, 8), 123, 4567)},  // analog
      {"16E0", sim::PositionRecord(e(true, 0x6E0, 0, 1, 9), 41.5f, 2.1f)},  // position
  };
}

// Each test gets its own frame and event list, while the language texts are loaded once for the
// suite. Tests fill the list before they create the panel, then drive its controls with events
// made by hand.
class EventsPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lang_ = std::make_unique<CLanguage>();
    ASSERT_TRUE(lang_->Load(wxS("lang.xml")));
  }
  static void TearDownTestSuite() { lang_.reset(); }

  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, wxS("events"), wxPoint(0, 0), wxSize(1000, 560));
    frame_->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame_->Show();
  }
  // Destroy() on a frame only schedules its deletion; pumping lets the frame and its panels go
  // while list_, to which they point, still exists.
  void TearDown() override {
    frame_->Destroy();
    guitest::Pump(20);
  }

  // Adding order is index order, so records must come oldest first. A refused record fails the
  // test and is not listed.
  void Add(const sim::Bytes& record) {
    auto* e = new CEvent(lang_.get());
    ASSERT_TRUE(e->SetReportEvent(record.data()));
    list_.AddEvent(e);
  }

  // The panel is a child of the frame, which deletes it. Without a session it works on the list
  // alone.
  EventsPanel* Panel(CEventList* list, Cpelmora* session = nullptr) {
    auto* p = new EventsPanel(frame_, wxID_ANY, session, lang_.get(), list, "Alder4", "230");
    frame_->GetSizer()->Add(p, 1, wxEXPAND);
    frame_->Layout();
    return p;
  }

  // Checks exactly these items, as the user does one click at a time.
  void Check(EventsPanel* p, std::vector<int> items) {
    wxCheckListBox* f = p->GetFilter();
    for (unsigned i = 0; i < f->GetCount(); ++i) {
      const bool want = std::find(items.begin(), items.end(), static_cast<int>(i)) != items.end();
      // Items already in the wanted state send nothing: going from {0, 2} to all six sends four
      // events. Check() raises no event itself, so one is made by hand, after the box is set, as a
      // real click would do.
      if (f->IsChecked(i) == want) continue;
      f->Check(i, want);
      wxCommandEvent toggled(wxEVT_CHECKLISTBOX, f->GetId());
      toggled.SetInt(static_cast<int>(i));
      toggled.SetEventObject(f);
      f->ProcessWindowEvent(toggled);
    }
  }

  static std::vector<std::string> Column(EventsPanel* p, int column) {
    std::vector<std::string> out;
    wxListCtrl* r = p->GetReport();
    for (long i = 0; i < r->GetItemCount(); ++i) out.push_back(r->GetItemText(i, column).ToStdString());
    return out;
  }

  // ProcessWindowEvent() runs the handler before it returns, so a dialog answer must be queued
  // before this call, and results can be checked right after it.
  void ClickClear(EventsPanel* p) {
    wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, p->GetClearButton()->GetId());
    click.SetEventObject(p->GetClearButton());
    p->GetClearButton()->ProcessWindowEvent(click);
  }

  static std::unique_ptr<CLanguage> lang_;
  CEventList list_;
  wxFrame* frame_ = nullptr;
};

std::unique_ptr<CLanguage> EventsPanelTest::lang_;

TEST_F(EventsPanelTest, ElevenColumnsNewestFirst) {
  for (const Sample& s : EveryType()) Add(s.record);
  EventsPanel* p = Panel(&list_);
  wxListCtrl* r = p->GetReport();
  ASSERT_EQ(r->GetColumnCount(), 11);
  const char* headings[] = {"MSG_PANEL_COL_DATE",   "MSG_PANEL_COL_TIME",     "MSG_PANEL_COL_CODE",
                            "MSG_PANEL_COL_TYPE",   "MSG_PANEL_COL_DESCR",    "MSG_PANEL_COL_ZONEUSER",
                            "MSG_PANEL_COL_AREA",   "MSG_PANEL_COL_CLIENT",   "MSG_PANEL_COL_REPORTED",
                            "MSG_PANEL_COL_GEO",    "MSG_PANEL_COL_ANALOG"};
  for (int c = 0; c < 11; ++c) {
    wxListItem col;
    // GetColumn() fills in only the fields that the mask asks for.
    col.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
    r->GetColumn(c, col);
    EXPECT_EQ(col.GetText(), lang_->GetAppMiss(headings[c])) << c;
    EXPECT_EQ(col.GetAlign(), wxLIST_FORMAT_LEFT) << c;
  }
  // The last event first.
  EXPECT_EQ(Column(p, 2), (std::vector<std::string>{"16E0", "160A", "1320", "1602", "1570", "3401", "1301", "1200",
                                                    "3130", "1130"}));
  // The first alarm, every cell.
  CEvent* alarm = list_.GetEvent(0);
  // The list is oldest first and the report newest first, so event 0 is on the last row. An event
  // without analog values still shows the ":" that separates them.
  const long last = r->GetItemCount() - 1;
  const std::string want[] = {alarm->GetData(), alarm->GetHora(), "1130",
                              lang_->GetAppMiss("MSG_EVT_TIPUS_ALARM").ToStdString(),
                              lang_->GetAppMiss("MSG_EVENT_CID130").ToStdString(), "5", "2", "1234", "", "", ":"};
  for (int c = 0; c < 11; ++c) EXPECT_EQ(r->GetItemText(last, c).ToStdString(), want[c]) << c;
  EXPECT_EQ(r->GetItemText(last - 1, 3), lang_->GetAppMiss("MSG_EVT_TIPUS_RESTORE"));
  EXPECT_EQ(r->GetItemText(0, 9), wxS("41.500000,2.100000"));
  // The raw 123 and 4567 are tenths. The nearest float to 456.7 prints as 456.700012 with six
  // decimals, so this text depends on single precision.
  EXPECT_EQ(r->GetItemText(1, 10), wxS("12.300000:456.700012"));
  EXPECT_EQ(r->GetItemText(3, 5), wxS("0"));  // the test report has no zone
  for (long i = 0; i <= last; ++i) EXPECT_EQ(r->GetItemText(i, 8), wxString()) << i;
}

TEST_F(EventsPanelTest, FilterGroupsAndRowColours) {
  for (const Sample& s : EveryType()) Add(s.record);
  EventsPanel* p = Panel(&list_);
  using V = std::vector<std::string>;
  // The cases share one panel, each starting from the previous checks, so boxes are both set and
  // cleared. The groups do not overlap: 2 + 1 + 1 + 1 + 2 + 3 rows make the ten. The last case
  // unchecks everything and lists nothing, unlike the untouched panel.
  const struct {
    const char* name;
    std::vector<int> checked;
    V rows;
  } cases[] = {
      {"alarms", {0}, V{"3130", "1130"}},
      {"bypasses", {1}, V{"1570"}},
      {"troubles", {2}, V{"1301"}},
      {"openings and closings", {3}, V{"3401"}},
      {"supervisory and outputs", {4}, V{"1320", "1200"}},
      {"tests, analog and positions", {5}, V{"16E0", "160A", "1602"}},
      {"alarms and troubles", {0, 2}, V{"1301", "3130", "1130"}},
      {"every group", {0, 1, 2, 3, 4, 5}, V{"16E0", "160A", "1320", "1602", "1570", "3401", "1301", "1200", "3130", "1130"}},
      {"none", {}, V{}},
  };
  // Before the first toggle every group is listed, although nothing is checked.
  for (int f = 0; f < eventlog::kFilters; ++f) EXPECT_TRUE(p->GetFlag(f)) << f;
  EXPECT_EQ(p->GetReport()->GetItemCount(), 10);
  for (const auto& c : cases) {
    Check(p, c.checked);
    EXPECT_EQ(Column(p, 2), c.rows) << c.name;
  }
  // Colours by type, first match; output, test and the others keep the list's background.
  Check(p, {0, 1, 2, 3, 4, 5});
  // Read from the control, as the default background depends on the platform. The groups were
  // checked again first because the last case left no rows.
  const wxColour plain = p->GetReport()->GetBackgroundColour();
  const struct {
    const char* cid;
    wxColour colour;
  } colours[] = {
      {"1130", wxColour(255, 140, 120)}, {"3130", wxColour(255, 140, 120)}, {"3401", wxColour(100, 165, 50)},
      {"1301", wxColour(192, 192, 192)}, {"1570", wxColour(160, 120, 50)},  {"1320", plain},
      {"1200", plain},                   {"1602", plain},                   {"160A", plain},
      {"16E0", plain},
  };
  const std::vector<std::string> cids = Column(p, 2);
  for (const auto& c : colours) {
    // A code that is not listed gives cids.size(), which the next line catches before it is used
    // as a row.
    const long row = std::find(cids.begin(), cids.end(), c.cid) - cids.begin();
    ASSERT_LT(row, static_cast<long>(cids.size())) << c.cid;
    EXPECT_EQ(p->GetRowBackground(row), c.colour) << c.cid;
  }
}

// An empty list still gives headings and successful updates; a null list gives no columns, and
// UpdateValues() and ApplyValues() return false.
TEST_F(EventsPanelTest, EmptyAndMissingLists) {
  EventsPanel* empty = Panel(&list_);
  EXPECT_EQ(empty->GetReport()->GetColumnCount(), 11);
  EXPECT_EQ(empty->GetReport()->GetItemCount(), 0);
  // Nothing to size the columns to: they keep the list's default width.
  for (int c = 0; c < 11; ++c) EXPECT_EQ(empty->GetReport()->GetColumnWidth(c), wxLIST_DEFAULT_COL_WIDTH) << c;
  EXPECT_TRUE(empty->UpdateValues());
  EXPECT_TRUE(empty->ApplyValues());
  EXPECT_EQ(empty->GetList(), &list_);

  EventsPanel* none = Panel(nullptr);
  EXPECT_FALSE(none->UpdateValues());
  EXPECT_FALSE(none->ApplyValues());
  EXPECT_EQ(none->GetList(), nullptr);
  EXPECT_EQ(none->GetReport()->GetColumnCount(), 0);
  none->GetClearButton()->SetFocus();  // a click with no list changes nothing
}

TEST_F(EventsPanelTest, ThousandsOfEventsAreListedAndFilteredAtOnce) {
  const std::vector<sim::Bytes> log = sim::SampleLog(5000, kNoon, 0x4321);
  ASSERT_EQ(log.size(), 5000u);
  // Counted from the events themselves, so the filtered row counts are checked against figures the
  // panel had no part in.
  int alarms = 0, onOff = 0;
  for (const sim::Bytes& r : log) {
    Add(r);
    alarms += list_.GetEvent(list_.GetNumEvents() - 1)->isTAlarm();
    onOff += list_.GetEvent(list_.GetNumEvents() - 1)->isTOnOff();
  }
  EventsPanel* p = Panel(&list_);
  wxListCtrl* r = p->GetReport();
  EXPECT_EQ(r->GetItemCount(), 5000);
  // Unfiltered, row i shows event 4999 - i.
  EXPECT_EQ(r->GetItemText(0, 2).ToStdString(), list_.GetEvent(4999)->GetContactID());
  EXPECT_EQ(r->GetItemText(4999, 1).ToStdString(), list_.GetEvent(0)->GetHora());
  // Sized to the texts of every row, not only of those on screen.
  int widest = 0;
  for (int i = 0; i < list_.GetNumEvents(); ++i)
    widest = std::max(widest, r->GetTextExtent(wxString::From8BitData(list_.GetEvent(i)->GetDescr().c_str())).x);
  EXPECT_GE(r->GetColumnWidth(4), widest);
  guitest::Pump(50);

  Check(p, {0});
  EXPECT_EQ(r->GetItemCount(), alarms);
  ASSERT_GT(alarms, 0);
  // GetRows() maps a visible row to its index in the event list; with events hidden, the row
  // number alone no longer tells it.
  for (long i = 0; i < r->GetItemCount(); ++i)
    ASSERT_EQ(list_.GetEvent(p->GetRows()[static_cast<size_t>(i)])->isTAlarm(), true) << i;
  Check(p, {0, 3});
  // Groups 0 and 3 share no event, so their counts add up; an event listed twice would break the
  // sum.
  EXPECT_EQ(r->GetItemCount(), alarms + onOff);
  Check(p, {0, 1, 2, 3, 4, 5});
  EXPECT_EQ(r->GetItemCount(), 5000);
  guitest::Pump(50);
}

TEST_F(EventsPanelTest, ClearAsksFirst) {
  for (const Sample& s : EveryType()) Add(s.record);
  // A read position other than 0 makes the reset visible: No must leave it at 10, Yes must bring
  // it to 0.
  list_.SetMaxPunter(1024);
  list_.SetPunter(10);
  ScriptedUi ui;
  EventsPanel* p = Panel(&list_);
  ui.QueueAnswer(UiServices::ANSWER_NO);
  ClickClear(p);
  ASSERT_EQ(ui.Count("Ask"), 1);
  EXPECT_EQ(ui.Last("Ask")->text, lang_->GetAppMiss("MSG_DLG_ASK_CLEAR"));
  EXPECT_EQ(ui.Last("Ask")->title, lang_->GetAppMiss("MSG_DLG_TIT_CLEAR"));
  EXPECT_EQ(list_.GetNumEvents(), 10);
  EXPECT_EQ(p->GetReport()->GetItemCount(), 10);
  EXPECT_EQ(list_.GetPunter(), 10);

  ui.QueueAnswer(UiServices::ANSWER_YES);
  ClickClear(p);
  EXPECT_EQ(ui.Count("Ask"), 2);
  EXPECT_EQ(list_.GetNumEvents(), 0);
  EXPECT_EQ(p->GetReport()->GetItemCount(), 0);
  EXPECT_EQ(p->GetReport()->GetColumnCount(), 11);
  // The device's records are read again from the ring's first slot by the next read.
  EXPECT_EQ(list_.GetPunter(), 0);
}

TEST_F(EventsPanelTest, AReadAfterClearFillsTheListAgain) {
  OpsSession o;
  // The device's side of the ring. SetDirFlash() and SetMaxPunter() below describe it to the list
  // and must agree: address 0x1F000, 1024 slots. The 40 records do not wrap.
  sim::StatusLayout layout;
  layout.ring = 0x1F000;
  layout.ringCapacity = 1024;
  sim::SimStatus device(o.dev.device, o.dev.commands, layout);
  for (const sim::Bytes& r : sim::SampleLog(40, kNoon, 0x1234)) ASSERT_TRUE(device.AppendEvent(r));
  ASSERT_TRUE(o.Open(CON_TCPIP, 4));
  CStatus* st = o.model.GetStatus();
  st->SetStEeprom(CStatus::StBlockSystem, "2100");
  st->SetStMemLen(CStatus::StBlockSystem, 176);
  CEventList* list = o.model.GetEventList();
  list->SetDirFlash("1F000");
  list->SetBytesEvent(16);
  list->SetMaxPunter(1024);
  // Fetches the system block, then the events, and closes the progress and clears txOn before
  // another read is made.
  auto read = [&] {
    ASSERT_TRUE(o.s.RxStatus(CStatus::StBlockSystem)) << o.s.GetLastError();
    ASSERT_TRUE(o.s.RxEvents()) << o.s.GetLastError();
    o.s.CloseProgress();
    o.s.txOn = false;
  };
  read();
  EventsPanel* p = Panel(list, &o.s);
  ASSERT_EQ(list->GetNumEvents(), 40);
  EXPECT_EQ(p->GetReport()->GetItemCount(), 40);
  read();  // nothing new on the device
  EXPECT_EQ(list->GetNumEvents(), 40);

  o.ui.QueueAnswer(UiServices::ANSWER_YES);
  ClickClear(p);
  EXPECT_EQ(p->GetReport()->GetItemCount(), 0);
  read();
  // Clear put the read position back to 0, so the same 40 records arrive again. The rows are
  // counted after UpdateValues(), once the panel has taken in the refilled list.
  EXPECT_TRUE(p->UpdateValues());
  EXPECT_EQ(list->GetNumEvents(), 40);
  EXPECT_EQ(p->GetReport()->GetItemCount(), 40);

  // While an exchange runs the list is left alone.
  {
    // Marks an exchange as running until the block ends. The click must be refused with a message
    // before any question is put: no answer is queued, and the Ask count stays at 1 from the
    // earlier clear.
    Cpelmora::ExchangeMark running(o.s);
    ClickClear(p);
  }
  EXPECT_EQ(o.ui.Count("Ask"), 1);
  EXPECT_EQ(o.ui.Last("Inform")->text, o.s.GetAppMiss("MSG_ERROR_AUT_PROCES"));
  EXPECT_EQ(list->GetNumEvents(), 40);
  // The session is local to this test and ends before TearDown() destroys the frame, so the panel
  // must go first.
  p->Destroy();  // it shows the session's list, which goes with the session
}

TEST_F(EventsPanelTest, Screenshot) {
  for (const sim::Bytes& r : sim::SampleLog(300, kNoon, 0x1234)) Add(r);
  Panel(&list_);
  frame_->SetSize(1000, 560);
  frame_->Layout();
  // Gives the window time to paint before it is captured; an empty result from SaveScreenshot()
  // counts as a failure.
  guitest::Pump(200);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, wxS("EventsPanel")).empty());
}

}  // namespace
