// The raw memory panel against the simulated device: reads of RAM and flash appended as one blue
// dump line each, writes packed from hex text, the checks of the typed fields before anything is
// sent, the controller's error shown for both directions, the level taken when the command runs,
// and the exchange mark.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sstream>
#include <string>
#include <vector>

#include "panels/MemoryPanel.h"
#include "platform/gui/SpeedButton.h"
#include "session/ops/OpsFixture.h"
#include "support/gui/GuiTest.h"

namespace {

// Indexes of the two entries in the panel's type choice, passed to SetSelection by Fields.
// BuildsItsFieldsEmptyButTheLength pins the order: entry 0 is RAM and entry 1 is FLASH.
constexpr int kRam = 0, kFlash = 1;
// SetUp loads the flash image at this address, so the flash tests build their addresses from it.
constexpr uint32_t kFlashBase = 0x80000;

// The bytes of one dump line (">0A, FF, 12\n"); empty when the line is not of that form.
sim::Bytes ParseDump(const std::string& line) {
  sim::Bytes out;
  // The shortest line accepted has four characters, as in ">5C\n". Two dump lines in one text are
  // refused further down, because the piece around the inner line break is longer than two
  // characters.
  if (line.size() < 4 || line.front() != '>' || line.back() != '\n') return {};
  std::istringstream in(line.substr(1, line.size() - 2));
  std::string item;
  while (std::getline(in, item, ',')) {
    // The separator is a comma and one space, and splitting at the comma leaves the space on the
    // next item. Only one space is dropped, so wider spacing fails the length check and gives an
    // empty result.
    if (!item.empty() && item[0] == ' ') item.erase(0, 1);
    if (item.size() != 2) return {};
    out.push_back(static_cast<uint8_t>(std::stoul(item, nullptr, 16)));
  }
  return out;
}

// Connects a real MemPanel to a session opened on the simulated device. Commands go in through the
// panel's fields and buttons, and results are read from the data field, the result label, the
// recorded message boxes and the device's own memory.
class MemoryPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    o.dev.device.SetRam(0, Pattern(0x10000));
    o.dev.device.SetFlash(kFlashBase, Pattern(0x10000, 5, 1));
    ASSERT_TRUE(o.Open(CON_TCPIP, 4));
    frame_ = new wxFrame(nullptr, wxID_ANY, wxS("memory"), wxPoint(0, 0), wxSize(760, 420));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    panel_ = new MemPanel(frame_);
    // The panel receives a pointer to the session inside o, so the session has to outlive the
    // panel. TearDown keeps that order: the frame goes first, and o is destructed later with the
    // fixture.
    panel_->SetPelmora(&o.s, nullptr);
    sizer->Add(panel_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    frame_->Show();
    frame_->Layout();
    // Every change of the data field, to see how often a read appends.
    panel_->GetDataField()->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ++textChanges_; });
  }
  // Destroying a wxFrame only queues the delete for idle time. The short pump lets the event loop
  // run while the session the panel points to still exists.
  void TearDown() override {
    frame_->Destroy();
    guitest::Pump(20);
  }

  // Puts bytes into the device's RAM image, keeping the rest of it.
  void Poke(uint32_t at, const sim::Bytes& bytes) {
    // The whole 64 KiB image is read, patched and stored again. std::copy checks no bounds, so at
    // plus the number of bytes must stay within 0x10000.
    sim::Bytes ram = o.dev.device.ReadRam(0, 0x10000);
    std::copy(bytes.begin(), bytes.end(), ram.begin() + at);
    o.dev.device.SetRam(0, ram);
  }
  // ChangeValue and SetSelection send no events, so filling in the fields triggers no handlers of
  // the panel, and only the buttons start a command.
  void Fields(const wxString& address, int type, const wxString& length) {
    panel_->GetAddressField()->ChangeValue(address);
    panel_->GetTypeChoice()->SetSelection(type);
    panel_->GetLengthField()->ChangeValue(length);
  }
  // Builds the click event by hand and passes it to the button's handler. ProcessEvent calls the
  // handler before it returns, so a test can check the outcome on its next line. The mouse itself
  // is used only in ARealClickReadsAndTheScreenshotShowsTheDump.
  static void Click(wxSpeedButton* button) {
    wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }
  void Download() { Click(panel_->GetDownloadButton()); }
  void Upload() { Click(panel_->GetUploadButton()); }
  std::string Data() const { return panel_->GetDataField()->GetValue().ToStdString(); }
  // Taken before and after a command, this count shows whether the command sent the device
  // anything.
  size_t Sent() const { return o.dev.device.Received().size(); }
  // The text of the last message box, empty when none came.
  std::string LastMessage() const {
    const ScriptedUi::Call* c = o.ui.Last("Inform");
    return c ? c->text.ToStdString() : std::string();
  }

  OpsSession o;
  wxFrame* frame_ = nullptr;
  MemPanel* panel_ = nullptr;
  // Raised by the handler that SetUp binds to the data field. A test sets it to zero just before
  // the command it wants to measure.
  int textChanges_ = 0;
};

