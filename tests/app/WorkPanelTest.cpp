// The work panel host: clearing, the heading, rows and panel slots, and the order in which it
// fans ApplyValues and UpdateValues out to the shown panels.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/WorkPanel.h"
#include "gateways/AgroPanel.h"
#include "gateways/BeaconPanel.h"
#include "model/Data.h"
#include "model/Event.h"
#include "model/FlashFile.h"
#include "model/Model.h"
#include "model/Status.h"
#include "panels/EstatPanel.h"
#include "panels/EventsPanel.h"
#include "panels/FilePanel.h"
#include "panels/FlashGroupPanel.h"
#include "panels/MemoryPanel.h"
#include "panels/PanelVerify.h"
#include "session/Pelmora.h"
#include "support/ScriptedUi.h"
#include "support/gui/GuiTest.h"

namespace {

// Runs each test on a fresh host inside a real, shown frame. Most panels are plain windows whose
// hooks write into `calls_`, so a test can compare the exact order of the host's calls with a list
// of strings.
class WorkPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(500, 400));
    host_ = new CWorkPanel(frame_, nullptr, wxID_ANY, wxDefaultPosition, wxSize(400, 300));
    frame_->Show();
  }
  void TearDown() override {
    // The host and its panels are children of the frame and go with it. The pump makes that happen
    // while the fixture, which the recording hooks point to, still exists.
    frame_->Destroy();
    guitest::Pump(10);
  }

  // A panel that records its calls into calls_ under `name`.
  CWorkPanel::Hooks Recorder(const std::string& name, void* model = nullptr, bool updateResult = true) {
    // `name` is captured by value because the hooks run long after this call has returned. `model`
    // is only an address that the host hands back through its getters, so the tests can pass the
    // address of an int.
    CWorkPanel::Hooks h;
    h.apply = [this, name] { calls_.push_back("apply " + name); };
    h.update = [this, name, updateResult] {
      calls_.push_back("update " + name);
      return updateResult;
    };
    h.model = model;
    return h;
  }
  // The host is the parent, so the panel is destroyed with the host's children and the tests never
  // delete it.
  wxPanel* NewPanel() { return new wxPanel(host_, wxID_ANY, wxDefaultPosition, wxSize(50, 20)); }

  wxFrame* frame_ = nullptr;
  CWorkPanel* host_ = nullptr;
  std::vector<std::string> calls_;
};

TEST_F(WorkPanelTest, FansOutRowsFirstThenPanelsInTheirOrder) {
  // Only the addresses are used, so the values are left unset.
  int keys[3];
  host_->SetTitle("Group");
  EXPECT_EQ(host_->AddRow(NewPanel(), Recorder("row0", &keys[0])), 0);
  EXPECT_EQ(host_->AddRow(NewPanel(), Recorder("row1", &keys[1])), 1);
  EXPECT_EQ(host_->AddRow(NewPanel(), Recorder("row2", &keys[2])), 2);
  // Panels plugged in an order unlike the fan-out order; beacons take part in neither.
  host_->PlugIn(CWorkPanel::K_FLASH_GROUP, NewPanel(), Recorder("flash", nullptr, false));
  host_->PlugIn(CWorkPanel::K_DADES, NewPanel(), Recorder("dades"));
  host_->PlugIn(CWorkPanel::K_STATUS, NewPanel(), Recorder("status"));
  host_->PlugIn(CWorkPanel::K_EVENTS, NewPanel(), Recorder("events"));
  host_->PlugIn(CWorkPanel::K_BEACONS, NewPanel(), CWorkPanel::Hooks{});

  host_->ApplyValues();
  // The status panel is missing here although it has an apply hook: it takes part in the update
  // only. The others follow the fixed order events, dades, flash, not the order in which they were
  // plugged in.
  EXPECT_EQ(calls_, (std::vector<std::string>{"apply row0", "apply row1", "apply row2", "apply events",
                                              "apply dades", "apply flash"}));
  calls_.clear();
  // The flash-group panel's result is the host's.
  EXPECT_FALSE(host_->UpdateValues());
  // Status comes right after the rows. The other hooks all return true, so the false result above
  // can only come from the flash-group panel.
  EXPECT_EQ(calls_, (std::vector<std::string>{"update row0", "update row1", "update row2", "update status",
                                              "update events", "update dades", "update flash"}));
  EXPECT_EQ(host_->GetpKey(0), reinterpret_cast<CProfileKey*>(&keys[0]));
  EXPECT_EQ(host_->GetpKey(2), reinterpret_cast<CProfileKey*>(&keys[2]));
  // An index below zero or past the last row gives null, so a caller can probe without knowing the
  // number of rows.
  EXPECT_EQ(host_->GetpKey(-1), nullptr);
  EXPECT_EQ(host_->GetpKey(3), nullptr);
}

