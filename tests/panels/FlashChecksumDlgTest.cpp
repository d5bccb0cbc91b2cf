/*
 * Feeds checksum arrays to a real FlashChecksumDlg and compares the list text, the scroll position
 * and the modal result with hand-written expectations. The fixture builds a shown parent frame and
 * a fresh dialog for each test and destroys both afterwards, so no rows carry over between tests.
 * Data goes in through ShowData and comes back as plain strings through Rows, while the guitest
 * helpers pump events, click, press keys and run the dialog modally. The icon paths are relative,
 * so the working directory at construction decides whether the buttons carry a picture.
 */
#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <string>
#include <vector>

#include "panels/FlashChecksumDlg.h"
#include "platform/gui/SpeedButton.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

using Row = std::vector<std::string>;  // Address, Source Check, Flash Check, Result

// Copies every cell as UTF-8 text, so one EXPECT_EQ on nested vectors covers row count, column
// count and content. A list without rows gives an empty vector even when it has columns.
std::vector<Row> Rows(wxListCtrl* list) {
  std::vector<Row> rows;
  for (long i = 0; i < list->GetItemCount(); ++i) {
    Row row;
    for (int c = 0; c < list->GetColumnCount(); ++c) row.push_back(list->GetItemText(i, c).utf8_string());
    rows.push_back(row);
  }
  return rows;
}

class FlashChecksumDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = new wxFrame(nullptr, wxID_ANY, wxS("main"), wxPoint(0, 0), wxSize(200, 100));
    main_->Show();
    dlg_ = new FlashChecksumDlg(main_, 1234, wxPoint(3, 3), wxSize(10, 10));
  }
  void TearDown() override {
    dlg_->Destroy();
    main_->Destroy();
    // wxWidgets puts off deleting a top-level window until events are processed; pumping here lets
    // both windows go before the next test builds its own.
    guitest::Pump(20);
  }

  wxFrame* main_ = nullptr;
  FlashChecksumDlg* dlg_ = nullptr;
};

TEST_F(FlashChecksumDlgTest, BuildsCaptionListAndButtons) {
  EXPECT_EQ(dlg_->GetTitle(), wxS("Flash compare resutl"));
  EXPECT_EQ(dlg_->GetParent(), main_);
  EXPECT_NE(dlg_->GetId(), 1234);  // the id, position and size given are not used
  EXPECT_FALSE(dlg_->HasFlag(wxRESIZE_BORDER));
  EXPECT_TRUE(dlg_->HasFlag(wxCLOSE_BOX));
  EXPECT_TRUE(dlg_->GetList()->InReportView());
  // 380 is the sum of the column widths checked further down, 100 + 100 + 100 + 80.
  EXPECT_GE(dlg_->GetList()->GetSize().x, 380);
  EXPECT_GE(dlg_->GetList()->GetSize().y, 306);
  struct {
    wxSpeedButton* button;
    const char* file;
  } buttons[] = {{dlg_->GetOkButton(), "./icons/toolbar/ok.png"},
                 {dlg_->GetExitButton(), "./icons/toolbar/exit.png"}};
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button->GetLabel(), wxString());
    EXPECT_EQ(b.button->GetImageFile(), wxString::FromAscii(b.file));
    // The icon shows when the run-time data has it; a missing icon leaves an empty button.
    EXPECT_EQ(b.button->HasImage(), wxFileExists(wxString::FromAscii(b.file))) << b.file;
    EXPECT_EQ(b.button->GetUserData(), 0);
    EXPECT_EQ(b.button->GetGroupIndex(), -1);
    EXPECT_EQ(b.button->GetMargin(), 2);
  }
  // 50 x 50 at least; both keep their shape (square) when the row grows for a bigger icon.
  for (wxSpeedButton* b : {dlg_->GetOkButton(), dlg_->GetExitButton()}) {
    EXPECT_GE(b->GetSize().x, 50);
    EXPECT_EQ(b->GetSize().x, b->GetSize().y);
  }
}

