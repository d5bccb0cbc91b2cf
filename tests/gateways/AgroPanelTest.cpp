// The agricultural channel form: its seven channels with their sensor choices and sizes, nothing
// chosen or typed at first, and buttons, choices and boxes that send nothing to the device and
// change nothing of the installation.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gateways/AgroPanel.h"
#include "model/Data.h"
#include "platform/gui/SpeedButton.h"
#include "ShowPanel.h"
#include "session/ops/OpsFixture.h"
#include "support/gui/GuiTest.h"

namespace {

// Holds one panel inside a frame, on a session opened over TCP with the simulated device. The
// panel is given pointers to the session `o.s` and to the installation's data object, so both must
// outlive it.
class AgroPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(o.Open(CON_TCPIP));
    data_ = o.s.profile.GetDataObj();
    data_->setname("Farm");
    data_->settype("AGR");
    frame_ = new wxFrame(nullptr, wxID_ANY, wxS("agro"), wxPoint(0, 0), wxSize(800, 480));
    panel_ = new AgroPanel(frame_, 1234);
    // Taken before the frame is shown with the panel filling it, so this is the size the panel
    // gave itself and not the one the frame imposes.
    initialSize_ = panel_->GetSize();
    panel_->SetPelmora(&o.s, data_);
    ShowFilling(frame_, panel_);
  }
  void TearDown() override {
    // `Destroy` on a frame defers the deletion to the event loop, so the loop is pumped to let it
    // happen, panel included, while the session member still exists.
    frame_->Destroy();
    guitest::Pump(20);
  }
  // Returns the entries in display order, so that one comparison checks texts, order and count
  // together.
  static std::vector<std::string> Entries(wxChoice* choice) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < choice->GetCount(); ++i) out.push_back(choice->GetString(i).ToStdString());
    return out;
  }

  OpsSession o;
  CData* data_ = nullptr;
  wxFrame* frame_ = nullptr;
  AgroPanel* panel_ = nullptr;
  wxSize initialSize_;
};

// The order matters as well as the texts: entry 0 stands for no sensor, and the second test picks
// entry 1 by its index.
const std::vector<std::string> kAnalogue = {"-NONE-", "TEROS10", "TERRA31", "10HS", "PULSE", "4..20", "0_3"};
const std::vector<std::string> kDigital = {"-NONE-",  "TEROS12",     "5TE",      "ES2",      "TERRA33", "TERRA34",
                                           "ENVIROPRO40", "SENTEK60", "SENTEK90", "ATMOS14", "ATMOS41"};

TEST_F(AgroPanelTest, SevenChannelsWithTheirSensorChoicesAndNothingChosen) {
  struct Channel {
    const char* label;
    std::vector<std::string> sensors;
    int choiceWidth, rawWidth;
  };
  // Three analogue inputs, two digital ones, pulse and I2C make the seven channels. The index in
  // this table is the channel number passed to the panel's getters. I2C spells its first entry
  // without dashes.
  const Channel channels[AgroPanel::kChannels] = {
      {"An1", kAnalogue, 129, 200},  {"An2", kAnalogue, 131, 202}, {"An3", kAnalogue, 129, 202},
      {"Ind1", kDigital, 130, 200},  {"Ind2", kDigital, 131, 200}, {"Pulse", {"-NONE-", "PULSE"}, 131, 198},
      {"I2C", {"NONE", "SHT21", "BME280"}, 132, 195},
  };
  EXPECT_EQ(initialSize_, wxSize(751, 428));
  EXPECT_NE(panel_->GetId(), 1234) << "built with an id of the toolkit's, whatever is given";
  EXPECT_TRUE(panel_->HasFlag(wxTAB_TRAVERSAL));
  for (int c = 0; c < AgroPanel::kChannels; ++c) {
    const Channel& ch = channels[c];
    SCOPED_TRACE(ch.label);
    EXPECT_EQ(panel_->GetChannelLabel(c)->GetLabel(), ch.label);
    wxChoice* sensor = panel_->GetSensorChoice(c);
    EXPECT_EQ(Entries(sensor), ch.sensors);
    // No selection at all differs from entry 0: a choice standing on "-NONE-" would fail here.
    EXPECT_EQ(sensor->GetSelection(), wxNOT_FOUND);
    // The minimum size is compared because the sizer may stretch the control beyond it in the
    // shown frame.
    EXPECT_EQ(sensor->GetMinSize(), wxSize(ch.choiceWidth, 21));
    EXPECT_EQ(panel_->GetRawBox(c)->GetMinSize(), wxSize(ch.rawWidth, 21));
    EXPECT_EQ(panel_->GetRawBox(c)->GetValue(), "");
    EXPECT_EQ(panel_->GetAliasBox(c)->GetValue(), "");
    EXPECT_EQ(panel_->GetReadButton(c)->GetLabel(), "Read");
    EXPECT_EQ(panel_->GetAliasLabel(c)->GetLabel(), "Alias");
  }
  // The first row's labels: 20 x 13 pixels at least, and never narrower than their text.
  for (wxStaticText* label : {panel_->GetChannelLabel(0), panel_->GetAliasLabel(0)}) {
    SCOPED_TRACE(label->GetLabel().ToStdString());
    EXPECT_GE(label->GetMinSize().x, 20);
    EXPECT_GE(label->GetMinSize().y, 13);
    EXPECT_GE(label->GetSize().x, label->GetBestSize().x);
  }
  EXPECT_EQ(panel_->GetUploadButton()->GetImageFile(), "./icons/toolbar/upload.png");
  EXPECT_TRUE(panel_->GetUploadButton()->HasImage());
  EXPECT_EQ(panel_->GetPelmora(), &o.s);
  EXPECT_EQ(panel_->GetData(), data_);
  // Eight grid rows of seven cells: the upload button stands fourth in the last one.
  auto* grid = dynamic_cast<wxFlexGridSizer*>(panel_->GetSizer());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetCols(), 7);
  EXPECT_EQ(grid->GetItemCount(), 56u);
  // Items count from 0, row by row: seven full rows take 0 to 48, the eighth starts at 49, and 52
  // is its fourth cell.
  EXPECT_EQ(grid->GetItem(size_t(52))->GetWindow(), panel_->GetUploadButton());
  guitest::Pump(100);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, "agro_panel").empty());
}