TEST_F(WorkPanelTest, ClearDestroysEverythingAndStartsCountingAgain) {
  int data = 0, status = 0;
  host_->SetTitle("Installation");
  host_->AddRow(NewPanel(), Recorder("row", &data));
  wxPanel* dades = NewPanel();
  host_->PlugIn(CWorkPanel::K_DADES, dades, Recorder("dades", &data));
  host_->PlugIn(CWorkPanel::K_STATUS, NewPanel(), Recorder("status", &status));
  host_->FlushLayout();
  ASSERT_EQ(host_->GetData(), reinterpret_cast<CData*>(&data));
  ASSERT_EQ(host_->GetStatus(), reinterpret_cast<CStatus*>(&status));

  host_->Clear();
  // No events are pumped between Clear and this check, so the windows must be destroyed within the
  // call itself and not left for the event loop.
  EXPECT_EQ(host_->GetChildren().GetCount(), 0u) << "rows, panels and heading are destroyed";
  EXPECT_EQ(host_->GetSizer()->GetItemCount(), 0u);
  EXPECT_EQ(host_->GetHeading(), nullptr);
  EXPECT_EQ(host_->GetData(), nullptr);
  EXPECT_EQ(host_->GetStatus(), nullptr);
  EXPECT_EQ(host_->GetEventList(), nullptr);
  EXPECT_EQ(host_->GetFlashFileGr(), nullptr);
  EXPECT_EQ(host_->GetpKey(0), nullptr);
  // The hooks must go along with the panels, or a fan-out would call into destroyed windows. With
  // no flash-group panel left, the update's result is false.
  host_->ApplyValues();
  EXPECT_FALSE(host_->UpdateValues());
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(host_->AddRow(NewPanel(), Recorder("again")), 0);
}

TEST_F(WorkPanelTest, HeadingIsOneWindowInSizerOrder) {
  // A panel built before the heading stays above it.
  wxPanel* first = NewPanel();
  host_->PlugIn(CWorkPanel::K_MEM, first, CWorkPanel::Hooks{});
  host_->SetTitle("One");
  // The second title changes the label of the heading that is there. Were a new one added, the
  // sizer would hold three items instead of two.
  host_->SetTitle("Two");
  ASSERT_NE(host_->GetHeading(), nullptr);
  EXPECT_EQ(host_->GetHeading()->GetLabel(), "Two");
  ASSERT_EQ(host_->GetSizer()->GetItemCount(), 2u);
  EXPECT_EQ(host_->GetSizer()->GetItem(size_t(0))->GetWindow(), first);
  EXPECT_EQ(host_->GetSizer()->GetItem(size_t(1))->GetWindow(), host_->GetHeading());

  host_->Clear();
  // After Clear the heading is built first and takes place 0, so its position depends only on when
  // SetTitle is called.
  host_->SetTitle("Three");
  host_->AddRow(NewPanel(), CWorkPanel::Hooks{});
  EXPECT_EQ(host_->GetSizer()->GetItem(size_t(0))->GetWindow(), host_->GetHeading());
  EXPECT_EQ(host_->GetSizer()->GetItem(size_t(0))->GetProportion(), 0);
  // Rows do not grow; panels do.
  EXPECT_EQ(host_->GetSizer()->GetItem(size_t(1))->GetProportion(), 0);
  EXPECT_FALSE(host_->GetSizer()->GetItem(size_t(1))->GetFlag() & wxTOP);
}

TEST_F(WorkPanelTest, BulkFillIsFrozenAndLaidOutOnceAfterwards) {
  host_->SetTitle("Many keys");
  std::vector<wxPanel*> rows;
  // 200 panels of 20 pixels each come to 4000, far more than the frame's height of 400, so the
  // virtual size has to exceed the visible part once they are laid out.
  for (int i = 0; i < 200; ++i) {
    rows.push_back(NewPanel());
    host_->AddRow(rows.back(), CWorkPanel::Hooks{});
  }
  EXPECT_TRUE(host_->IsFrozen()) << "the fill runs frozen";
  // Rows that no sizer has placed yet still share the position they were created at, so an equal y
  // shows that no layout has run.
  EXPECT_EQ(rows.back()->GetPosition().y, rows.front()->GetPosition().y) << "no layout during the fill";
  guitest::PumpUntil([&] { return !host_->IsFrozen(); }, 2000);
  // The result of PumpUntil is not looked at, so it is this check that fails if the host is still
  // frozen when the wait runs out.
  EXPECT_FALSE(host_->IsFrozen());
  EXPECT_GT(rows.back()->GetPosition().y, rows.front()->GetPosition().y) << "laid out once control returned";
  EXPECT_GT(host_->GetVirtualSize().y, host_->GetClientSize().y) << "the scrolled area fits the rows";
}

