// The status and control panel against the simulated device over TCP: the lists drawn from the
// device's status memory, arming with and without the device's status report, bypasses that stop
// at the first refusal, Omit and Restore that turn a bypass over, outputs under the panel's one
// progress dialog, the AD sampling prompts, the orders without a report, every command refused
// while another exchange runs, and the icons read once.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Language.h"
#include "model/Event.h"
#include "model/Status.h"
#include "panels/EstatPanel.h"
#include "platform/gui/SpeedButton.h"
#include "session/Pelmora.h"
#include "session/ops/OpsFixture.h"
#include "support/gui/GuiTest.h"
#include "tools/simdevice/SimStatus.h"

namespace {

using Button = EstatPanel::Button;
using List = EstatPanel::List;

// The device's status memory, as the demo model lays it out.
sim::StatusLayout Layout() {
  sim::StatusLayout l;
  l.zones = 0x2000;
  l.outputs = 0x20C0;
  l.areas = 0x20E0;
  l.system = 0x2100;
  l.zoneCount = 16;
  l.outputCount = 4;
  l.areaCount = 4;
  return l;
}

class EstatPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lang_ = std::make_unique<CLanguage>();
    ASSERT_TRUE(lang_->Load(wxS("lang.xml")));  // the program's own texts, next to the tests
  }
  static void TearDownTestSuite() { lang_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(o.Open(CON_TCPIP, 4));
    CStatus* st = o.model.GetStatus();
    st->SetNumZ(16);
    st->SetNumAreas(4);
    st->SetNumOuts(4);
    const char* addresses[] = {"2000", "2000", "20C0", "20E0", "2100"};
    const int lengths[] = {0x1B0, 16 * 12, 4 * 8, 4 * 4, 176};
    for (int b = 0; b < 5; ++b) {
      st->SetStEeprom(b, addresses[b]);
      st->SetStMemLen(b, lengths[b]);
    }
    frame_ = new wxFrame(nullptr, wxID_ANY, wxS("status"), wxPoint(0, 0), wxSize(760, 560));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame_->SetSizer(sizer);
    panel_ = new EstatPanel(frame_);
    sizer->Add(panel_, 1, wxEXPAND);
    frame_->Show();
  }
  void TearDown() override {
    frame_->Destroy();
    guitest::Pump(20);
  }

  // Reads the whole status memory, then attaches the image to the panel.
  void Attach() {
    ASSERT_TRUE(o.s.RxStatus(CStatus::StBlockAll)) << o.s.GetLastError();
    panel_->SetStatus(o.model.GetStatus(), &o.s, lang_.get(), "Alder4", "230");
    frame_->Layout();
  }

  // Selects exactly the rows that stand for these indexes.
  void Select(List list, const std::set<int>& indexes) {
    wxListCtrl* ctrl = panel_->GetList(list);
    for (long i = 0; i < ctrl->GetItemCount(); ++i) {
      const bool on = indexes.count(static_cast<int>(ctrl->GetItemData(i))) > 0;
      ctrl->SetItemState(i, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
  }

  void Click(Button b) {
    wxSpeedButton* button = panel_->GetButton(b);
    wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
  }

  std::vector<std::string> Labels(List list) const {
    std::vector<std::string> out;
    wxListCtrl* ctrl = panel_->GetList(list);
    for (long i = 0; i < ctrl->GetItemCount(); ++i) out.push_back(ctrl->GetItemText(i).ToStdString());
    return out;
  }

  // The icon file each row shows (by its image in the list's image list).
  std::vector<std::string> Icons(List list) const {
    const std::vector<std::string>* files[] = {&estat::AreaIcons(), &estat::ZoneIcons(), &estat::OutputIcons(),
                                               &estat::SystemIcons()};
    std::vector<std::string> out;
    wxListCtrl* ctrl = panel_->GetList(list);
    for (long i = 0; i < ctrl->GetItemCount(); ++i) {
      wxListItem item;
      item.SetId(i);
      item.SetMask(wxLIST_MASK_IMAGE);
      ctrl->GetItem(item);
      std::string icon = "?";
      for (const std::string& f : *files[list])
        if (panel_->GetImageIndex(list, f) == item.GetImage() && item.GetImage() >= 0) icon = f;
      out.push_back(icon);
    }
    return out;
  }

  // Payloads of the command requests (frame type 0x60) whose first byte is `code`.
  std::vector<std::string> Sent(uint8_t code) const {
    std::vector<std::string> out;
    for (const sim::Bytes& p : o.dev.commands.Commands())
      if (!p.empty() && p[0] == code) out.push_back(DeviceLink::Hex(p));
    return out;
  }

  static std::unique_ptr<CLanguage> lang_;
  OpsSession o;
  sim::SimStatus status_{o.dev.device, o.dev.commands, Layout()};
  wxFrame* frame_ = nullptr;
  EstatPanel* panel_ = nullptr;
};

std::unique_ptr<CLanguage> EstatPanelTest::lang_;

TEST_F(EstatPanelTest, ShowsTheDevicesStatusMemory) {
  o.dev.commands.SetArea(1, 0x00);  // area 2 not in use
  o.dev.commands.SetArea(2, 0x07);
  o.dev.commands.SetZone(3, 0x21);
  o.dev.commands.SetOutput(1, 0x01);
  status_.SetPanelState(0x81);
  status_.SetCoverage(57);
  status_.SetCommPaths(0x01);
  status_.SetEthernet(1);
  Attach();
  EXPECT_EQ(Labels(List::Areas), (std::vector<std::string>{"Area: 1", "Area: 3", "Area: 4"}));
  EXPECT_EQ(Icons(List::Areas), (std::vector<std::string>{"icons/estat/disarmed.png", "icons/estat/moon.png",
                                                          "icons/estat/disarmed.png"}));
  ASSERT_EQ(Labels(List::Zones).size(), 16u);
  EXPECT_EQ(Labels(List::Zones)[3], "Zone:4");
  EXPECT_EQ(Icons(List::Zones)[3], "icons/estat/bell.png");
  EXPECT_EQ(Icons(List::Zones)[0], "icons/estat/ok.png");
  EXPECT_EQ(Icons(List::Outputs), (std::vector<std::string>{"icons/estat/omit.png", "icons/estat/on2.png",
                                                            "icons/estat/omit.png", "icons/estat/omit.png"}));
  EXPECT_EQ(Labels(List::System), (std::vector<std::string>{"Alarm memory", "Batt Low", "57%", "Celular IP", "ETH Linked"}));
  // Box captions from the model texts, model and version as given.
  EXPECT_EQ(panel_->GetBox(List::Areas)->GetStaticBox()->GetLabel(), lang_->GetModelMiss(wxString("MSG_AREAS")));
  EXPECT_EQ(panel_->GetBox(List::System)->GetStaticBox()->GetLabel(), lang_->GetModelMiss(wxString("MSG_SYSTEM")));
  EXPECT_EQ(panel_->GetModelText()->GetLabel(), wxS("Alder4"));
  EXPECT_EQ(panel_->GetVersionText()->GetLabel(), wxS("230"));
}

TEST_F(EstatPanelTest, WithoutAStatusImageNothingIsDrawnOrSent) {
  EXPECT_FALSE(panel_->UpdateValues());
  EXPECT_EQ(panel_->GetList(List::Areas)->GetItemCount(), 0);
  Click(Button::Arm);
  Click(Button::Test);
  EXPECT_TRUE(o.dev.commands.Commands().empty());
}

TEST_F(EstatPanelTest, ArmingAndDisarmingWithAndWithoutTheStatusReport) {
  Attach();
  const struct {
    const char* name;
    bool reports;
    Button button;
    std::set<int> areas;
    const char* sent;
    uint8_t deviceArea0;
    const char* icon0;
  } cases[] = {
      {"arm with report", true, Button::Arm, {0, 2}, "04 05 00 3F 00", 0x03, "icons/estat/armed.png"},
      {"disarm without report", false, Button::Disarm, {0}, "05 01 00 3F 00", 0x01, "icons/estat/disarmed.png"},
      {"arm without report", false, Button::Arm, {0}, "04 01 00 3F 00", 0x03, "icons/estat/armed.png"},
      {"night with report", true, Button::Night, {0, 1}, "04 03 80 3F 00", 0x03, "icons/estat/armed.png"},
  };
  for (const auto& c : cases) {
    o.dev.commands.SetStatusReports(c.reports);
    Select(List::Areas, c.areas);
    const size_t before = Sent(0x04).size() + Sent(0x05).size();
    Click(c.button);
    std::vector<std::string> all = Sent(0x04);
    for (const std::string& d : Sent(0x05)) all.push_back(d);
    ASSERT_EQ(all.size(), before + 1) << c.name;
    EXPECT_EQ(c.button == Button::Disarm ? Sent(0x05).back() : Sent(0x04).back(), c.sent) << c.name;
    EXPECT_EQ(o.dev.commands.Area(0), c.deviceArea0) << c.name;
    // Redrawn from what the device reported, or from its status memory read afterwards.
    EXPECT_EQ(Icons(List::Areas)[0], c.icon0) << c.name;
    EXPECT_EQ(o.ui.Count("Inform"), 0) << c.name << ": " << o.s.GetLastError();
  }
  // Home with nothing selected sends nothing.
  Select(List::Areas, {});
  const size_t before = o.dev.commands.Commands().size();
  Click(Button::Home);
  EXPECT_EQ(o.dev.commands.Commands().size(), before);
}

TEST_F(EstatPanelTest, HomeBeyondTheFirstEightAreasSendsNothingAndKeepsTheList) {
  Attach();
  CStatus* st = o.model.GetStatus();
  st->SetNumAreas(10);
  unsigned char areas[] = {0xF8, 11, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // ten areas in use
  ASSERT_TRUE(st->parseDevStPkt(areas, sizeof areas));
  ASSERT_TRUE(panel_->UpdateValues());
  Select(List::Areas, {8});  // area 9
  const size_t before = o.dev.commands.Commands().size();
  Click(Button::Home);
  EXPECT_EQ(o.dev.commands.Commands().size(), before);
  EXPECT_EQ(o.ui.Count("Inform"), 0);
  // Not redrawn: the selection is still there, and Night sends it with the night bit.
  wxListCtrl* list = panel_->GetList(List::Areas);
  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 8);
  Click(Button::Night);
  EXPECT_EQ(Sent(0x04), (std::vector<std::string>{"04 00 81 3F 00"}));
}

TEST_F(EstatPanelTest, BypassStopsAtTheFirstRefusedZone) {
  Attach();
  o.dev.commands.RefuseBypass(4, true);  // the device does not let zone 5 be bypassed
  Select(List::Zones, {1, 4, 7});
  Click(Button::Omit);
  const std::vector<std::string> sent = Sent(0x03);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "03 01 01 00 00");
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i], "03 01 04 00 00") << i;  // its tries, then no more
  EXPECT_EQ(o.ui.Count("Inform"), 1);
  ASSERT_NE(o.ui.Last("Inform"), nullptr);
  EXPECT_EQ(o.ui.Last("Inform")->title, lang_->GetAppMiss("MSG_DLG_TIT_ERROR"));
  EXPECT_FALSE(o.ui.Last("Inform")->text.empty());
  EXPECT_EQ(o.dev.commands.Zone(7) & 0x10, 0);
  // The lists were redrawn: zone 2 shows bypassed.
  EXPECT_EQ(Icons(List::Zones)[1], "icons/estat/omit.png");
  EXPECT_EQ(Icons(List::Zones)[4], "icons/estat/ok.png");
  EXPECT_FALSE(o.s.IsTxOn());
}

