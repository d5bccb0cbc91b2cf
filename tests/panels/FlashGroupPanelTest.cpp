// The flash group panel and its rows with real image files in a temporary folder: building, Browse
// through the GUI seam (full path, the extension in either case, file-system names), apply and
// update with their effect on the slot's loaded image, a controller reset, images that cannot be
// written reported on the row, the exchange mark, and a picked firmware image written to the
// simulated device and read back.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "model/Device.h"
#include "model/FlashFile.h"
#include "panels/FilePanel.h"
#include "panels/FlashGroupPanel.h"
#include "panels/MemoryPanel.h"
#include "platform/gui/SpeedButton.h"
#include "session/ops/OpsFixture.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

// Byte i is i * 31 + seed cut to 8 bits: seed 7 gives 7, 38, 69. As 31 is odd, any 256 bytes in a
// row all differ, so lost or shifted bytes show up in a comparison.
std::string Bytes(size_t n, int seed = 1) {
  std::string b(n, '\0');
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>(i * 31 + static_cast<size_t>(seed));
  return b;
}

// Hands the event straight to the button's handler, without mouse or focus. The handler has
// finished when this returns, so scripted answers must be queued before the call.
void Click(wxButton* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

// The Browse chooser's own view of the exchange mark.
class MarkSeeingUi : public ScriptedUi {
 public:
  // Notes whether the session is marked as busy at the moment the chooser opens, then leaves the
  // answer to the script.
  bool ChooseFile(const wxString& title, const wxString& wildcard, bool save, wxString& path) override {
    markedWhileChoosing = session != nullptr && session->IsExchangeRunning();
    return ScriptedUi::ChooseFile(title, wildcard, save, path);
  }
  // Not owned. While it is null, the mark is recorded as not set.
  Cpelmora* session = nullptr;
  bool markedWhileChoosing = false;
};

// Slots are added to group_ first, then Build makes the rows from them. TearDown destroys the
// windows while the group, session and folder they work on still exist.
class FlashGroupPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, wxS("flash"), wxPoint(0, 0), wxSize(760, 300));
    sizer_ = new wxBoxSizer(wxVERTICAL);
    frame_->SetSizer(sizer_);
    frame_->Show();
    group_.SetId("Sounds");
  }
  void TearDown() override {
    frame_->Destroy();
    guitest::Pump(20);
  }

  // Adds a slot to the group and returns it for checking; no test deletes it. `units` is the
  // slot's room in blocks of 4096 bytes, and an empty `ext` accepts any file.
  CFlashFile* AddSlot(int index, const char* descr, const std::string& ext, int units) {
    auto* slot = new CFlashFile;
    slot->SetIndex(index);
    slot->SetDescr(wxString::FromUTF8(descr));
    slot->SetFileExt(ext);
    slot->SetLon(units);
    group_.Addfilef(slot);
    return slot;
  }
  // Writes n pattern bytes and returns the full path. EXPECT is used because a fatal ASSERT cannot
  // stand in a function that returns a value.
  std::string File(const std::string& name, size_t n) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(TempDir::Write(path, Bytes(n)));
    return path;
  }
  // The rows come into being in SetGrFlashFile, so files and slot settings that a row should meet
  // when it is built must be ready before this call. The frame, as parent, deletes the panel.
  CPanelFlashGroup* Build() {
    panel_ = new CPanelFlashGroup(frame_, wxID_ANY);
    panel_->SetPelmora(session_.get());
    EXPECT_TRUE(panel_->SetGrFlashFile(&group_));
    sizer_->Add(panel_, 1, wxEXPAND);
    frame_->Layout();
    return panel_;
  }
  // at() throws when the row does not exist, which fails the test instead of reading past the end.
  FilePanel* Row(size_t i) const { return panel_->GetRows().at(i); }
  // A hidden note counts as no note, whatever text its label still holds.
  static wxString Note(FilePanel* row) { return row->GetNote()->IsShown() ? row->GetNote()->GetLabel() : wxString(); }

  // Members are destroyed in reverse order: group, session, folder and last the scripted UI.
  MarkSeeingUi ui_;
  TempDir dir_;
  std::unique_ptr<Cpelmora> session_ = std::make_unique<Cpelmora>(nullptr);
  CFlashFileGr group_;
  wxFrame* frame_ = nullptr;
  wxBoxSizer* sizer_ = nullptr;
  CPanelFlashGroup* panel_ = nullptr;
};