TEST_F(MemoryPanelTest, BuildsItsFieldsEmptyButTheLength) {
  EXPECT_EQ(panel_->GetAddressField()->GetValue(), wxString());
  EXPECT_EQ(panel_->GetLengthField()->GetValue(), wxS("16"));
  EXPECT_EQ(panel_->GetTypeChoice()->GetSelection(), wxNOT_FOUND);
  ASSERT_EQ(panel_->GetTypeChoice()->GetCount(), 2u);
  EXPECT_EQ(panel_->GetTypeChoice()->GetString(0), wxS("RAM"));
  EXPECT_EQ(panel_->GetTypeChoice()->GetString(1), wxS("FLASH"));
  EXPECT_TRUE(panel_->GetDataField()->IsMultiLine());
  EXPECT_TRUE(panel_->GetDataField()->IsEditable());
  EXPECT_TRUE(panel_->GetDownloadButton()->HasImage());
  EXPECT_TRUE(panel_->GetUploadButton()->HasImage());
  EXPECT_EQ(panel_->GetDownloadButton()->GetImageFile(), wxS("./icons/toolbar/download.png"));
  EXPECT_EQ(panel_->GetUploadButton()->GetImageFile(), wxS("./icons/toolbar/upload.png"));
  EXPECT_GE(panel_->GetDataField()->GetSize().x, 632);
}

