// The BLE beacon list against the simulated device: records decoded byte by byte in the device's
// byte order, the rows with the last record on top, the 16384-byte buffer and its 1024 records,
// the progress dialog handed to the controller, and what a read without data or a busy session
// leaves alone.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gateways/BeaconPanel.h"
#include "platform/gui/SpeedButton.h"
#include "ShowPanel.h"
#include "session/ops/OpsFixture.h"
#include "support/gui/GuiTest.h"
#include "tools/simdevice/SimBeacons.h"

namespace {

// A record of hand-written bytes: MAC, TTL, reserved, acc, reserved, RSSI, status, reserved.
sim::Bytes Record(std::initializer_list<uint8_t> bytes) { return sim::Bytes(bytes); }

// Record i of a generated list: MAC 00 00 00 00 hi lo, TTL i, RSSI -(i % 100), status i % 256.
sim::Bytes Numbered(int i) {
  const uint8_t mac[6] = {0, 0, 0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
  // The acceleration is -i. The casts keep the low bits and the remainder keeps the RSSI within a
  // signed byte: record 1023 has TTL 1023, acceleration -1023, RSSI -23 and status 255.
  return sim::BeaconRecord(mac, static_cast<uint16_t>(i), static_cast<int16_t>(-i), static_cast<int8_t>(-(i % 100)),
                           static_cast<uint8_t>(i));
}

// The tests prepare the device, press the download button and read the list back as text. The
// device's data comes in two ways: `SetBeacons` hands records to the simulator, which makes the
// answers itself, while `Answers` fixes the exact payloads.
class BeaconPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(o.Open(CON_TCPIP));
    frame_ = new wxFrame(nullptr, wxID_ANY, wxS("beacons"), wxPoint(0, 0), wxSize(760, 720));
    panel_ = new BeaconPanel(frame_);
    // Read before the frame stretches the panel, so it is the size set at construction.
    initialSize_ = panel_->GetSize();
    panel_->SetPelmora(&o.s, nullptr);
    ShowFilling(frame_, panel_);
  }
  void TearDown() override {
    // The frame is deleted from the event loop, which therefore runs once more before the session
    // member goes.
    frame_->Destroy();
    guitest::Pump(20);
  }

  // The device answers the beacon request with these payloads, one answer frame each.
  void Answers(const std::vector<sim::Bytes>& payloads) {
    // The payloads are captured by value because the handler outlives this call and runs when a
    // request arrives. Requests of type 0x60 that do not start with 0x0E get no frames from it,
    // and an empty list leaves the beacon request without a data frame too.
    o.dev.device.SetHandler(0x60, [payloads](sim::SimDevice& d, const sim::Frame& f, sim::Reply& r) {
      if (f.payload.empty() || f.payload[0] != 0x0E) return;
      for (const sim::Bytes& p : payloads) r.frames.push_back(d.BuildAnswer(0x60 | sim::kCrcFlag, p, f));
    });
  }
  // `ProcessEvent` runs the button's handler before it returns, so the read is over when this
  // method ends and the tests can check the list at once.
  void Download() {
    wxSpeedButton* button = panel_->GetDownloadButton();
    wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }
  wxListCtrl* List() const { return panel_->GetList(); }
  std::vector<std::string> Columns() const {
    std::vector<std::string> out;
    for (int c = 0; c < List()->GetColumnCount(); ++c) {
      wxListItem item;
      // The mask tells the control which fields to fill in; without the text flag the heading
      // would not be fetched.
      item.SetMask(wxLIST_MASK_TEXT);
      List()->GetColumn(c, item);
      out.push_back(item.GetText().ToStdString());
    }
    return out;
  }
  // The number of cells follows the list's present columns, which are five at first and six after
  // a read with data.
  std::vector<std::string> Row(long row) const {
    std::vector<std::string> out;
    for (int c = 0; c < List()->GetColumnCount(); ++c) out.push_back(List()->GetItemText(row, c).ToStdString());
    return out;
  }

  OpsSession o;
  wxFrame* frame_ = nullptr;
  BeaconPanel* panel_ = nullptr;
  wxSize initialSize_;
};

