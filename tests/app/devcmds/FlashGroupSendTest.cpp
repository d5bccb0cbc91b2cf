// The Send tool on a flash file group of the demo model, as an engineer uses it: an image chosen in
// its row goes to the simulated device under a progress dialog and the send ends with a box that
// says what was written (or why nothing could be); the image is read back through the window's
// "Read flash to a file" command and compared with the file. The firmware's compare dialog, left
// without confirming, ends Receive and Send without an error box.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "KeyRowsFixture.h"
#include "app/LogPane.h"
#include "app/WxUiServices.h"
#include "model/FlashFile.h"
#include "panels/FilePanel.h"
#include "panels/FlashChecksumDlg.h"
#include "panels/FlashGroupPanel.h"
#include "platform/gui/SpeedButton.h"

namespace {

// The demo model's BLE module slot: 64 units of 4096 bytes from sector 256 after 0x100000.
constexpr uint32_t kBleBase = 0x100000 + 256 * 4096;
constexpr size_t kBleRoom = 64 * 4096;

uint32_t U32At(const sim::Bytes& p, size_t at) {
  return p.size() < at + 4 ? 0 : (p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24);
}

std::string Image(size_t n) {
  std::string b(n, '\0');
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 31 + 7) ^ (i >> 9));
  return b;
}

// The scripted seam, but the flash compare is the program's own dialog over the main window, left
// by its exit button or its close box once it is up.
class LeavingCompareUi : public ProposalUi {
 public:
  enum class Leave { ExitButton, CloseBox };
  explicit LeavingCompareUi(wxWindow* parent) { real_.SetParent(parent); }
  bool CompareFlash(unsigned int base, const uint16_t* fileSigs, const uint16_t* deviceSigs, int count) override {
    ++compares;
    title.clear();
    rows = -1;
    wxTheApp->CallAfter([this] { LeaveShownDialog(0); });
    return real_.CompareFlash(base, fileSigs, deviceSigs, count);
  }
  Leave leave = Leave::ExitButton;
  int compares = 0;
  wxString title;  // of the dialog left
  int rows = -1;

 private:
  void LeaveShownDialog(int tries) {
    FlashChecksumDlg* dlg = nullptr;
    for (wxWindow* w : wxTopLevelWindows) {
      auto* d = dynamic_cast<FlashChecksumDlg*>(w);
      if (d && d->IsModal()) dlg = d;
    }
    if (!dlg) {
      if (tries < 1000) wxTheApp->CallAfter([this, tries] { LeaveShownDialog(tries + 1); });
      return;
    }
    title = dlg->GetTitle();
    rows = dlg->GetList()->GetItemCount();
    if (leave == Leave::ExitButton) {
      wxSpeedButton* exit = dlg->GetExitButton();
      wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, exit->GetId());
      click.SetEventObject(exit);
      exit->ProcessWindowEvent(click);
    } else {
      dlg->Close();  // what the window manager's close box asks
    }
  }
  WxUiServices real_;
};

class FlashGroupSendTest : public KeyRowsTest {
 protected:
  void SetUp() override {
    KeyRowsTest::SetUp();
    device_.SetFlash(kBleBase, sim::Bytes(kBleRoom + 4096, 0xFF));
  }