TEST_F(FlashGroupPanelTest, OneRowPerSlotShowingItsSlotAndLoadingItsImage) {
  CFlashFile* fw = AddSlot(0, "Firmware image", "bin", 2);
  fw->setFileName(File("fw.bin", 5000));
  fw->SetSelec(true);
  // Index 3 in the second row shows that the label takes the slot's own index and not the row
  // position.
  AddSlot(3, "Sounds", "wav", 1);
  Build();
  ASSERT_EQ(panel_->GetRows().size(), 2u);
  EXPECT_EQ(panel_->GetFlashFileGr(), &group_);
  EXPECT_EQ(Row(0)->GetLabelText()->GetLabel(), wxS(" 0 - Firmware image"));
  EXPECT_EQ(Row(1)->GetLabelText()->GetLabel(), wxS(" 3 - Sounds"));
  EXPECT_EQ(Row(0)->GetPathField()->GetValue(), wxString::FromUTF8(dir_.file("fw.bin")));
  EXPECT_TRUE(Row(0)->GetSelectBox()->IsChecked());
  EXPECT_EQ(Row(1)->GetPathField()->GetValue(), wxString());
  EXPECT_FALSE(Row(1)->GetSelectBox()->IsChecked());
  EXPECT_EQ(Row(0)->GetBrowseButton()->GetLabel(), wxS("MSG_PANEL_BROWSE"));
  EXPECT_EQ(Row(0)->GetBrowseButton()->GetId(), FilePanel::idBotoExaminar);
  EXPECT_EQ(Row(0)->GetBackgroundColour(), wxColour(221, 221, 221));
  EXPECT_EQ(fw->GetFileLength(), 5000) << "the slot loaded its image when its row was built";
  EXPECT_EQ(Note(Row(0)), wxString());
  // A slot without a file name is not a problem to report, unlike a name whose file is missing.
  EXPECT_EQ(Note(Row(1)), wxString());
  // Rows follow the slots top to bottom.
  EXPECT_LT(Row(0)->GetPosition().y, Row(1)->GetPosition().y);
}

TEST_F(FlashGroupPanelTest, EmptyGroupsAndMissingSlots) {
  Build();
  EXPECT_TRUE(panel_->GetRows().empty());
  EXPECT_TRUE(panel_->UpdateValues());
  // A group without slots is still a group, so both calls succeed; the panel and row below have
  // nothing attached and return false.
  EXPECT_TRUE(panel_->ApplyValues());

  // This panel and the row below live on the stack. They detach from the frame when the test body
  // ends, before TearDown destroys it.
  CPanelFlashGroup bare(frame_, wxID_ANY);
  EXPECT_EQ(bare.GetSize(), wxSize(300, 150));
  EXPECT_EQ(bare.GetPosition(), wxPoint(0, 0));
  EXPECT_FALSE(bare.UpdateValues());
  EXPECT_FALSE(bare.ApplyValues());
  FilePanel row(frame_, wxID_ANY, wxPoint(4, 6));
  EXPECT_EQ(row.GetSize(), wxSize(300, 25));
  EXPECT_EQ(row.GetPosition(), wxPoint(4, 6));
  EXPECT_FALSE(row.UpdateValues());
  EXPECT_FALSE(row.ApplyValues());
}

TEST_F(FlashGroupPanelTest, BrowseStoresTheFullPathAndTicksTheSlotAtOnce) {
  CFlashFile* fw = AddSlot(0, "Firmware image", "bin", 2);
  CFlashFile* any = AddSlot(1, "Any file", "", 2);
  Build();
  // "X.BIN" for a "bin" slot: the chooser offers it, the row takes it as it is named.
  const std::string upper = File("X.BIN", 3000);
  ui_.QueueFile(wxString::FromUTF8(upper));
  Click(Row(0)->GetBrowseButton());
  const ScriptedUi::Call* choose = ui_.Last("ChooseFile");
  ASSERT_NE(choose, nullptr);
  EXPECT_EQ(choose->title, wxS("Flash file"));
  // The part before the bar is the description shown to the user, the part after it the pattern.
  // Each letter becomes a bracket pair, so "bin" also matches "BIN" and "Bin" where matching is
  // case-sensitive.
  EXPECT_EQ(choose->text, wxS("*.bin|*.[bB][iI][nN]"));
  EXPECT_EQ(choose->value, 0) << "an open chooser";
  EXPECT_EQ(fw->GetFileName(), upper) << "stored in the slot before any apply";
  EXPECT_TRUE(fw->IsSelec());
  EXPECT_EQ(Row(0)->GetPathField()->GetValue(), wxString::FromUTF8(upper));
  EXPECT_TRUE(Row(0)->GetSelectBox()->IsChecked());
  EXPECT_EQ(fw->GetBytesFile(), 3000);

  // Cancel changes nothing; an empty extension offers every file.
  ui_.QueueFileCancel();
  Click(Row(1)->GetBrowseButton());
  EXPECT_EQ(ui_.Last("ChooseFile")->text, wxS("*"));
  EXPECT_EQ(any->GetFileName(), "");
  EXPECT_FALSE(any->IsSelec());
  EXPECT_FALSE(Row(1)->GetSelectBox()->IsChecked());
}