TEST_F(AgroPanelTest, NothingTheUserDoesThereReachesTheDeviceOrTheInstallation) {
  // A copy by value, since `data_` points at the live object and would show any change on both
  // sides of the comparison.
  const CData before = *data_;
  // Remembered rather than assumed false, because SetUp has already written a name and a type; the
  // test asks that it stays the same.
  const bool changes = o.s.isToSaveProfile();
  for (int c = 0; c < AgroPanel::kChannels; ++c) {
    // `SetSelection` sends no event, so the event a user's choice would raise is built by hand and
    // passed to the control's handlers.
    panel_->GetSensorChoice(c)->SetSelection(1);
    wxCommandEvent chosen(wxEVT_CHOICE, panel_->GetSensorChoice(c)->GetId());
    chosen.SetInt(1);
    chosen.SetEventObject(panel_->GetSensorChoice(c));
    panel_->GetSensorChoice(c)->GetEventHandler()->ProcessEvent(chosen);
    panel_->GetAliasBox(c)->SetValue("alias");
    panel_->GetRawBox(c)->SetValue("123");
    // A real click on each Read button.
    guitest::ClickOn(panel_->GetReadButton(c));
  }
  // The upload button gets its click event directly and then a real mouse click, so a handler
  // bound to either path would show itself.
  wxCommandEvent upload(wxEVT_COMMAND_LEFT_CLICK, panel_->GetUploadButton()->GetId());
  upload.SetEventObject(panel_->GetUploadButton());
  panel_->GetUploadButton()->GetEventHandler()->ProcessEvent(upload);
  guitest::ClickOn(panel_->GetUploadButton());
  // Anything sent would reach the device a little later, and checking at once could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  guitest::Pump(20);

  EXPECT_TRUE(o.dev.device.Received().empty());
  EXPECT_EQ(o.ui.calls.size(), 0u) << "no message, no progress";
  // The getters are called through pointers to non-const members, so they need non-const objects;
  // `before` is const and is copied for that.
  CData after = *data_;
  CData was = before;
  using Text = std::string& (CData::*)();
  // Converting them to one pointer type lets a single loop compare these five texts.
  for (Text get : {Text(&CData::getname), Text(&CData::gettype), Text(&CData::getcusname), Text(&CData::getaddress),
                   Text(&CData::gethost)})
    EXPECT_EQ((after.*get)(), (was.*get)());
  EXPECT_EQ(after.getport(), was.getport());
  EXPECT_EQ(after.getconType(), was.getconType());
  EXPECT_EQ(o.s.isToSaveProfile(), changes);
  // What was typed stays in the form.
  EXPECT_EQ(panel_->GetRawBox(0)->GetValue(), "123");
  // Channel 6 is I2C, whose entry 1 is SHT21, so the selection made in the loop is still there.
  EXPECT_EQ(panel_->GetSensorChoice(6)->GetStringSelection(), "SHT21");
}

}  // namespace