  // The window online at level 4 (the flash groups' level) showing the flash group with this id.
  CPanelFlashGroup* ShowFlashGroup(const std::string& id) {
    if (!Start() || !ConnectNow()) return nullptr;
    LoginAs(4);
    const wxTreeItemId node = FindNode(frame_->GetTree(), [&](const wxTreeItemId& item) {
      const TreeItemId n = CTreeView::Wrap(item);
      if (session_->treeReg.GetTypeCon(n) != NK_FLASH_GROUP) return false;
      CFlashFileGr* g = session_->treeReg.GetFlashFileGr(n);
      return g && g->GetId() == id;
    });
    if (!node.IsOk()) return nullptr;
    frame_->GetTree()->SelectItem(node);
    return dynamic_cast<CPanelFlashGroup*>(frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_FLASH_GROUP));
  }

  // Flash read back through the window's command, in reads of at most 65535 bytes.
  std::string ReadBack(uint32_t address, size_t n) {
    std::string out;
    for (size_t at = 0; at < n; at += 65000) {
      const size_t len = std::min<size_t>(65000, n - at);
      const std::string file = dir_.file("back-" + std::to_string(at) + ".flh");
      ui_->QueueText(wxString::Format("%X", static_cast<unsigned>(address + at)));
      ui_->QueueText(wxString::Format("%zu", len));
      ui_->QueueFile(wxString::FromUTF8(file));
      Command(idMenuRxFlash);
      out += TempDir::Read(file);
    }
    return out;
  }

  // Flash writes (frame type 1) the device received after the first `from` frames.
  std::vector<sim::Bytes> FlashWrites(size_t from) const {
    std::vector<sim::Bytes> out;
    const std::vector<sim::Frame> frames = device_.Received();
    for (size_t i = from; i < frames.size(); ++i)
      if (frames[i].head.Type() == 0x10) out.push_back(frames[i].payload);
    return out;
  }
};

TEST_F(FlashGroupSendTest, ALargeBleImageShowsItsProgressEndsWithWhatWasWrittenAndReadsBackEqual) {
  CPanelFlashGroup* panel = ShowFlashGroup("BLE Firmware");
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->GetRows().size(), 1u);
  const std::string image = Image(260000);
  const std::string path = dir_.file("radio-1.4.ble");
  ASSERT_TRUE(TempDir::Write(path, image));
  ui_->QueueFile(wxString::FromUTF8(path));
  Press(panel->GetRows()[0]->GetBrowseButton());
  ASSERT_TRUE(panel->GetRows()[0]->GetSelectBox()->IsChecked());

  const size_t framesBefore = device_.Received().size();
  const size_t callsBefore = ui_->calls.size();
  Command(idToolEnviar);

  // Its progress: one dialog counting the 1016 blocks of 256 bytes to the end.
  const int blocks = static_cast<int>((image.size() + 255) / 256);
  int begins = 0, lastValue = -1;
  const ScriptedUi::Call* box = nullptr;
  for (size_t i = callsBefore; i < ui_->calls.size(); ++i) {
    const ScriptedUi::Call& c = ui_->calls[i];
    if (c.what == "ProgressBegin") {
      ++begins;
      EXPECT_EQ(c.title, Text("MSG_DLG_TIT_SEND"));
      EXPECT_EQ(c.value, blocks);
    } else if (c.what == "ProgressUpdate") {
      lastValue = c.value;
    } else if (c.what == "Inform") {
      EXPECT_EQ(box, nullptr) << "one box ends the send: " << c.text;
      box = &c;
      EXPECT_FALSE(ui_->ProgressActive());
    }
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(lastValue, blocks);
  EXPECT_FALSE(ui_->ProgressActive());
  // Its outcome: what was written, and that the module took the order to update.
  ASSERT_NE(box, nullptr) << "the send ended without a word";
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_INFO"));
  EXPECT_EQ(box->value, UiServices::KIND_INFO);
  EXPECT_TRUE(box->text.StartsWith(Text("MSG_DLG_FLASH_WRITTEN"))) << box->text;
  EXPECT_NE(box->text.Find(wxString::FromUTF8(path)), wxNOT_FOUND) << box->text;
  EXPECT_NE(box->text.Find(wxS("(260000 ")), wxNOT_FOUND) << box->text;
  EXPECT_TRUE(box->text.EndsWith(Text("MSG_DLG_BLE_UPDATE"))) << box->text;

  // On the wire: the blocks in order from the slot's start, then the BLE update order with the
  // low 16 bits of the image's length.
  const std::vector<sim::Bytes> writes = FlashWrites(framesBefore);
  ASSERT_EQ(writes.size(), static_cast<size_t>(blocks));
  for (int b = 0; b < blocks; b += 97) EXPECT_EQ(U32At(writes[static_cast<size_t>(b)], 0), kBleBase + 256u * b) << b;
  const std::vector<sim::Bytes> commands = commands_.Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), (sim::Bytes{0x0A, 0x02, 260000 & 0xFF, (260000 >> 8) & 0xFF}));

  // Read back through the window: the image, and erased flash after it.
  EXPECT_EQ(ReadBack(kBleBase, image.size() + 16), image + std::string(16, '\xFF'));
  EXPECT_FALSE(session_->IsTxOn());
  EXPECT_TRUE(frame_->IsOnline());
}