TEST_F(FlashGroupPanelTest, TheChooserOffersTheExtensionInEitherCase) {
  // Asked of the toolkit's own file chooser filter, as the dialog would list a folder.
  struct FilterInfo {
    // Bit flags telling GTK which of the following fields are filled in.
    int contains;
    const char* filename;
    const char* uri;
    const char* displayName;
    const char* mimeType;
  };
  using GetFilter = void* (*)(void*);
  using Match = int (*)(void*, const FilterInfo*);
  // Looks the functions up in the GTK that wxWidgets has already loaded, so the test needs no GTK
  // headers. A missing symbol gives null and stops the test at the ASSERT.
  auto getFilter = reinterpret_cast<GetFilter>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_filter"));
  auto match = reinterpret_cast<Match>(dlsym(RTLD_DEFAULT, "gtk_file_filter_filter"));
  ASSERT_TRUE(getFilter && match);
  // The pattern must cover the whole name: "x.bin.txt" has text left over and "xbin" lacks the
  // dot. An empty extension becomes "*", which also takes names without a dot.
  const struct {
    const char* ext;
    const char* name;
    bool listed;
  } cases[] = {{"bin", "X.BIN", true}, {"bin", "x.bin", true}, {"bin", "x.Bin", true}, {"bin", "x.bin.txt", false},
               {"bin", "xbin", false},  {"wav", "A.WAV", true},  {"", "firmware", true},  {"", "a.b", true}};
  for (const auto& c : cases) {
    // Never shown; the filter is already in place once the dialog is constructed.
    wxFileDialog dlg(frame_, wxS("Flash file"), wxString(), wxString(), FilePanel::Wildcard(c.ext), wxFD_OPEN);
    void* filter = getFilter(dlg.GetHandle());
    ASSERT_NE(filter, nullptr) << c.ext;
    const FilterInfo info = {4 /* display name */, nullptr, nullptr, c.name, nullptr};
    EXPECT_EQ(match(filter, &info) != 0, c.listed) << c.ext << " " << c.name;
  }
}

TEST_F(FlashGroupPanelTest, ApplyKeepsAnUnchangedImageAndDropsAReplacedOne) {
  CFlashFile* fw = AddSlot(0, "Firmware image", "bin", 2);
  fw->setFileName(File("a.bin", 1000));
  fw->SetSelec(true);
  Build();
  ASSERT_EQ(fw->GetFileLength(), 1000);

  // Unticked with the same path: the selection goes, the loaded image stays.
  Row(0)->GetSelectBox()->SetValue(false);
  EXPECT_TRUE(panel_->ApplyValues());
  EXPECT_FALSE(fw->IsSelec());
  EXPECT_EQ(fw->GetFileLength(), 1000) << "an unchanged path keeps the image";

  // Another path: the old image is dropped and the new file counts.
  const std::string other = File("b.bin", 2000);
  // ChangeValue sends no text event, so the slot learns of the new path only through ApplyValues.
  Row(0)->GetPathField()->ChangeValue(wxString::FromUTF8(other));
  Row(0)->GetSelectBox()->SetValue(true);
  EXPECT_TRUE(panel_->ApplyValues());
  EXPECT_EQ(fw->GetFileName(), other);
  EXPECT_TRUE(fw->IsSelec());
  // GetFileLength is the length of the loaded image, -1 when there is none, while GetBytesFile
  // below gives the size of the newly named file, 2000.
  EXPECT_EQ(fw->GetFileLength(), -1) << "the image of the old path is dropped";
  EXPECT_EQ(fw->GetBytesFile(), 2000);
}