// Expected texts written by hand: upper-case hex without leading zeros, addresses 4096 apart
// (32-bit, wrapping past FFFFFFFF), "EQUAL" for equal sums, else "*".
TEST_F(FlashChecksumDlgTest, ShowDataFillsOneRowPerBlock) {
  struct Case {
    const char* name;
    // Address of the first block; row n shows address + n * 4096. From 0xFFFFE000 the third row
    // would be 0x100000000, which 32 bits cut to 0.
    unsigned int address;
    // Both must have the same length, because the count passed to ShowData is taken from `file`
    // alone.
    std::vector<unsigned short> file, device;
    std::vector<Row> rows;
  } cases[] = {
      {"none", 0x2000, {}, {}, {}},
      {"one", 0x0, {0x00AB}, {0x00AB}, {{"0", "AB", "AB", "EQUAL"}}},
      {"three",
       0x2000,
       {0x00AB, 0x0000, 0xFFFF},
       {0x00AB, 0x0001, 0xFFFF},
       {{"2000", "AB", "AB", "EQUAL"}, {"3000", "0", "1", "*"}, {"4000", "FFFF", "FFFF", "EQUAL"}}},
      {"wrap",
       0xFFFFE000,
       {0x1234, 0xBEEF, 0x0F0F},
       {0x1235, 0xBEEF, 0xF0F0},
       {{"FFFFE000", "1234", "1235", "*"}, {"FFFFF000", "BEEF", "BEEF", "EQUAL"}, {"0", "F0F", "F0F0", "*"}}},
  };
  // All cases use the same dialog, so each call must also replace what the one before left:
  // "three" expects 3 rows, not the 1 of "one" plus 3.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_->ShowData(c.address, c.file.data(), c.device.data(), static_cast<int>(c.file.size()));
    wxListCtrl* list = dlg_->GetList();
    ASSERT_EQ(list->GetColumnCount(), 4);
    const char* headings[] = {"Address", "Source Check", "Flash Check", "Result"};
    const int widths[] = {100, 100, 100, 80};
    for (int col = 0; col < 4; ++col) {
      wxListItem item;
      // GetColumn fills in only the fields named in the mask.
      item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
      ASSERT_TRUE(list->GetColumn(col, item));
      EXPECT_EQ(item.GetText(), wxString::FromAscii(headings[col]));
      EXPECT_EQ(item.GetAlign(), wxLIST_FORMAT_LEFT);
      EXPECT_EQ(list->GetColumnWidth(col), widths[col]);
    }
    EXPECT_EQ(Rows(list), c.rows);
    for (long i = 0; i < list->GetItemCount(); ++i) EXPECT_EQ(list->GetItemData(i), static_cast<wxUIntPtr>(i));
  }
}

TEST_F(FlashChecksumDlgTest, NegativeCountAndSecondCallLeaveOnlyTheNewRows) {
  std::vector<unsigned short> a(40, 0x5555), b(40, 0x5555);
  dlg_->ShowData(0x10000, a.data(), b.data(), 40);
  EXPECT_EQ(dlg_->GetList()->GetItemCount(), 40);
  dlg_->ShowData(0x0, a.data(), b.data(), 2);
  EXPECT_EQ(Rows(dlg_->GetList()), (std::vector<Row>{{"0", "5555", "5555", "EQUAL"},
                                                     {"1000", "5555", "5555", "EQUAL"}}));
  EXPECT_EQ(dlg_->GetList()->GetColumnCount(), 4);
  // The arrays are null, so a negative count has to end the call before any element is read; the
  // rows go but the headings stay.
  dlg_->ShowData(0x0, nullptr, nullptr, -3);
  EXPECT_EQ(dlg_->GetList()->GetItemCount(), 0);
  EXPECT_EQ(dlg_->GetList()->GetColumnCount(), 4);
}

TEST_F(FlashChecksumDlgTest, LastRowIsScrolledIntoView) {
  std::vector<unsigned short> a(60), b(60);
  for (int i = 0; i < 60; ++i) a[i] = b[i] = static_cast<unsigned short>(i);
  // Shown before it is filled, so the list has its real size on screen when the rows arrive.
  dlg_->Show();
  ASSERT_TRUE(guitest::PumpUntil([&] { return dlg_->IsShownOnScreen(); }));
  dlg_->ShowData(0, a.data(), b.data(), 60);
  guitest::Pump(100);
  wxListCtrl* list = dlg_->GetList();
  wxRect last;
  ASSERT_TRUE(list->GetItemRect(59, last));
  const wxRect visible(list->GetClientSize());
  // The bottom edge is tested one pixel higher up, which leaves a pixel of slack: a row at y 280
  // with height 20 ends at 299, and 298 must be visible.
  EXPECT_TRUE(visible.Contains(last.GetBottomLeft() - wxPoint(0, 1))) << last.y << " in " << visible.height;
  // If all 60 rows fitted, the check above would hold without any scrolling; a top row past 0
  // shows that the list did move.
  EXPECT_GT(list->GetTopItem(), 0);
}