// Omit and Restore send the same order (the zone with the value 1): the device turns the zone's
// bypass over. A Receive afterwards finds the zone as the device now holds it, and the device's
// log, read as the Events node reads it, has a bypass or a restore of bypass for the zone.
TEST_F(EstatPanelTest, OmitAndRestoreTurnTheBypassOverAndTheDeviceLogsEachWay) {
  o.dev.commands.SetZone(5, 0x10);  // zone 6 bypassed, as on the demo
  CEventList* log = o.model.GetEventList();
  log->SetDirFlash("1F000");
  log->SetMaxPunter(Layout().ringCapacity);
  log->SetBytesEvent(16);
  log->SetPunter(status_.WriteIndex());  // only what the buttons make the device log
  const TreeItemId eventsNode = o.tree.NewItem(o.modelItem);
  o.s.treeReg.Add(eventsNode, log);
  Attach();
  ASSERT_EQ(Icons(List::Zones)[5], "icons/estat/omit.png");

  const struct {
    bool reports;  // without the device's status report the zone block is read back instead
    Button button;
    uint8_t bypassed;
    const char* icon;
    const char* cid;  // the event the device logged
  } cases[] = {
      {true, Button::Restore, 0x00, "icons/estat/ok.png", "3570"},
      {true, Button::Omit, 0x10, "icons/estat/omit.png", "1570"},
      {false, Button::Restore, 0x00, "icons/estat/ok.png", "3570"},
      {false, Button::Omit, 0x10, "icons/estat/omit.png", "1570"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button == Button::Omit ? "omit" : "restore") + (c.reports ? ", report" : ", no report"));
    o.dev.commands.SetStatusReports(c.reports);
    Select(List::Zones, {5});
    Click(c.button);
    EXPECT_EQ(Sent(0x03).back(), "03 01 05 00 00");
    EXPECT_EQ(o.ui.Count("Inform"), 0) << o.s.GetLastError();
    EXPECT_EQ(o.dev.commands.Zone(5) & 0x10, c.bypassed);
    EXPECT_EQ(Icons(List::Zones)[5], c.icon);  // redrawn from what the device answered
    // A new Receive of the status.
    ASSERT_TRUE(o.s.RxStatus(CStatus::StBlockAll)) << o.s.GetLastError();
    ASSERT_TRUE(panel_->UpdateValues());
    EXPECT_EQ(Icons(List::Zones)[5], c.icon);
    EXPECT_EQ(o.model.GetStatus()->IsOmiting(5), c.bypassed != 0);
    // The device's log: exactly one new event, for zone 6.
    log->Clear();
    ASSERT_TRUE(o.s.ReceiveValues(eventsNode)) << o.s.GetLastError();
    ASSERT_EQ(log->GetNumEvents(), 1);
    EXPECT_EQ(log->GetEvent(0)->GetContactID(), c.cid);
    EXPECT_EQ(log->GetEvent(0)->GetZona(), 6);
  }
  // No other zone moved.
  for (int z = 0; z < 16; ++z)
    if (z != 5) {
      EXPECT_EQ(o.dev.commands.Zone(z), 0) << z;
    }
}