TEST_F(FlashGroupPanelTest, AControllerResetShowsAsEmptyRowsAndStays) {
  CFlashFile* a = AddSlot(0, "Firmware image", "bin", 2);
  CFlashFile* b = AddSlot(1, "BLE", "ble", 2);
  a->setFileName(File("a.bin", 100));
  a->SetSelec(true);
  b->setFileName(dir_.file("gone.ble"));  // also the note of a missing file goes
  b->SetSelec(true);
  Build();
  // Makes sure there is a note to clear, or the check after the reset would prove nothing.
  ASSERT_NE(Note(Row(1)), wxString());
  // Empties the slots but keeps them in the group: the rows and the pointers a and b are used
  // again below.
  group_.Reset();
  EXPECT_TRUE(panel_->UpdateValues());
  for (FilePanel* row : panel_->GetRows()) {
    EXPECT_EQ(row->GetPathField()->GetValue(), wxString());
    EXPECT_FALSE(row->GetSelectBox()->IsChecked());
    EXPECT_EQ(Note(row), wxString());
  }
  // Applying after the update must not write the old paths back into the slots.
  EXPECT_TRUE(panel_->ApplyValues());
  for (CFlashFile* slot : {a, b}) {
    EXPECT_EQ(slot->GetFileName(), "");
    EXPECT_FALSE(slot->IsSelec());
  }
}