TEST_F(WorkPanelTest, ARowWithoutAKeyIsNotBuilt) {
  host_->SetTitle("Group");
  // The -1 stands for no row. The sizer's single item is the heading, and the row count stays at
  // 0, so a refused row uses up no index.
  EXPECT_EQ(host_->GenPanelpKey(nullptr, nullptr, 0, 1), -1);
  EXPECT_EQ(host_->GetSizer()->GetItemCount(), 1u);
  EXPECT_EQ(host_->GetNumRows(), 0);
}

TEST_F(WorkPanelTest, BeaconAndAgroPanelsTakeTheirSlotsAndNoPartInApplyOrUpdate) {
  CData data;
  host_->SetTitle("BLE devices");
  EXPECT_TRUE(host_->GenPanelBeacons(nullptr, nullptr, "230", "R4", nullptr));
  auto* beacons = dynamic_cast<BeaconPanel*>(host_->GetPanel(CWorkPanel::K_BEACONS));
  ASSERT_NE(beacons, nullptr);
  // Item 0 is the heading and item 1 the panel, whose proportion of 1 lets it take the remaining
  // height, unlike a row with 0.
  EXPECT_EQ(host_->GetSizer()->GetItem(size_t(1))->GetProportion(), 1);
  host_->Clear();
  EXPECT_EQ(host_->GetPanel(CWorkPanel::K_BEACONS), nullptr);

  host_->SetTitle("Agricultural sensors");
  EXPECT_TRUE(host_->GenPanelAgro(&data, nullptr, "230", "R4", nullptr));
  auto* agro = dynamic_cast<AgroPanel*>(host_->GetPanel(CWorkPanel::K_AGRO));
  ASSERT_NE(agro, nullptr);
  EXPECT_EQ(agro->GetData(), &data);
  // The data object can be reached through the agro panel only; the host's own getter must not
  // offer it to code that expects the installation-data panel.
  EXPECT_EQ(host_->GetData(), nullptr) << "the agro panel is not the installation-data panel";
  host_->ApplyValues();
  EXPECT_FALSE(host_->UpdateValues());
  host_->Clear();
  EXPECT_EQ(host_->GetPanel(CWorkPanel::K_AGRO), nullptr);
}

TEST_F(WorkPanelTest, StatusAndEventPanelsGetTheModelTextFirst) {
  CStatus status;
  status.SetNumAreas(2);
  host_->SetTitle("Status");
  EXPECT_TRUE(host_->GenPanelStatus(&status, nullptr, nullptr, nullptr, nullptr, "230", "Alder4"));
  auto* panel = dynamic_cast<EstatPanel*>(host_->GetPanel(CWorkPanel::K_STATUS));
  ASSERT_NE(panel, nullptr);
  // Version and model are neighbouring string arguments, so a swap would still compile; these two
  // checks would catch it.
  EXPECT_EQ(panel->GetModelText()->GetLabel(), "Alder4");
  EXPECT_EQ(panel->GetVersionText()->GetLabel(), "230");
  EXPECT_EQ(host_->GetStatus(), &status);
  EXPECT_EQ(host_->GetSizer()->GetItem(size_t(1))->GetProportion(), 1);
  // The host's refresh redraws the lists from the status image.
  EXPECT_EQ(panel->GetList(EstatPanel::Areas)->GetItemCount(), 0);
  unsigned char packet[] = {0xF8, 0x03, 0x01, 0x03};  // areas 1 and 2 in use, area 2 armed
  ASSERT_TRUE(status.parseDevStPkt(packet, sizeof packet));
  // The list was empty before the packet was parsed, and the host's update is what brings the two
  // areas from the status object into it.
  host_->UpdateValues();
  EXPECT_EQ(panel->GetList(EstatPanel::Areas)->GetItemCount(), 2);

  host_->Clear();
  CEventList events;
  EXPECT_TRUE(host_->GenPanelEvents(nullptr, &events, nullptr, nullptr, nullptr, nullptr, "230", "Alder4"));
  auto* log = dynamic_cast<EventsPanel*>(host_->GetPanel(CWorkPanel::K_EVENTS));
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(host_->GetEventList(), &events);
  EXPECT_EQ(log->GetList(), &events);
  auto* e = new CEvent(nullptr);
  // Ten bytes are given, and the language sets the other six of the sixteen to zero.
  const unsigned char record[16] = {0x30, 0xC1, 0x04, 0x10, 0x00, 0xF1, 0x53, 0x65, 0x12, 0x34};
  ASSERT_TRUE(e->SetReportEvent(record));
  events.AddEvent(e);
  host_->ApplyValues();  // takes part, changes nothing
  EXPECT_EQ(events.GetNumEvents(), 1);
  host_->UpdateValues();
  EXPECT_EQ(log->GetReport()->GetItemCount(), 1);
  // `events` and `status` are locals and end before TearDown destroys the host, so the panels that
  // refer to them are removed here.
  host_->Clear();
  EXPECT_EQ(host_->GetEventList(), nullptr);
  EXPECT_EQ(host_->GetStatus(), nullptr);
}