TEST_F(EstatPanelTest, OutputsRunUnderThePanelsOneDialog) {
  Attach();
  for (bool reports : {true, false}) {
    o.dev.commands.SetStatusReports(reports);
    const int begins = o.ui.Count("ProgressBegin");
    Select(List::Outputs, {0, 2});
    Click(Button::On);
    EXPECT_EQ(o.dev.commands.Output(0), 0x01) << reports;
    EXPECT_EQ(o.dev.commands.Output(1), 0x00) << reports;
    EXPECT_EQ(o.dev.commands.Output(2), 0x01) << reports;
    EXPECT_EQ(Icons(List::Outputs), (std::vector<std::string>{"icons/estat/on2.png", "icons/estat/omit.png",
                                                              "icons/estat/on2.png", "icons/estat/omit.png"}))
        << reports;
    // The panel's one dialog (sending, thirteen steps), also when the status is read from memory;
    // nothing is left open afterwards.
    ASSERT_EQ(o.ui.Count("ProgressBegin"), begins + 1) << reports;
    const ScriptedUi::Call* first = nullptr;
    int seen = 0;
    for (const ScriptedUi::Call& c : o.ui.calls)
      if (c.what == "ProgressBegin" && seen++ == begins) first = &c;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 13);
    EXPECT_EQ(first->title, lang_->GetAppMiss("MSG_DLG_TIT_SEND"));
    EXPECT_FALSE(o.ui.ProgressActive()) << reports;
    EXPECT_EQ(o.ui.Count("ProgressBegin"), o.ui.Count("ProgressEnd")) << reports;
    EXPECT_FALSE(o.s.progressDlg);
    EXPECT_EQ(o.ui.Count("Inform"), 0) << o.s.GetLastError();

    Select(List::Outputs, {0, 2});  // the redrawn list has no selection
    Click(Button::Off);
    EXPECT_EQ(o.dev.commands.Output(0), 0x00) << reports;
    EXPECT_EQ(o.dev.commands.Output(2), 0x00) << reports;
    EXPECT_EQ(Icons(List::Outputs)[2], "icons/estat/omit.png") << reports;
    EXPECT_FALSE(o.ui.ProgressActive()) << reports;
  }
}

