// The event log panel with a full log of 5000 events (a realistic mix from the simulated
// device's sample log), on a real display (run it under Xvfb):
//   - filling the panel: the row index, the column widths and the first paint;
//   - switching a filter (alarms only, then every group again), each switch with its paint;
//   - beside them, the same 5000 rows put one by one into a plain (not virtual) report list with
//     their colours, as a list without an index would fill: the ratio shows what the virtual list
//     saves.
// Floor: one repaint of the filled panel (what any change must at least show); the fill and the
// switch are printed with their ratios to it at the end.
// Goal: a fill and a filter switch in well under a second.
//
//   xvfb-run -a bench_panels_events
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/checklst.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <cstdio>
#include <memory>

#include "bench/BenchReport.h"
#include "core/Language.h"
#include "model/Event.h"
#include "panels/EventRows.h"
#include "panels/EventsPanel.h"
#include "platform/ExeDir.h"
#include "tools/simdevice/SimEvents.h"

namespace {

constexpr int kEvents = 5000;
constexpr int64_t kEnd = 1700000000;

CLanguage* gLang = nullptr;
CEventList* gList = nullptr;
wxFrame* gFrame = nullptr;

void FillList() {
  for (const sim::Bytes& r : sim::SampleLog(kEvents, kEnd, 0x1234)) {
    auto* e = new CEvent(gLang);
    if (e->SetReportEvent(r.data())) gList->AddEvent(e);
    else delete e;
  }
}

EventsPanel* NewPanel() {
  auto* p = new EventsPanel(gFrame, wxID_ANY, nullptr, gLang, gList, "Alder4", "230");
  gFrame->GetSizer()->Add(p, 1, wxEXPAND);
  gFrame->Layout();
  return p;
}

// Lets the report paint what the change put on screen.
void Paint(wxWindow* w) {
  w->Update();
  wxTheApp->Yield(true);
}

// Sets the check marks and sends one toggle, as the user's click does.
void SetFilter(EventsPanel* p, bool alarmsOnly) {
  wxCheckListBox* f = p->GetFilter();
  for (unsigned i = 0; i < f->GetCount(); ++i) f->Check(i, alarmsOnly ? i == 0 : true);
  wxCommandEvent toggled(wxEVT_CHECKLISTBOX, f->GetId());
  toggled.SetInt(0);
  f->ProcessWindowEvent(toggled);
}

void BM_FillEventPanel(benchmark::State& state) {
  for (auto _ : state) {
    EventsPanel* p = NewPanel();
    Paint(p);
    state.PauseTiming();
    if (p->GetReport()->GetItemCount() != kEvents) state.SkipWithError("not every event listed");
    p->Destroy();
    state.ResumeTiming();
  }
  state.counters["events"] = kEvents;
}

void BM_SwitchFilter(benchmark::State& state) {
  EventsPanel* p = NewPanel();
  Paint(p);
  bool alarmsOnly = false;
  for (auto _ : state) {
    alarmsOnly = !alarmsOnly;  // alarms only, then every group again
    SetFilter(p, alarmsOnly);
    Paint(p);
  }
  state.counters["rows_every_group"] = kEvents;
  p->Destroy();
}

void BM_RepaintFloor(benchmark::State& state) {
  EventsPanel* p = NewPanel();
  Paint(p);
  for (auto _ : state) {
    p->GetReport()->Refresh();
    Paint(p);
  }
  p->Destroy();
}

void BM_PlainReportFill(benchmark::State& state) {
  for (auto _ : state) {
    auto* list = new wxListCtrl(gFrame, wxID_ANY, wxDefaultPosition, wxSize(1000, 500), wxLC_REPORT);
    for (int c = 0; c < eventlog::kColumns; ++c) list->AppendColumn(wxString::Format("%d", c));
    for (int i = gList->GetNumEvents() - 1; i >= 0; --i) {
      CEvent* e = gList->GetEvent(i);
      const long row = list->InsertItem(list->GetItemCount(), wxString::From8BitData(eventlog::Cell(*e, 0).c_str()));
      for (int c = 1; c < eventlog::kColumns; ++c)
        list->SetItem(row, c, wxString::From8BitData(eventlog::Cell(*e, c).c_str()));
      if (eventlog::ColourOf(*e) != eventlog::Colour::None) list->SetItemBackgroundColour(row, *wxLIGHT_GREY);
    }
    for (int c : {0, 1, 4, 10}) list->SetColumnWidth(c, wxLIST_AUTOSIZE);
    Paint(list);
    state.PauseTiming();
    list->Destroy();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FillEventPanel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_SwitchFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_RepaintFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_PlainReportFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

class BenchApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  platform::ChangeToExecutableDir();  // the language file and the icons
  wxApp::SetInstance(new BenchApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "bench_panels_events needs a display (run it under xvfb-run)\n");
    return 1;
  }
  auto lang = std::make_unique<CLanguage>();
  lang->Load(wxS("lang.xml"));
  gLang = lang.get();
  CEventList list;
  gList = &list;
  FillList();
  gFrame = new wxFrame(nullptr, wxID_ANY, wxS("events"), wxPoint(0, 0), wxSize(1100, 700));
  gFrame->SetSizer(new wxBoxSizer(wxVERTICAL));
  gFrame->Show();
  Paint(gFrame);

  benchmark::Initialize(&argc, argv);
  benchreport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double floor = reporter.Time("BM_RepaintFloor/iterations:20/real_time");
  const double fill = reporter.Time("BM_FillEventPanel/iterations:10/real_time");
  const double toggle = reporter.Time("BM_SwitchFilter/iterations:20/real_time");
  const double plain = reporter.Time("BM_PlainReportFill/iterations:3/real_time");
  if (floor > 0 && fill > 0 && toggle > 0) {
    std::printf("\nfloor (one repaint of the filled panel) %.1f ms\n", floor);
    std::printf("fill of %d events %.1f ms -> ratio %.1f; filter switch %.1f ms -> ratio %.1f", kEvents, fill,
                fill / floor, toggle, toggle / floor);
    if (plain > 0) std::printf("; plain report fill %.1f ms (%.1fx the virtual fill)", plain, plain / fill);
    std::printf("\n");
  }

  gFrame->Destroy();
  wxTheApp->Yield(true);
  list.Clear();
  wxEntryCleanup();
  return 0;
}