TEST_F(WorkPanelTest, MemoryAndFlashGroupPanelsPlugIntoTheirSlots) {
  host_->SetTitle("Raw mem");
  EXPECT_TRUE(host_->GenPanelMem(nullptr, nullptr, "230", "R4", nullptr));
  EXPECT_NE(dynamic_cast<MemPanel*>(host_->GetPanel(CWorkPanel::K_MEM)), nullptr);
  host_->ApplyValues();  // the memory panel takes part in neither
  EXPECT_FALSE(host_->UpdateValues());

  host_->Clear();
  CFlashFileGr group;
  auto* slot = new CFlashFile;
  slot->SetIndex(1);
  // The group works on this very object and not on a copy, since the test reads the applied values
  // back through `slot`.
  group.Addfilef(slot);
  host_->SetTitle("Firmware");
  EXPECT_TRUE(host_->GenPanelFlashFileGr(&group));
  auto* panel = dynamic_cast<CPanelFlashGroup*>(host_->GetPanel(CWorkPanel::K_FLASH_GROUP));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(host_->GetFlashFileGr(), &group);
  ASSERT_EQ(panel->GetRows().size(), 1u);
  // Rows to the slot on apply, the slot to the rows on update (whose result is the host's).
  panel->GetRows()[0]->GetPathField()->ChangeValue("/nowhere/fw.bin");
  panel->GetRows()[0]->GetSelectBox()->SetValue(true);
  host_->ApplyValues();
  EXPECT_EQ(slot->GetFileName(), "/nowhere/fw.bin");
  EXPECT_TRUE(slot->IsSelec());
  group.Reset();
  // Reset empties the slot but not the field on screen. The update copies the empty name back into
  // the row, and its true result shows that the flash-group panel's answer is passed on.
  EXPECT_TRUE(host_->UpdateValues());
  EXPECT_EQ(panel->GetRows()[0]->GetPathField()->GetValue(), wxString());
  host_->Clear();
  EXPECT_EQ(host_->GetFlashFileGr(), nullptr);
}

TEST_F(WorkPanelTest, TheVerificationPanelAsksItsPromptsAndTakesPartInNeitherFanOut) {
  ScriptedUi ui;
  Cpelmora session(nullptr);
  CModel model;
  // The answers are queued before the panel is built because building it asks all three prompts,
  // and they are used in order: the first becomes the lot code and the third the board version.
  ui.QueueText("LOT-1");
  ui.QueueText("13.8");
  ui.QueueText("2");
  host_->SetTitle("VERIFY");
  EXPECT_TRUE(host_->GenPanelVerify(&session, &model, "100", "Prodboard"));
  auto* panel = dynamic_cast<CPanelVerify*>(host_->GetPanel(CWorkPanel::K_VERIFY));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(ui.Count("PromptText"), 3);
  EXPECT_EQ(session.verifyLotCode, "LOT-1");
  EXPECT_EQ(session.verifyBoardVersion, "2");
  EXPECT_EQ(host_->GetSizer()->GetItem(size_t(1))->GetProportion(), 1);
  host_->ApplyValues();
  EXPECT_FALSE(host_->UpdateValues());
  EXPECT_EQ(panel->GetList()->GetItemCount(), 0);
  // The panel was given the addresses of `session` and `model`, which end with this test, before
  // TearDown.
  host_->Clear();
  EXPECT_EQ(host_->GetPanel(CWorkPanel::K_VERIFY), nullptr);
}

TEST_F(WorkPanelTest, DefaultGeometry) {
  // A wxFrame stretches an only child over its whole client area. With `host_` already in the
  // frame, the sizes checked here are those the constructor set.
  auto* placed = new CWorkPanel(frame_, nullptr);
  EXPECT_EQ(placed->GetSize(), wxSize(400, 300));
  EXPECT_EQ(placed->GetPosition(), wxPoint(0, 0));
  EXPECT_EQ(placed->GetBackgroundColour(), wxColour(240, 240, 240));
  // A position and size given by the caller win over the defaults of (0, 0) and 400 by 300.
  auto* given = new CWorkPanel(frame_, nullptr, wxID_ANY, wxPoint(7, 9), wxSize(120, 80));
  EXPECT_EQ(given->GetSize(), wxSize(120, 80));
  EXPECT_EQ(given->GetPosition(), wxPoint(7, 9));
}

}  // namespace