TEST_F(MemoryPanelTest, ThreeBytesAppendOneBlueBoldDumpLine) {
  Poke(0x1000, {0x0A, 0xFF, 0x12});
  Fields(wxS("0x1000"), kRam, wxS("3"));
  Download();
  EXPECT_EQ(Data(), ">0A, FF, 12\n") << LastMessage();
  wxTextAttr style;
  // Position 2 is the second hex digit of the first byte: '>' is at 0, '0' at 1 and 'A' at 2.
  ASSERT_TRUE(panel_->GetDataField()->GetStyle(2, style));
  EXPECT_EQ(style.GetTextColour(), *wxBLUE);
  EXPECT_EQ(style.GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  // The label is the message's key followed directly by the number of bytes, here 3.
  EXPECT_EQ(panel_->GetResultText()->GetLabel(), wxS("MSG_MEM_READ3"));
  // A second read is a second line; the read asked for the typed address, in RAM.
  Poke(0x2000, {0x5C});
  // The address is read as hex without its 0x too, and the blank before the length does no harm:
  // the request below carries 0x2000 and one byte comes back.
  Fields(wxS("2000"), kRam, wxS(" 1"));
  Download();
  EXPECT_EQ(Data(), ">0A, FF, 12\n>5C\n");
  // 0x40 is the request that reads RAM. Its payload starts with the four address bytes, which
  // U32At picks out at offset 0.
  const auto reads = o.Requests(0x40);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(U32At(reads[0], 0), 0x1000u);
  EXPECT_EQ(U32At(reads[1], 0), 0x2000u);
  EXPECT_EQ(o.ui.Count("Inform"), 0);
}

struct FullBlockCase {
  const char* name;
  int type;
  uint32_t address;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in a failure,
// where it would otherwise dump the struct's raw bytes.
void PrintTo(const FullBlockCase& c, std::ostream* os) { *os << c.name; }

class MemoryPanelFullBlock : public MemoryPanelTest, public ::testing::WithParamInterface<FullBlockCase> {};

TEST_P(MemoryPanelFullBlock, SixtyFourThousandBytesAreOneLineAppendedOnce) {
  const FullBlockCase& c = GetParam();
  Fields(wxString::Format("%X", c.address), c.type, wxS("64000"));
  // Only the events raised by the download itself may count towards the single append expected at
  // the end.
  textChanges_ = 0;
  Download();
  const std::string text = Data();
  // A line of n bytes takes 4n characters: '>', 2n digits, n - 1 separators of two characters, and
  // the line break. For 3 bytes that is 1 + 6 + 4 + 1 = 12, and for 64000 bytes it is 256000.
  ASSERT_EQ(text.size(), 4u * 64000u) << LastMessage();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  const sim::Bytes want =
      c.type == kRam ? o.dev.device.ReadRam(c.address, 64000) : o.dev.device.ReadFlash(c.address, 64000);
  // ParseDump returns an empty list for a malformed line, so an empty expectation could match it
  // by accident. The size check rules that out.
  ASSERT_EQ(want.size(), 64000u);
  EXPECT_EQ(ParseDump(text), want);
  EXPECT_EQ(textChanges_, 1) << "the dump is built once and appended once";
}

// Both blocks fit in the 64 KiB images from SetUp. 64000 is 0xFA00, so the RAM read ends at 0xFB00
// and the flash read at 0x8FA10, below the image's end at 0x90000.
INSTANTIATE_TEST_SUITE_P(Spaces, MemoryPanelFullBlock,
                         ::testing::Values(FullBlockCase{"Ram", kRam, 0x100},
                                           FullBlockCase{"Flash", kFlash, kFlashBase + 0x10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPanelTest, NoTypeChosenReadsFlash) {
  // Fields is not used here because it would select a type. The choice stays at wxNOT_FOUND, as it
  // is when the panel is built.
  panel_->GetAddressField()->ChangeValue(wxString::Format("%X", kFlashBase));
  panel_->GetLengthField()->ChangeValue(wxS("4"));
  Download();
  EXPECT_EQ(ParseDump(Data()), o.dev.device.ReadFlash(kFlashBase, 4)) << LastMessage();
  EXPECT_EQ(o.Requests(0x30).size(), 1u);  // the flash-space read
}

// Refused before anything is sent, each with its own message.
struct RefusalCase {
  const char* name;
  bool upload;
  const char* address;
  const char* length;
  const char* data;
  const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class MemoryPanelRefusals : public MemoryPanelTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MemoryPanelRefusals, NothingIsSent) {
  const RefusalCase& c = GetParam();
  Fields(wxString::FromUTF8(c.address), kRam, wxString::FromUTF8(c.length));
  panel_->GetDataField()->ChangeValue(wxString::FromUTF8(c.data));
  // The count of received requests and the text of the data field are both taken before the click,
  // so the test can show that a refusal leaves both as they were.
  const size_t before = Sent();
  const std::string data = Data();
  c.upload ? Upload() : Download();
  EXPECT_EQ(LastMessage(), c.message);
  EXPECT_EQ(o.ui.Last("Inform")->title, wxS("MSG_DLG_TIT_ERROR"));
  EXPECT_EQ(panel_->GetResultText()->GetLabel(), wxString::FromUTF8(c.message));
  EXPECT_EQ(Sent(), before);
  EXPECT_EQ(Data(), data);
  EXPECT_FALSE(o.s.IsExchangeRunning());
}

// One character more than the 1024 hex digits of a 512-byte block; the table also has a write
// length of 513 refused. The string lives at namespace scope because RefusalCase keeps only the
// pointer from c_str(), which must stay valid while the tests run.
const std::string kTooMuchData(1025, 'A');

// The number at the end of the SHORTDATA messages is how many bytes the text holds, with an odd
// last digit counted as a byte. "0A1B" gives 2, too few for a length of 3, and "ABCD0" gives 3,
// too few for 4. The twenty nines do not fit in 64 bits and must be refused as a length, not
// wrapped to a smaller one.
INSTANTIATE_TEST_SUITE_P(
    Table, MemoryPanelRefusals,
    ::testing::Values(
        RefusalCase{"AddressWithSuffix", false, "1000h", "4", "", "MSG_ERROR_MEM_ADDRESS"},
        RefusalCase{"EmptyAddress", false, "", "4", "", "MSG_ERROR_MEM_ADDRESS"},
        RefusalCase{"NineDigits", false, "12345678A", "4", "", "MSG_ERROR_MEM_ADDRESS"},
        RefusalCase{"UploadAddress", true, "0x", "1", "0A", "MSG_ERROR_MEM_ADDRESS"},
        RefusalCase{"ReadLengthZero", false, "1000", "0", "", "MSG_ERROR_MEM_RXLEN"},
        RefusalCase{"ReadLengthLetters", false, "1000", "abc", "", "MSG_ERROR_MEM_RXLEN"},
        RefusalCase{"ReadLengthAboveTheBlock", false, "1000", "64001", "", "MSG_ERROR_MEM_RXLEN"},
        RefusalCase{"ReadLengthOverflowing", false, "1000", "99999999999999999999", "", "MSG_ERROR_MEM_RXLEN"},
        RefusalCase{"WriteLengthZero", true, "1000", "0", "0A", "MSG_ERROR_MEM_TXLEN"},
        RefusalCase{"WriteLengthAboveTheBlock", true, "1000", "513", "0A", "MSG_ERROR_MEM_TXLEN"},
        RefusalCase{"NoData", true, "1000", "1", "", "MSG_ERROR_MEM_DATA"},
        RefusalCase{"TooMuchData", true, "1000", "1", kTooMuchData.c_str(), "MSG_ERROR_MEM_DATA"},
        RefusalCase{"LengthBeyondTheData", true, "1000", "3", "0A1B", "MSG_ERROR_MEM_SHORTDATA2"},
        RefusalCase{"OddDataLengthBeyond", true, "1000", "4", "ABCD0", "MSG_ERROR_MEM_SHORTDATA3"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UploadCase {
  const char* name;
  const char* data;
  int length;
  sim::Bytes written;
};
void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class MemoryPanelUploads : public MemoryPanelTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(MemoryPanelUploads, TheDataTextPacksIntoTheWrittenBytes) {
  const UploadCase& c = GetParam();
  // Eight marker bytes surround the target. The longest case writes three, so the byte after the
  // written ones must still read 0xEE.
  Poke(0x3000, sim::Bytes(8, 0xEE));
  Fields(wxS("3000"), kRam, wxString::Format("%d", c.length));
  panel_->GetDataField()->ChangeValue(wxString::FromUTF8(c.data));
  Upload();
  EXPECT_EQ(o.dev.device.ReadRam(0x3000, c.written.size()), c.written) << LastMessage();
  EXPECT_EQ(o.dev.device.ReadRam(0x3000 + c.written.size(), 1), sim::Bytes{0xEE}) << "only the length is written";
  EXPECT_EQ(panel_->GetResultText()->GetLabel(), wxString::Format("MSG_MEM_WRITTEN%d", c.length));
  EXPECT_EQ(o.ui.Count("Inform"), 0);
  EXPECT_EQ(Data(), c.data) << "the data field is left as typed";
}

// Each pair of characters makes one byte, and a character that is no hex digit counts as a zero
// nibble. "0A, 1B" splits into "0A", ", " and "1B", giving 0A 00 1B. "ab\ncd" splits into "ab",
// "\nc" and a lone "d", giving AB 0C D0.
INSTANTIATE_TEST_SUITE_P(Table, MemoryPanelUploads,
                         ::testing::Values(UploadCase{"Plain", "0A1B", 2, {0x0A, 0x1B}},
                                           UploadCase{"SeparatorsAreZeroNibbles", "0A, 1B", 3, {0x0A, 0x00, 0x1B}},
                                           UploadCase{"OddLastCharacter", "ABC", 2, {0xAB, 0xC0}},
                                           UploadCase{"LowerCase", "ab\ncd", 3, {0xAB, 0x0C, 0xD0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPanelTest, FlashWritesGoToTheFlashSpace) {
  Fields(wxString::Format("0x%X", kFlashBase + 0x40), kFlash, wxS("2"));
  panel_->GetDataField()->ChangeValue(wxS("C0DE"));
  Upload();
  EXPECT_EQ(o.dev.device.ReadFlash(kFlashBase + 0x40, 2), (sim::Bytes{0xC0, 0xDE})) << LastMessage();
}

TEST_F(MemoryPanelTest, FailuresShowTheControllersErrorInBothDirections) {
  // A read outside the device's memory is refused by the device.
  Fields(wxS("00F00000"), kRam, wxS("16"));
  // Text typed beforehand shows that a failed read neither clears the data field nor appends to
  // it.
  panel_->GetDataField()->ChangeValue(wxS("kept"));
  Download();
  ASSERT_FALSE(o.s.GetLastError().empty());
  EXPECT_EQ(LastMessage(), o.s.GetLastError());
  EXPECT_EQ(o.ui.Last("Inform")->title, wxS("MSG_DLG_TIT_ERROR"));
  EXPECT_EQ(panel_->GetResultText()->GetLabel(), wxString::FromUTF8(o.s.GetLastError()));
  EXPECT_EQ(Data(), "kept");

  // A write the device never acknowledges.
  o.dev.device.NakNext(3);
  Fields(wxS("3000"), kRam, wxS("1"));
  panel_->GetDataField()->ChangeValue(wxS("77"));
  Upload();
  ASSERT_EQ(o.ui.Count("Inform"), 2);
  ASSERT_FALSE(o.s.GetLastError().empty());
  EXPECT_EQ(LastMessage(), o.s.GetLastError());
  // The byte SetUp stored at 0x3000 is still there. Index 0x3000 needs a pattern of at least
  // 0x3001 bytes.
  EXPECT_EQ(o.dev.device.ReadRam(0x3000, 1), sim::Bytes{Pattern(0x3001)[0x3000]});

  // The next good write reports itself and leaves no earlier error behind.
  Upload();
  EXPECT_EQ(o.dev.device.ReadRam(0x3000, 1), sim::Bytes{0x77});
  // The count stays at the two earlier failures, because a successful write reports only in the
  // result label.
  EXPECT_EQ(o.ui.Count("Inform"), 2);
  EXPECT_EQ(o.s.GetLastError(), "");
  EXPECT_EQ(panel_->GetResultText()->GetLabel(), wxS("MSG_MEM_WRITTEN1"));

  // Offline: the controller's own text.
  o.s.online = false;
  Upload();
  EXPECT_EQ(LastMessage(), "MSG_ERROR_CON_NOT");
  Download();
  EXPECT_EQ(LastMessage(), "MSG_ERROR_CON_NOT");
}

TEST_F(MemoryPanelTest, TheLevelCountsWhenTheCommandRuns) {
  Fields(wxS("1000"), kRam, wxS("2"));
  panel_->GetDataField()->ChangeValue(wxS("0102"));
  o.s.privLevel = 3;  // a login from the menu lowered it after the panel was built
  const size_t before = Sent();
  Download();
  EXPECT_EQ(LastMessage(), "MSG_ERROR_MEM_LEVEL");
  Upload();
  EXPECT_EQ(LastMessage(), "MSG_ERROR_MEM_LEVEL");
  EXPECT_EQ(o.ui.Count("Inform"), 2);
  EXPECT_EQ(Sent(), before);
  o.s.privLevel = 5;
  // The typed "0102" has to go first. The dump is appended to whatever the field holds, and
  // ParseDump refuses text that does not begin with '>'.
  panel_->GetDataField()->Clear();
  Download();
  EXPECT_EQ(ParseDump(Data()), o.dev.device.ReadRam(0x1000, 2)) << LastMessage();
}

TEST_F(MemoryPanelTest, CommandsWaitForARunningExchangeAndMarkTheirOwn) {
  Fields(wxS("1000"), kRam, wxS("2"));
  panel_->GetDataField()->ChangeValue(wxS("0102"));
  const size_t before = Sent();
  {
    // Holds the session's exchange mark until the end of the block, as another running exchange
    // would. Both commands must then be refused. The panel's own transfers come after the block,
    // once the mark is free.
    Cpelmora::ExchangeMark other(o.s);
    Download();
    Upload();
  }
  EXPECT_EQ(o.ui.Count("Inform"), 2);
  EXPECT_EQ(LastMessage(), "MSG_ERROR_AUT_PROCES");
  EXPECT_EQ(Sent(), before);
  EXPECT_EQ(Data(), "0102");

  // While the panel's own transfer runs, the mark is up.
  int seen = 0, marked = 0;
  o.ui.onIdle = [&] {
    ++seen;
    if (o.s.IsExchangeRunning()) ++marked;
  };
  Download();
  Upload();
  // The hook refers to seen and marked, which are locals of this test, so it is removed as soon as
  // the transfers are done.
  o.ui.onIdle = nullptr;
  // Without at least one idle call, the comparison of marked with seen would hold as 0 == 0 and
  // prove nothing.
  EXPECT_GT(seen, 0);
  EXPECT_EQ(marked, seen);
  EXPECT_FALSE(o.s.IsExchangeRunning());
  // The download appended its dump behind "0102", but a length of 2 takes only the first four
  // characters, so 01 02 is what gets written.
  EXPECT_EQ(o.dev.device.ReadRam(0x1000, 2), (sim::Bytes{0x01, 0x02}));
}

TEST_F(MemoryPanelTest, ARealClickReadsAndTheScreenshotShowsTheDump) {
  Poke(0x1000, {0x0A, 0xFF, 0x12, 0x00, 0x7E, 0x80, 0x01, 0x02});
  Fields(wxS("0x1000"), kRam, wxS("8"));
  guitest::Pump(100);
  guitest::ClickOn(panel_->GetDownloadButton());
  // A real click reaches the button through the event loop, so the test pumps events until the
  // dump appears instead of checking at once.
  ASSERT_TRUE(guitest::PumpUntil([&] { return !Data().empty(); })) << LastMessage();
  EXPECT_EQ(Data(), ">0A, FF, 12, 00, 7E, 80, 01, 02\n");
  Fields(wxS("0x1100"), kRam, wxS("24"));
  Download();
  const std::string second = Data().substr(Data().find('\n') + 1);
  // Guards the comparison below, where two empty lists would also be equal.
  ASSERT_EQ(o.dev.device.ReadRam(0x1100, 24).size(), 24u);
  EXPECT_EQ(ParseDump(second), o.dev.device.ReadRam(0x1100, 24)) << LastMessage();
  guitest::Pump(200);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, wxS("MemoryPanel")).empty());
}

}  // namespace