// Only the OK button confirms; the exit button, the close box and Esc all give cancel, so
// leaving the dialog can never confirm a flash write.
TEST_F(FlashChecksumDlgTest, OnlyTheOkButtonConfirms) {
  unsigned short sums[2] = {1, 2};
  dlg_->ShowData(0x4000, sums, sums, 2);
  struct Case {
    const char* name;
    std::function<void(wxDialog&)> act;
    int result;
  } cases[] = {
      {"ok button", [this](wxDialog&) { guitest::ClickOn(dlg_->GetOkButton()); }, wxID_OK},
      {"exit button", [this](wxDialog&) { guitest::ClickOn(dlg_->GetExitButton()); }, wxID_CANCEL},
      {"close box", [](wxDialog& d) { d.Close(); }, wxID_CANCEL},
      {"esc", [](wxDialog&) { guitest::PressKey(WXK_ESCAPE); }, wxID_CANCEL},
      {"esc on ok button",
       [this](wxDialog&) {
         // The focused button gets the key first and must not turn Esc into a confirmation; the
         // pump lets the focus change arrive before the key.
         dlg_->GetOkButton()->SetFocus();
         guitest::Pump(50);
         guitest::PressKey(WXK_ESCAPE);
       },
       wxID_CANCEL},
  };
  for (const Case& c : cases) {
    // One dialog is run modally again and again. The OK case comes first, so a result left over
    // from it would show up in the cancel cases.
    EXPECT_EQ(guitest::RunModal(*dlg_, c.act), c.result) << c.name;
    EXPECT_FALSE(dlg_->IsModal());
  }
}

// Without the icons (run-time data not there), the dialog still builds and works.
TEST_F(FlashChecksumDlgTest, WorksWithoutItsIcons) {
  TempDir empty;
  const wxString cwd = wxGetCwd();
  ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(empty.path())));
  auto* dlg = new FlashChecksumDlg(main_, wxID_ANY);
  // Restored directly after construction with no check in between, so a failure cannot leave later
  // tests in the empty folder.
  wxSetWorkingDirectory(cwd);
  EXPECT_FALSE(dlg->GetOkButton()->HasImage());
  EXPECT_FALSE(dlg->GetExitButton()->HasImage());
  unsigned short sums[1] = {7};
  dlg->ShowData(0, sums, sums, 1);
  EXPECT_EQ(guitest::RunModal(*dlg, [dlg](wxDialog&) { guitest::ClickOn(dlg->GetOkButton()); }),
            wxID_OK);
  EXPECT_EQ(guitest::RunModal(*dlg, [dlg](wxDialog&) { guitest::ClickOn(dlg->GetExitButton()); }),
            wxID_CANCEL);
  // TearDown knows only dlg_, so this second dialog is destroyed here.
  dlg->Destroy();
}

// A picture of the filled dialog for people to look at (build/screenshots/).
TEST_F(FlashChecksumDlgTest, Screenshot) {
  // Blocks 1, 2 and 4 match and blocks 3 and 5 differ, so the picture has both kinds of result.
  unsigned short file[5] = {0x1A2B, 0x00AB, 0x0000, 0xFFFF, 0x0F00};
  unsigned short device[5] = {0x1A2B, 0x00AB, 0x0001, 0xFFFF, 0x0F0F};
  dlg_->ShowData(0x8000, file, device, 5);
  wxString path;
  // The picture is taken while the dialog is modal and on screen; closing it then lets RunModal
  // return.
  guitest::RunModal(*dlg_, [&](wxDialog& d) {
    path = guitest::SaveScreenshot(&d, wxS("FlashChecksumDlg"));
    d.Close();
  });
  ASSERT_FALSE(path.empty());
  std::cout << "screenshot: " << path.utf8_string() << std::endl;
  wxImage shot(path);
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(shot.GetSize(), dlg_->GetSize());
}

}  // namespace