TEST_F(BeaconPanelTest, BuildsAnEmptyListOfFiveColumnsAndTheDownloadButton) {
  EXPECT_EQ(initialSize_, wxSize(544, 524));
  // These headings last until the first read that brings records: it puts "indx" in front and
  // writes "acc" without the dot.
  EXPECT_EQ(Columns(), (std::vector<std::string>{"BLE-MAC", "TTL", "Status", "RSSI", "acc."}));
  EXPECT_EQ(List()->GetColumnWidth(0), 100);
  for (int c = 1; c < 5; ++c) EXPECT_EQ(List()->GetColumnWidth(c), 90) << c;
  EXPECT_EQ(List()->GetItemCount(), 0);
  EXPECT_TRUE(List()->HasFlag(wxLC_REPORT));
  EXPECT_FALSE(List()->HasFlag(wxLC_SINGLE_SEL)) << "several rows selectable";
  EXPECT_EQ(panel_->GetDownloadButton()->GetImageFile(), "./icons/toolbar/download.png");
  EXPECT_TRUE(panel_->GetDownloadButton()->HasImage());
  // The list is a child of the static box itself and not of the panel, so the box is reached
  // through the list's parent.
  auto* box = dynamic_cast<wxStaticBox*>(List()->GetParent());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetLabel(), "BLE Devices");
}