TEST_F(FlashGroupSendTest, AnUnconfirmedBleUpdateOrderIsSaidAfterTheImage) {
  CPanelFlashGroup* panel = ShowFlashGroup("BLE Firmware");
  ASSERT_NE(panel, nullptr);
  const std::string image = Image(5000);
  const std::string path = dir_.file("radio.ble");
  ASSERT_TRUE(TempDir::Write(path, image));
  ui_->QueueFile(wxString::FromUTF8(path));
  Press(panel->GetRows()[0]->GetBrowseButton());
  // The device takes the image but refuses every command from now on.
  device_.SetHandler(0x60, [](sim::SimDevice&, const sim::Frame&, sim::Reply& r) { r.ack = sim::Reply::Ack::Nak; });
  const int informs = ui_->Count("Inform");
  Command(idToolEnviar);
  ASSERT_EQ(ui_->Count("Inform"), informs + 1);
  const ScriptedUi::Call* box = ui_->Last("Inform");
  EXPECT_EQ(box->value, UiServices::KIND_WARNING);
  EXPECT_TRUE(box->text.StartsWith(Text("MSG_DLG_FLASH_WRITTEN"))) << box->text;
  EXPECT_NE(box->text.Find(Text("MSG_ERROR_FLASH_ACTION") + "NO ANSWER"), wxNOT_FOUND) << box->text;
  EXPECT_EQ(device_.ReadFlash(kBleBase, image.size()), sim::Bytes(image.begin(), image.end()));
}