// Images that cannot be written, reported on their row when it is built and when a typed path is
// applied.
struct ProblemCase {
  const char* name;
  int make;  // 0 nothing, 1 a file of `size` bytes, 2 a folder
  size_t size;
  // Expected text on the row; empty means no note. The too-large note ends with the file's size
  // and the slot's room, "4097 / 4096".
  const char* note;
};
// Lets GoogleTest print the case by its name instead of dumping its raw bytes.
void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class FlashRowProblems : public FlashGroupPanelTest, public ::testing::WithParamInterface<ProblemCase> {
 protected:
  // Puts on disk what the case asks for and returns the same path each time; with make 0 nothing
  // exists there.
  std::string Make() {
    const ProblemCase& c = GetParam();
    const std::string path = dir_.file("image.bin");
    if (c.make == 1) File("image.bin", c.size);
    if (c.make == 2) {
      EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    return path;
  }
};

TEST_P(FlashRowProblems, AtBuild) {
  CFlashFile* slot = AddSlot(0, "Firmware image", "bin", 1);  // room for 4096 bytes
  // The file must exist before Build, because the row checks it while it is being built.
  slot->setFileName(Make());
  Build();
  EXPECT_EQ(Note(Row(0)), wxString::FromUTF8(GetParam().note));
  EXPECT_EQ(Row(0)->GetPathField()->GetValue(), wxString::FromUTF8(dir_.file("image.bin"))) << "shown all the same";
}

TEST_P(FlashRowProblems, WhenATypedPathIsApplied) {
  AddSlot(0, "Firmware image", "bin", 1);
  Build();
  // Made only after Build, so the note can come from ApplyValues alone.
  const std::string path = Make();
  Row(0)->GetPathField()->ChangeValue(wxString::FromUTF8(path));
  EXPECT_EQ(Note(Row(0)), wxString()) << "a path is checked when it is applied";
  EXPECT_TRUE(panel_->ApplyValues());
  EXPECT_EQ(Note(Row(0)), wxString::FromUTF8(GetParam().note));
  // A good image put in its place clears the note.
  Row(0)->GetPathField()->ChangeValue(wxString::FromUTF8(File("good.bin", 16)));
  EXPECT_TRUE(panel_->ApplyValues());
  EXPECT_EQ(Note(Row(0)), wxString());
}

// The last two cases mark the limit of a one-unit slot: 4096 bytes fill it without a note, one
// more is too large.
INSTANTIATE_TEST_SUITE_P(Table, FlashRowProblems,
                         ::testing::Values(ProblemCase{"Missing", 0, 0, "MSG_ERROR_FLASH_MISSING"},
                                           ProblemCase{"Folder", 2, 0, "MSG_ERROR_FLASH_NOTFILE"},
                                           ProblemCase{"Empty", 1, 0, "MSG_ERROR_FLASH_EMPTY"},
                                           ProblemCase{"LargerThanTheSlot", 1, 4097,
                                                       "MSG_ERROR_FLASH_TOOLARGE4097 / 4096"},
                                           ProblemCase{"FillsTheSlot", 1, 4096, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlashGroupPanelTest, UnreadableFilesSayWhy) {
  CFlashFile* slot = AddSlot(0, "Firmware image", "bin", 1);
  const std::string path = File("locked.bin", 10);
  // Mode 0 takes the read permission from the owner too, so the file exists with 10 bytes but
  // cannot be opened.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  slot->setFileName(path);
  Build();
  // Permission bits do not stop the superuser, so a run as root expects no note.
  if (::geteuid() == 0) {
    EXPECT_EQ(Note(Row(0)), wxString()) << "the superuser reads it all the same";
  } else {
    EXPECT_TRUE(Note(Row(0)).StartsWith(wxS("MSG_ERROR_FLASH_UNREADABLE"))) << Note(Row(0));
    // The reason follows the message key and depends on the system, so only its presence is
    // checked, not its wording.
    EXPECT_GT(Note(Row(0)).length(), wxStrlen(wxS("MSG_ERROR_FLASH_UNREADABLE"))) << "with the reason";
  }
}

TEST_F(FlashGroupPanelTest, NamesAreFileSystemNamesNotLatin1) {
  CFlashFile* slot = AddSlot(0, "Firmware image", "bin", 1);
  Build();
  // The first special letter exists in Latin-1 but the euro sign does not, so a name passed
  // through Latin-1 could not come out whole.
  const wxString shown = wxString::FromUTF8(dir_.path()) + wxS("/Bild-\u00c4\u20ac.bin");
  const std::string fsName(shown.fn_str());
  // fn_str gives the name in the file system's encoding and is empty when the characters cannot be
  // converted; the test cannot go on then.
  ASSERT_FALSE(fsName.empty());
  ASSERT_TRUE(TempDir::Write(fsName, Bytes(64)));
  ui_.QueueFile(shown);
  Click(Row(0)->GetBrowseButton());
  EXPECT_EQ(slot->GetFileName(), fsName);
  EXPECT_EQ(slot->GetBytesFile(), 64) << "the slot opens the very file";
  EXPECT_EQ(Row(0)->GetPathField()->GetValue(), shown);
  EXPECT_EQ(Note(Row(0)), wxString());
  // Applied unchanged, the slot keeps its name byte for byte (and its image).
  EXPECT_TRUE(Row(0)->ApplyValues());
  EXPECT_EQ(slot->GetFileName(), fsName);
  EXPECT_EQ(slot->GetFileLength(), 64);
}

TEST_F(FlashGroupPanelTest, BrowseWaitsForARunningExchangeAndMarksItsOwn) {
  CFlashFile* slot = AddSlot(0, "Firmware image", "bin", 1);
  Build();
  {
    // Stands for an exchange started elsewhere. The mark lasts until the end of this block, so the
    // second Browse below finds the session free.
    Cpelmora::ExchangeMark other(*session_);
    Click(Row(0)->GetBrowseButton());
  }
  // The refusal comes before the chooser opens: the user gets a message and the slot stays without
  // a name.
  EXPECT_EQ(ui_.Count("ChooseFile"), 0);
  ASSERT_NE(ui_.Last("Inform"), nullptr);
  EXPECT_EQ(ui_.Last("Inform")->text, wxS("MSG_ERROR_AUT_PROCES"));
  EXPECT_EQ(slot->GetFileName(), "");

  ui_.session = session_.get();
  ui_.QueueFile(wxString::FromUTF8(File("fw.bin", 10)));
  Click(Row(0)->GetBrowseButton());
  // Browse holds the mark while the chooser is open and has released it by the time it returns.
  EXPECT_TRUE(ui_.markedWhileChoosing);
  EXPECT_FALSE(session_->IsExchangeRunning());
  EXPECT_TRUE(slot->IsSelec());
}

TEST_F(FlashGroupPanelTest, Screenshot) {
  CFlashFile* fw = AddSlot(0, "Firmware image", "bin", 2);
  // The picture shows three states: 6000 bytes that fit in two units (8192), 9000 bytes too large
  // for one unit (4096), and a sound file that was never written.
  fw->setFileName(File("firmware-2.31.bin", 6000));
  fw->SetSelec(true);
  CFlashFile* ble = AddSlot(1, "BLE firmware image", "ble", 1);
  ble->setFileName(File("radio.ble", 9000));
  CFlashFile* snd = AddSlot(2, "Sounds", "wav", 1);
  snd->setFileName(dir_.file("welcome.wav"));
  Build();
  frame_->Layout();
  guitest::Pump(200);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, wxS("FlashGroupPanel")).empty());
}

// ---- against the simulated device ----

TEST_F(FlashGroupPanelTest, APickedFirmwareImageIsWrittenAndReadsBackEqual) {
  // Identity: flash size code 22 (firmware update address 0x380000).
  const sim::Bytes identity = {0x40, 0x02, 0x30, 5, 6, 23, 0x01, 22, 0x02, 0x21, 3, 5, 21};
  constexpr uint32_t kFwBase = 0x380000;
  // Brings its own session, model, UI and simulated device. The answers are therefore queued on
  // o.ui, and the fixture's ui_, session_ and Build are not used here.
  OpsSession o;
  o.dev.device.SetIdentity(identity);
  // 0x10000 bytes are 16 blocks of 4096, the same room as the 16 units of the slot below. They
  // start as 0xFF, the erased state, so bytes that were not written differ from the image.
  o.dev.device.SetFlash(kFwBase, sim::Bytes(0x10000, 0xFF));
  ASSERT_TRUE(o.Open(CON_TCPIP, 5));
  CDevice device;
  // The session's model gets the same identity bytes as the simulated device, so both sides agree
  // on the flash layout.
  device.Construct(identity.data(), static_cast<int>(identity.size()));
  o.model.SetDevice(device);

  group_.SetId("Update Firmware");
  AddSlot(0, "Firmware image", "bin", 16);
  panel_ = new CPanelFlashGroup(frame_, wxID_ANY);
  panel_->SetPelmora(&o.s);
  panel_->SetGrFlashFile(&group_);
  sizer_->Add(panel_, 0, wxEXPAND);
  auto* mem = new MemPanel(frame_);
  mem->SetPelmora(&o.s, nullptr);
  sizer_->Add(mem, 1, wxEXPAND);
  frame_->Layout();

  const std::string image = Bytes(5000, 7);
  const std::string path = dir_.file("fw-2.31.bin");
  ASSERT_TRUE(TempDir::Write(path, image));
  o.ui.QueueFile(wxString::FromUTF8(path));
  Click(Row(0)->GetBrowseButton());
  EXPECT_TRUE(panel_->ApplyValues());

  // Queued in the order in which the questions come up during the sending below.
  o.ui.QueueAnswer(UiServices::ANSWER_YES);  // the device information: write to this device
  o.ui.QueueAnswer(UiServices::ANSWER_NO);   // written; no firmware action now
  ASSERT_TRUE(o.s.SendGroupValuesFlash(&group_)) << o.s.GetLastError();
  EXPECT_EQ(o.ui.Count("PlaySound"), 1) << "the image was written to its end";

  // Read back as a dump through the memory panel.
  mem->GetAddressField()->ChangeValue(wxString::Format("0x%X", kFwBase));
  mem->GetTypeChoice()->SetSelection(1);
  mem->GetLengthField()->ChangeValue(wxS("5000"));
  // The download button is driven by a left-click command event, not the button event that Click
  // sends. It is processed at once, so the dump is ready on return.
  wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, mem->GetDownloadButton()->GetId());
  mem->GetDownloadButton()->GetEventHandler()->ProcessEvent(click);
  const std::string dump = mem->GetDataField()->GetValue().ToStdString();
  // The dump has four characters for each byte, so 5000 bytes give 20000. A shorter text means
  // that the download failed or stopped early.
  ASSERT_EQ(dump.size(), 4u * image.size()) << o.s.GetLastError();
  EXPECT_EQ(dump, MemPanel::DumpLine(reinterpret_cast<const unsigned char*>(image.data()),
                                     static_cast<int>(image.size())));
  // Looks into the simulated flash directly, so a mistake that writing and reading back have in
  // common cannot cancel itself out.
  EXPECT_EQ(o.dev.device.ReadFlash(kFwBase, image.size()), sim::Bytes(image.begin(), image.end()));
}

}  // namespace