TEST_F(BeaconPanelTest, RecordsDecodeByteByByteLowByteFirst) {
  struct Case {
    const char* name;
    sim::Bytes record;
    std::vector<std::string> texts;  // MAC, TTL, Status, RSSI, acc
  };
  // Offsets: MAC 0 to 5, TTL 6 and 7, acceleration 10 and 11, RSSI 13, status 14. In the first
  // case 10 27 gives 0x2710, which is 10000, and FF FF gives -1. The byte C4 stands in both
  // single-byte fields and must read as -60 for the signed RSSI and 196 for the unsigned status.
  // The EE bytes fill the reserved places, so a wrong offset shows.
  const Case cases[] = {
      {"Edge values",
       Record({0x01, 0x02, 0x03, 0x0A, 0x0B, 0x0C, 0x10, 0x27, 0xEE, 0xEE, 0xFF, 0xFF, 0xEE, 0xC4, 0xC4, 0xEE}),
       {"0102030A0B0C", "10000", "196", "-60", "-1"}},
      {"Low byte first", Record({0xAB, 0xCD, 0xEF, 0x00, 0x9F, 0xF0, 0x01, 0x00, 0, 0, 0x01, 0x00, 0, 0x7F, 0x00, 0}),
       {"ABCDEF009FF0", "1", "0", "127", "1"}},
      {"Extremes", Record({0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x00, 0x80, 0, 0x80, 0xFF, 0}),
       {"000000000000", "65535", "255", "-128", "-32768"}},
      {"Largest acceleration", Record({0, 0, 0, 0, 0, 0, 0x00, 0x01, 0, 0, 0xFF, 0x7F, 0, 0x00, 0x01, 0}),
       {"000000000000", "256", "1", "0", "32767"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `DecodeRecord` takes a bare pointer and cannot check the length, so a mistyped record has to
    // stop the test before it is read past its end.
    ASSERT_EQ(c.record.size(), 16u);
    const BeaconPanel::Row row = BeaconPanel::DecodeRecord(c.record.data());
    EXPECT_EQ((std::vector<std::string>{row.mac.ToStdString(), row.ttl.ToStdString(), row.status.ToStdString(),
                                        row.rssi.ToStdString(), row.acc.ToStdString()}),
              c.texts);
  }
}

TEST_F(BeaconPanelTest, FortyBytesGiveTwoRowsTheLastRecordOnTop) {
  // Sixteen bytes here, sixteen from `Numbered(7)` and eight of filler make the forty: two whole
  // records and a remainder.
  sim::Bytes payload = Record({0x01, 0x02, 0x03, 0x0A, 0x0B, 0x0C, 0x10, 0x27, 0, 0, 0xFF, 0xFF, 0, 0xC4, 0xC4, 0});
  const sim::Bytes second = Numbered(7);
  payload.insert(payload.end(), second.begin(), second.end());
  payload.insert(payload.end(), 8, 0x5A);  // half a record: ignored
  Answers({payload});
  Download();
  // The columns do not follow the record's layout: status is shown before RSSI, and the
  // acceleration comes last although it precedes both in the bytes.
  EXPECT_EQ(Columns(), (std::vector<std::string>{"indx", "BLE-MAC", "TTL", "Status", "RSSI", "acc"}));
  const int widths[] = {90, 120, 90, 90, 90, 90};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(List()->GetColumnWidth(c), widths[c]) << c;
  ASSERT_EQ(List()->GetItemCount(), 2);
  // The index is the record's position in the received data, not its row, so the second record
  // carries 1 and stands in row 0.
  EXPECT_EQ(Row(0), (std::vector<std::string>{"1", "000000000007", "7", "7", "-7", "-7"}));
  EXPECT_EQ(Row(1), (std::vector<std::string>{"0", "0102030A0B0C", "10000", "196", "-60", "-1"}));
  EXPECT_EQ(o.ui.Count("Inform"), 0);
  // The request was the beacon status command.
  const auto commands = o.Requests(0x60);
  // One press sends one request, however many records come back.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], sim::Bytes{0x0E});
}

TEST_F(BeaconPanelTest, TheProgressDialogIsThePanelsAndTheControllersReadAdvancesIt) {
  o.dev.commands.SetBeacons({Numbered(0), Numbered(1)});
  Download();
  const ScriptedUi::Call* begin = o.ui.Last("ProgressBegin");
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->title, "MSG_DLG_TIT_RECV");
  EXPECT_EQ(begin->text, "MSG_DLG_TIT_RECV");
  EXPECT_EQ(begin->value, 32);
  EXPECT_GE(o.ui.Count("ProgressUpdate"), 1);
  EXPECT_EQ(o.ui.Count("ProgressBegin"), 1);
  EXPECT_EQ(o.ui.Count("ProgressEnd"), 1);
  // A finished read must leave the session as it found it: a dialog or an exchange mark left
  // behind would get in the way of the next one.
  EXPECT_FALSE(o.s.progressDlg);
  EXPECT_EQ(o.s.progressCount, 0);
  EXPECT_FALSE(o.s.IsExchangeRunning());
  EXPECT_EQ(List()->GetItemCount(), 2);
}

TEST_F(BeaconPanelTest, AFullBufferListsTheFirst1024RecordsAndNothingBeyond) {
  std::vector<sim::Bytes> records;
  // The buffer's 16384 bytes hold 1024 records of 16 bytes, so six of these 1030 do not fit.
  for (int i = 0; i < 1030; ++i) records.push_back(Numbered(i));
  o.dev.commands.SetBeacons(records);
  Download();
  ASSERT_EQ(List()->GetItemCount(), 1024);
  // Record 1023 is the last that fits and so comes first: 1023 is 0x3FF, its low byte is 255, and
  // 1023 % 100 gives the RSSI of -23.
  EXPECT_EQ(Row(0), (std::vector<std::string>{"1023", "0000000003FF", "1023", "255", "-23", "-1023"}));
  EXPECT_EQ(Row(1023)[0], "0");
  // `FindItem` searches the first column, here the index, from the top, and gives -1 when nothing
  // matches.
  EXPECT_EQ(List()->FindItem(-1, "1024"), -1);
  // Looks for the same record by its address, since 1024 is 0x400; this would catch it even under
  // another index.
  for (long r = 0; r < 1024; ++r) {
    if (Row(r)[1] == "000000000400") ADD_FAILURE() << "record 1024 listed at row " << r;
  }
  // A window left frozen is not repainted, so the rows would be in the list but not on the screen.
  EXPECT_FALSE(List()->IsFrozen());
}

TEST_F(BeaconPanelTest, ACancelListsWhatArrivedBeforeIt) {
  std::vector<sim::Bytes> records;
  for (int i = 0; i < 24; ++i) records.push_back(Numbered(i));  // three answers of eight
  o.dev.commands.SetBeacons(records);
  // The cancel takes effect when the first answer is already stored, so its eight records, 0 to 7,
  // are listed and number 7 stands on top.
  o.ui.CancelProgressAt(1);
  Download();
  EXPECT_EQ(List()->GetItemCount(), 8);
  EXPECT_EQ(Row(0)[0], "7");
  EXPECT_FALSE(o.s.progressDlg);
}

TEST_F(BeaconPanelTest, AReadWithoutDataKeepsTheRowsAndABusySessionSendsNothing) {
  Answers({Numbered(0), Numbered(1)});
  Download();
  ASSERT_EQ(List()->GetItemCount(), 2);
  const std::vector<std::string> before = Row(0);

  // The device answers with nothing; then the link is down.
  Answers({});
  Download();
  EXPECT_EQ(List()->GetItemCount(), 2);
  EXPECT_EQ(Row(0), before);
  // Only the session's own flag is changed; the simulated device stays connected, so setting the
  // flag back is enough to go on.
  o.s.online = false;
  Download();
  EXPECT_EQ(List()->GetItemCount(), 2);
  // The six columns of the successful read stay as well; a read without data does not bring back
  // the first five.
  EXPECT_EQ(Columns().size(), 6u);
  EXPECT_EQ(o.ui.Count("ProgressBegin"), o.ui.Count("ProgressEnd"));
  o.s.online = true;

  // Counted after the earlier reads, so that the comparison at the end concerns just the press
  // made while the session is busy.
  const size_t sent = o.dev.device.Received().size();
  {
    // Marks an exchange as running for as long as the object lives. The braces end that before the
    // checks, and the press has to fall inside them.
    Cpelmora::ExchangeMark running(o.s);
    Download();
  }
  ASSERT_NE(o.ui.Last("Inform"), nullptr);
  EXPECT_EQ(o.ui.Last("Inform")->text, "MSG_ERROR_AUT_PROCES");
  EXPECT_EQ(o.dev.device.Received().size(), sent);
}

TEST_F(BeaconPanelTest, AFailedReadKeepsTheRowsAndGivesTheControllersReasonInAnErrorBox) {
  // Each fault is applied to a session that is online and has records to give, just before the
  // button is pressed. `box` says whether the user is told.
  struct Case {
    const char* name;
    std::function<void(OpsSession&)> fault;
    bool box;
    std::string text;  // what the box says at least (the controller's last error is all of it)
  };
  const Case cases[] = {
      {"Offline", [](OpsSession& s) { s.s.online = false; }, true, "MSG_ERROR_CON_NOT"},
      {"Not acknowledged", [](OpsSession& s) { s.dev.device.NakNext(3); }, true, "NO ANSWER"},
      {"Cancelled before an answer",
       [](OpsSession& s) {
         // As a connect leaves it: the engine's waits honour the dialog's cancel button.
         s.s.engine->SetProgressCounter(&s.s.progressCount);
         s.ui.CancelProgressAt(1);
       },
       true, "MSG_ERROR_USER_ABORT"},
      // Acknowledged without a record: the device hears no beacon, which is no failure.
      {"No beacon heard", [](OpsSession& s) { s.dev.commands.SetBeacons({}); }, false, ""},
      // Last: the session ends with it.
      {"The device went away", [](OpsSession& s) { s.dev.device.CloseConnections(); }, true, ""},
  };
  // A good read first, so that there are rows which a failed one could lose.
  o.dev.commands.SetBeacons({Numbered(0), Numbered(1)});
  Download();
  ASSERT_EQ(List()->GetItemCount(), 2);
  const std::vector<std::string> before = Row(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what an earlier case left: the first one takes the session offline.
    o.s.online = true;
    // Three records, unlike the two rows shown: a read that wrongly got through to the list would
    // change both the count and the top row.
    o.dev.commands.SetBeacons({Numbered(5), Numbered(6), Numbered(7)});
    // The calls add up over the whole test, so each case compares with the count at its own start.
    const int boxes = o.ui.Count("Inform");

    c.fault(o);
    Download();
    EXPECT_EQ(List()->GetItemCount(), 2);
    EXPECT_EQ(Row(0), before);
    EXPECT_FALSE(o.s.IsExchangeRunning());
    // What the device still sends for the failed request is in the link before the next read
    // starts, which drops it as stale.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An empty but acknowledged answer raises no box, yet the old rows stay, as checked above.
    if (!c.box) {
      EXPECT_EQ(o.ui.Count("Inform"), boxes);
      continue;
    }
    ASSERT_EQ(o.ui.Count("Inform"), boxes + 1);
    const ScriptedUi::Call* box = o.ui.Last("Inform");
    EXPECT_EQ(box->title, "MSG_DLG_TIT_ERROR");
    EXPECT_EQ(box->value, UiServices::KIND_ERROR);
    EXPECT_FALSE(box->text.empty());
    // The box must repeat the controller's last error unchanged; the case's own text need only
    // occur somewhere in it.
    EXPECT_EQ(box->text.ToStdString(), o.s.GetLastError());
    EXPECT_NE(box->text.ToStdString().find(c.text), std::string::npos) << box->text;
    EXPECT_EQ(o.ui.Count("ProgressBegin"), o.ui.Count("ProgressEnd")) << "the box comes after the dialog";
  }
}

TEST_F(BeaconPanelTest, ScreenshotOfTheDemoDevicesTags) {
  o.dev.commands.SetBeacons(sim::DemoBeacons());
  Download();
  ASSERT_EQ(List()->GetItemCount(), static_cast<int>(sim::DemoBeacons().size()));
  // With the last record on top, the bottom row holds record 0, the first of the demo list.
  EXPECT_EQ(Row(List()->GetItemCount() - 1), (std::vector<std::string>{"0", "C84F0E217A03", "300", "0", "-48", "1002"}));
  guitest::Pump(100);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, "beacon_panel").empty());
}

}  // namespace