// Leaving the firmware's compare dialog is the user's choice: Receive and Send end without an
// error box and the log pane says the compare was left. A compare the device did not answer, left
// as well, ends with the box that says why.
TEST_F(FlashGroupSendTest, LeavingTheFirmwareCompareEndsReceiveAndSendWithoutAnErrorBox) {
  CPanelFlashGroup* panel = ShowFlashGroup("Update Firmware");
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->GetRows().size(), 1u);
  const std::string path = dir_.file("fw-2.31.bin");
  ASSERT_TRUE(TempDir::Write(path, Image(10000)));  // two whole sectors to compare
  ui_->QueueFile(wxString::FromUTF8(path));
  Press(panel->GetRows()[0]->GetBrowseButton());
  ASSERT_TRUE(panel->GetRows()[0]->GetSelectBox()->IsChecked());
  ui_.reset();
  auto* ui = new LeavingCompareUi(frame_);
  ui_.reset(ui);
  CLogPane* pane = frame_->GetLogPane();
  ASSERT_NE(pane, nullptr);
  const wxString kLeft = "Flash compare left without confirming";

  const struct {
    const char* name;
    int tool;
    LeavingCompareUi::Leave leave;
    bool refused;        // the device refuses the signatures request
    const char* error;   // the box's text; null: no box
  } cases[] = {
      {"Receive, exit button", idToolRebre, LeavingCompareUi::Leave::ExitButton, false, nullptr},
      {"Receive, close box", idToolRebre, LeavingCompareUi::Leave::CloseBox, false, nullptr},
      {"Send, exit button", idToolEnviar, LeavingCompareUi::Leave::ExitButton, false, nullptr},
      {"Send, close box", idToolEnviar, LeavingCompareUi::Leave::CloseBox, false, nullptr},
      {"Receive, no answer", idToolRebre, LeavingCompareUi::Leave::ExitButton, true, "NO ANSWER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->leave = c.leave;
    if (c.refused) device_.NakNext(1);
    ui->QueueAnswer(UiServices::ANSWER_YES);  // the device information: go on
    session_->logger.Flush();
    const size_t paneLines = pane->LineCount();
    const size_t framesBefore = device_.Received().size();
    const int compares = ui->compares, informs = ui->Count("Inform");
    Command(c.tool);
    EXPECT_EQ(ui->compares, compares + 1);
    EXPECT_EQ(ui->title, "Flash compare resutl");
    EXPECT_EQ(ui->rows, c.refused ? 0 : 2);
    if (c.error) {
      ASSERT_EQ(ui->Count("Inform"), informs + 1);
      EXPECT_EQ(ui->Last("Inform")->title, Text("MSG_DLG_TIT_ERROR"));
      EXPECT_EQ(ui->Last("Inform")->text, wxString(c.error));
    } else {
      EXPECT_EQ(ui->Count("Inform"), informs) << ui->Last("Inform")->title << ": " << ui->Last("Inform")->text;
    }
    session_->logger.Flush();
    const wxArrayString lines = wxSplit(pane->GetValue(), '\n', '\0');
    bool logged = false;
    for (size_t i = paneLines; i < lines.size(); ++i) logged = logged || lines[i].Contains(kLeft);
    EXPECT_EQ(logged, c.error == nullptr);
    EXPECT_TRUE(FlashWrites(framesBefore).empty());
    EXPECT_FALSE(ui->ProgressActive());
    EXPECT_FALSE(session_->IsTxOn());
    EXPECT_TRUE(frame_->IsOnline());
  }
}

// A file that cannot be sent says why, and nothing reaches the device.
TEST_F(FlashGroupSendTest, AnImageThatCannotBeSentSaysWhy) {
  CPanelFlashGroup* panel = ShowFlashGroup("BLE Firmware");
  ASSERT_NE(panel, nullptr);
  const wxString missing = Text("MSG_ERROR_FLASH_MISSING");
  struct Case {
    const char* name;
    std::function<std::string(TempDir&)> file;  // the path typed into the row
    std::function<wxString(const std::string& path)> reason;
  };
  const Case cases[] = {
      {"LargerThanTheSlot",
       [](TempDir& d) {
         const std::string p = d.file("big.ble");
         TempDir::Write(p, Image(kBleRoom + 1));
         return p;
       },
       [](const std::string&) { return wxString("BAD FILE:No data or too large"); }},
      {"AnotherExtension",
       [](TempDir& d) {
         const std::string p = d.file("radio.bin");
         TempDir::Write(p, Image(1000));
         return p;
       },
       [](const std::string& p) {
         return wxString("BAD FILE:File extension is not .ble\n") + wxString::FromUTF8(p);
       }},
      {"Missing", [](TempDir& d) { return d.file("gone.ble"); },
       [&missing](const std::string& p) { return missing + "\n" + wxString::FromUTF8(p); }},
  };
  FilePanel* row = panel->GetRows().at(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.file(dir_);
    row->GetPathField()->ChangeValue(wxString::FromUTF8(path));
    row->GetSelectBox()->SetValue(true);
    const size_t framesBefore = device_.Received().size();
    const int informs = ui_->Count("Inform");
    Command(idToolEnviar);
    ASSERT_EQ(ui_->Count("Inform"), informs + 1) << "one box with the reason";
    EXPECT_EQ(ui_->Last("Inform")->text, c.reason(path));
    EXPECT_TRUE(FlashWrites(framesBefore).empty());
    EXPECT_FALSE(ui_->ProgressActive());
    EXPECT_FALSE(session_->IsTxOn());
  }
}

}  // namespace