TEST_F(EstatPanelTest, HelloTicksDuringTheOutputsLeaveThePanelsDialogOpen) {
  Attach();
  o.s.statusPanelShown = true;
  o.dev.commands.SetStatusReports(false);  // each output waits for a report, then reads memory
  Select(List::Outputs, {0, 2});
  int ticks = 0, closedUnderIt = 0;
  const int begins = o.ui.Count("ProgressBegin"), ends = o.ui.Count("ProgressEnd");
  o.ui.onIdle = [&] {
    if (!o.s.IsExchangeRunning()) return;
    if (!o.ui.ProgressActive()) ++closedUnderIt;
    if (ticks < 4) {
      ++ticks;
      o.s.TimerHello();  // the first clears the busy mark, the next ones find it cleared
    }
  };
  Click(Button::On);
  o.ui.onIdle = nullptr;
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(closedUnderIt, 0);
  EXPECT_EQ(o.dev.commands.Output(2), 0x01);
  EXPECT_EQ(o.ui.Count("ProgressBegin"), begins + 1);
  EXPECT_EQ(o.ui.Count("ProgressEnd"), ends + 1);
  EXPECT_EQ(o.ui.Count("Inform"), 0) << o.s.GetLastError();
}

TEST_F(EstatPanelTest, OutputFailureShowsOneErrorBoxAfterTheDialog) {
  Attach();
  Select(List::Outputs, {0, 1});
  o.dev.device.NakNext(3);  // every try of the first output is refused
  Click(Button::On);
  EXPECT_EQ(o.ui.Count("Inform"), 1);
  EXPECT_TRUE(Sent(0x06).empty());  // and the second is not sent
  EXPECT_EQ(o.dev.commands.Output(1), 0x00);
  EXPECT_FALSE(o.ui.ProgressActive());
  // The error box comes after the dialog has gone.
  int lastEnd = -1, inform = -1;
  for (int i = 0; i < static_cast<int>(o.ui.calls.size()); ++i) {
    if (o.ui.calls[i].what == "ProgressEnd") lastEnd = i;
    if (o.ui.calls[i].what == "Inform") inform = i;
  }
  EXPECT_LT(lastEnd, inform);
}

TEST_F(EstatPanelTest, AdSamplingSendsOnlyWhatWasTyped) {
  Attach();
  const struct {
    const char* name;
    std::vector<const char*> answers;  // null: cancel
    const char* sent;                  // null: nothing sent
    bool refused;
  } cases[] = {
      {"defaults", {"2", "8192"}, "10 02 00 20", false},
      {"channel 7, 100 samples", {"7", "100"}, "10 07 64 00", false},
      {"largest", {"255", "65535"}, "10 FF FF FF", false},
      {"cancel the channel", {nullptr}, nullptr, false},
      {"cancel the samples", {"2", nullptr}, nullptr, false},
      {"more samples than the order carries", {"2", "70000"}, nullptr, true},
      {"a channel beyond one byte", {"300"}, nullptr, true},
      {"not a number", {"2", "8k"}, nullptr, true},
      {"negative", {"-1"}, nullptr, true},
  };
  for (const auto& c : cases) {
    for (const char* a : c.answers) {
      if (a) o.ui.QueueText(wxString::FromAscii(a));
      else o.ui.QueueTextCancel();
    }
    const size_t before = Sent(0x10).size();
    const int informs = o.ui.Count("Inform");
    Click(Button::Wave);
    const std::vector<std::string> sent = Sent(0x10);
    if (c.sent) {
      ASSERT_EQ(sent.size(), before + 1) << c.name;
      EXPECT_EQ(sent.back(), c.sent) << c.name;
    } else {
      EXPECT_EQ(sent.size(), before) << c.name;
    }
    EXPECT_EQ(o.ui.Count("Inform"), informs + (c.refused ? 1 : 0)) << c.name;
  }
  // The prompts' texts and proposals.
  o.ui.QueueText(wxS("1"));
  o.ui.QueueTextCancel();
  Click(Button::Wave);
  std::vector<wxString> titles;
  for (const ScriptedUi::Call& call : o.ui.calls)
    if (call.what == "PromptText") titles.push_back(call.title + "|" + call.text);
  ASSERT_GE(titles.size(), 2u);
  EXPECT_EQ(titles[titles.size() - 2], wxS("ADChannel|AD Channel"));
  EXPECT_EQ(titles.back(), wxS("Num samples|Num samples"));
}

TEST_F(EstatPanelTest, OrdersWithoutAReportReachTheDevice) {
  Attach();
  Click(Button::Test);
  Click(Button::ResetBatt);
  Click(Button::Sync);
  EXPECT_EQ(Sent(0x01), (std::vector<std::string>{"01 01 86 FF FF 00"}));
  std::vector<int> orders;
  for (const sim::Bytes& p : o.dev.commands.Orders()) orders.push_back(p.size() > 1 ? p[1] : -1);
  EXPECT_EQ(orders, (std::vector<int>{41, 18}));
  EXPECT_EQ(o.ui.Count("Inform"), 0);
}

TEST_F(EstatPanelTest, EveryCommandIsRefusedWhileAnExchangeRunsAndMarksOneWhileItRuns) {
  Attach();
  Select(List::Areas, {0});
  Select(List::Zones, {0});
  Select(List::Outputs, {0});
  {
    Cpelmora::ExchangeMark running(o.s);
    const Button buttons[] = {Button::Arm,  Button::Disarm, Button::Night, Button::Home,
                              Button::Omit, Button::Restore, Button::On,   Button::Off,
                              Button::Test, Button::ResetBatt, Button::Wave, Button::Sync};
    for (Button b : buttons) {
      const int informs = o.ui.Count("Inform");
      Click(b);
      EXPECT_EQ(o.ui.Count("Inform"), informs + 1) << b;
      EXPECT_EQ(o.ui.Last("Inform")->text, o.s.GetAppMiss("MSG_ERROR_AUT_PROCES")) << b;
    }
    EXPECT_TRUE(o.dev.commands.Commands().empty());
    EXPECT_EQ(o.ui.Count("PromptText"), 0);
  }
  // A command holds the mark for as long as it talks to the device, and drops it afterwards.
  int marked = 0, unmarked = 0;
  o.ui.onIdle = [&] { ++(o.s.IsExchangeRunning() ? marked : unmarked); };
  Click(Button::Arm);
  o.ui.onIdle = nullptr;
  EXPECT_GT(marked, 0);
  EXPECT_EQ(unmarked, 0);
  EXPECT_FALSE(o.s.IsExchangeRunning());
  EXPECT_EQ(Sent(0x04).size(), 1u);
}

TEST_F(EstatPanelTest, IconsAreReadOnceAndEachImageIsKeptOnce) {
  Attach();
  // Every file once, also one that two lists show (the bypass icon: zones and outputs).
  const int reads = panel_->GetIconReads();
  std::set<std::string> distinct;
  for (const auto* list : {&estat::AreaIcons(), &estat::ZoneIcons(), &estat::OutputIcons(), &estat::SystemIcons()})
    distinct.insert(list->begin(), list->end());
  EXPECT_EQ(reads, static_cast<int>(distinct.size()));
  const int images = panel_->GetList(List::Zones)->GetImageList(wxIMAGE_LIST_NORMAL)->GetImageCount();
  EXPECT_EQ(images, static_cast<int>(estat::ZoneIcons().size()));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(panel_->UpdateValues());
  Select(List::Zones, {0});
  Click(Button::Omit);
  EXPECT_EQ(panel_->GetIconReads(), reads);
  EXPECT_EQ(panel_->GetList(List::Zones)->GetImageList(wxIMAGE_LIST_NORMAL)->GetImageCount(), images);
}

TEST_F(EstatPanelTest, Screenshot) {
  sim::FillDemoStatus(status_, o.dev.commands, 0, 1700000000);
  Attach();
  frame_->SetSize(760, 560);
  frame_->Layout();
  guitest::Pump(200);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, wxS("EstatPanel")).empty());
}

}  // namespace
