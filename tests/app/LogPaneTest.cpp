// The log pane takes the frame logger's lines in batches on the GUI thread.
#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/settings.h>

#include <thread>

#include "app/LogPane.h"
#include "link/Logger.h"
#include "support/gui/GuiTest.h"

namespace {

class LogPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "log", wxPoint(0, 0), wxSize(600, 300));
    pane_ = new CLogPane(frame_);
    frame_->Show();
  }
  void TearDown() override {
    if (frame_) frame_->Destroy();
    guitest::Pump(10);
  }
  wxFrame* frame_ = nullptr;
  CLogPane* pane_ = nullptr;
};

TEST_F(LogPaneTest, LinesFromAnotherThreadArriveWholeInOneBatch) {
  CLogger logger;
  pane_->Attach(&logger);
  std::thread worker([&logger] {
    for (int i = 0; i < 50; ++i) logger.MostraMsg("line " + std::to_string(i));
  });
  worker.join();
  EXPECT_EQ(pane_->GetValue(), "") << "nothing is written on the worker thread";
  ASSERT_TRUE(guitest::PumpUntil([&] { return pane_->LineCount() >= 50; }));
  guitest::Pump(20);
  EXPECT_EQ(pane_->Batches(), 1) << "a burst of lines is one drain";
  wxString text = pane_->GetValue();
  EXPECT_NE(text.Find("|line 0\n"), wxNOT_FOUND);
  EXPECT_LT(text.Find("line 7\n"), text.Find("line 8\n"));
  EXPECT_NE(text.Find("line 49\n"), wxNOT_FOUND);
  pane_->Detach();
}

TEST_F(LogPaneTest, LinesLoggedBeforeThePaneAreDeliveredOnAttach) {
  CLogger logger;
  logger.MostraMsg("C:/folder");
  pane_->Attach(&logger);
  EXPECT_NE(pane_->GetValue().Find("C:/folder"), wxNOT_FOUND);
  pane_->Detach();
}

TEST_F(LogPaneTest, DetachedOrDestroyedPaneIsNeverWrittenAgain) {
  CLogger logger;
  pane_->Attach(&logger);
  logger.MostraMsg("before");
  pane_->Detach();
  logger.MostraMsg("after");
  guitest::Pump(30);
  EXPECT_EQ(pane_->GetValue().Find("after"), wxNOT_FOUND);

  // Attached again, then the window goes while a drain is queued: the drain finds nothing.
  pane_->Attach(&logger);
  logger.MostraMsg("queued");
  frame_->Destroy();
  frame_ = nullptr;
  logger.MostraMsg("late");
  guitest::Pump(30);
  logger.Flush();  // no sink: the lines wait in the logger
  SUCCEED();
}

TEST_F(LogPaneTest, TrimRemovesFromTheFront) {
  std::vector<LogLine> lines(3);
  lines[0].spans.push_back({"first", LogStyle{}});
  lines[1].spans.push_back({"second", LogStyle{}});
  lines[2].spans.push_back({"third", LogStyle{}});
  pane_->AppendLines(lines);
  pane_->RemoveFront(6);  // "first" and its line end
  EXPECT_EQ(pane_->GetValue(), "second\nthird\n");
  pane_->RemoveFront(2);  // lines go whole: never half a line at the top
  EXPECT_EQ(pane_->GetValue(), "third\n");
  pane_->RemoveFront(1000);
  EXPECT_EQ(pane_->GetValue(), "");
}

std::vector<LogLine> Numbered(int from, int count) {
  std::vector<LogLine> lines(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) lines[static_cast<size_t>(i)].spans.push_back({wxString::Format("line %d", from + i), LogStyle{}});
  return lines;
}

// The styles of a frame line's time column and of a frame label.
LogStyle TimeStyle() {
  LogStyle time;
  time.teletype = true;
  time.bg = {214, 218, 234};
  return time;
}
LogStyle LabelStyle() {
  LogStyle label;
  label.bold = true;
  label.fg = {0, 0, 255};
  return label;
}

// The pane draws every span in its own colours: the time column on its grey-blue background, a
// bold label in its colour, the bytes black on white; a selected line in the selection colours.
TEST_F(LogPaneTest, LinesAreDrawnInTheirStyles) {
  const LogStyle time = TimeStyle(), label = LabelStyle();
  std::vector<LogLine> lines(2);
  lines[0].spans = {{"12:00:00,000ms |", time}, {"<SOH>", label}, {"63, 02, 00", LogStyle{}}};
  lines[1].spans = {{"12:00:00,001ms |", time}, {"done", LogStyle{}}};
  pane_->AppendLines(lines);
  EXPECT_EQ(pane_->GetValue(), "12:00:00,000ms |<SOH>63, 02, 00\n12:00:00,001ms |done\n");
  guitest::SaveScreenshot(frame_, "log-pane-styles");
  const wxImage shot = guitest::Capture(pane_);
  ASSERT_TRUE(shot.IsOk());
  // Row 0 from the left: the time column's background, then somewhere a pure-blue label pixel.
  auto pixel = [&](int x, int y) { return wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)); };
  int timeBg = 0, blue = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 300 && x < shot.GetWidth(); ++x) {
      const wxColour c = pixel(x, y);
      if (c == wxColour(214, 218, 234)) ++timeBg;
      if (c.Blue() > 200 && c.Red() < 80 && c.Green() < 80) ++blue;
    }
  EXPECT_GT(timeBg, 100) << "the time column's background";
  EXPECT_GT(blue, 3) << "the blue label";

  pane_->SelectLines(1, 1);
  const wxImage selected = guitest::Capture(pane_);
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  int marked = 0;
  const int y1 = selected.GetHeight() > 30 ? 20 : 0;
  for (int x = 0; x < selected.GetWidth(); ++x)
    if (wxColour(selected.GetRed(x, y1), selected.GetGreen(x, y1), selected.GetBlue(x, y1)) == highlight) ++marked;
  EXPECT_GT(marked, selected.GetWidth() / 2) << "the selected second line";
}

// Frame-like lines: the time column, a label, then a text whose length depends on the line, so that
// every line's spans lie at their own places.
std::vector<LogLine> Styled(int from, int count) {
  const LogStyle time = TimeStyle(), label = LabelStyle();
  std::vector<LogLine> lines(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int n = from + i;
    lines[static_cast<size_t>(i)].spans = {{"12:00:00,000ms |", time},
                                           {wxString('W', static_cast<size_t>(1 + n % 7)), label},
                                           {wxString::Format("%02X, 41, 42, 43, 44, 45, 46 line %d", n, n), LogStyle{}}};
  }
  return lines;
}

// Whether two images agree inside `area`.
bool SamePixels(const wxImage& a, const wxImage& b, const wxRect& area) {
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
  for (int y = area.GetTop(); y <= area.GetBottom() && y < a.GetHeight(); ++y)
    for (int x = area.GetLeft(); x <= area.GetRight() && x < a.GetWidth(); ++x)
      if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) || a.GetBlue(x, y) != b.GetBlue(x, y))
        return false;
  return true;
}

// A repaint of part of the pane (a scroll bar fading over its edge, a dialog moved away) draws there
// exactly what a repaint of the whole pane draws: rows and spans outside it are skipped, nothing in it.
TEST_F(LogPaneTest, ARepaintOfPartOfThePaneDrawsWhatTheWholeRepaintDraws) {
  pane_->AppendLines(Styled(0, 60));
  pane_->Scroll(-1, 0);
  const wxImage whole = guitest::Capture(pane_);
  ASSERT_TRUE(whole.IsOk());
  const wxSize client = pane_->GetClientSize();
  int unitX = 0, row = 0;
  pane_->GetScrollPixelsPerUnit(&unitX, &row);
  // Compared where the rows are drawn: the toolkit's overlay scroll bar at the right edge fades
  // in and out by itself.
  const wxRect text(0, 0, client.x - 20, client.y);
  const wxRect parts[] = {
      wxRect(150, 0, 6, client.y),                  // a narrow strip across every row's text
      wxRect(330, 0, 40, client.y),                 // where the texts end
      wxRect(0, 3 * row + row / 2, client.x, row),  // across two rows
      wxRect(40, 5 * row + 1, 30, 2),               // a few pixels inside one row
  };
  for (const wxRect& part : parts) {
    SCOPED_TRACE(testing::Message() << part.x << "," << part.y << " " << part.width << "x" << part.height);
    const int paints = pane_->Paints();
    pane_->RefreshRect(part, false);
    pane_->Update();
    ASSERT_TRUE(guitest::PumpUntil([&] { return pane_->Paints() > paints; }));
    guitest::Pump(100);  // until the screen shows it
    EXPECT_TRUE(SamePixels(guitest::Shown(pane_), whole, text));
  }
}

// Dropping the oldest lines leaves each line drawn at its own places: the pane after the trim looks
// like a pane that never held the dropped lines.
TEST_F(LogPaneTest, AfterATrimEveryLineIsDrawnAsItsOwn) {
  pane_->AppendLines(Styled(0, 80));
  pane_->Scroll(-1, 0);
  ASSERT_TRUE(guitest::Capture(pane_).IsOk());  // the first rows drawn before the trim
  size_t chars = 0;
  for (const LogLine& l : Styled(0, 30)) chars += l.Length() + 1;
  pane_->RemoveFront(chars);
  pane_->Scroll(-1, 0);
  ASSERT_EQ(pane_->Line(0).Text(), Styled(30, 1)[0].Text());
  const wxImage trimmed = guitest::Capture(pane_);

  auto* otherFrame = new wxFrame(nullptr, wxID_ANY, "log", wxPoint(0, 0), frame_->GetSize());
  auto* other = new CLogPane(otherFrame);
  otherFrame->Show();
  other->AppendLines(Styled(30, 50));
  other->Scroll(-1, 0);
  const wxImage fresh = guitest::Capture(other);
  otherFrame->Destroy();
  EXPECT_TRUE(SamePixels(trimmed, fresh, wxRect(0, 0, other->GetClientSize().x - 20, other->GetClientSize().y)));
}

// The view follows the newest line; once the user has scrolled away from the end it stays on the
// lines it shows, also when the oldest lines are dropped.
TEST_F(LogPaneTest, ViewFollowsTheEndUntilScrolledAway) {
  pane_->AppendLines(Numbered(0, 500));
  guitest::Pump(20);
  EXPECT_TRUE(pane_->IsFollowing());
  EXPECT_GT(pane_->FirstVisibleLine(), 400u);
  pane_->AppendLines(Numbered(500, 500));
  EXPECT_TRUE(pane_->IsFollowing());
  EXPECT_GT(pane_->FirstVisibleLine(), 900u);

  pane_->Scroll(-1, 100);  // the user looks at line 100
  EXPECT_FALSE(pane_->IsFollowing());
  pane_->AppendLines(Numbered(1000, 500));
  EXPECT_EQ(pane_->FirstVisibleLine(), 100u);
  pane_->RemoveFront(std::string("line 0\n").size() * 10);  // ten lines of the same length
  EXPECT_EQ(pane_->FirstVisibleLine(), 90u);
  EXPECT_EQ(pane_->Line(90).Text(), "line 100");
}

// Whole lines are selected with the mouse or Ctrl+A and copied as text with Ctrl+C.
TEST_F(LogPaneTest, SelectedLinesAreCopiedAsText) {
  pane_->AppendLines(Numbered(0, 5));
  EXPECT_FALSE(pane_->CopySelection()) << "nothing selected";
  pane_->SelectLines(3, 1);  // from either end
  EXPECT_EQ(pane_->GetSelectedText(), "line 1\nline 2\nline 3\n");

  // A click on the first row selects it; shift-click extends to the third.
  auto click = [&](int row, bool shift) {
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    int unitX = 0, unitY = 0;
    pane_->GetScrollPixelsPerUnit(&unitX, &unitY);  // a row's height
    down.SetPosition(wxPoint(10, row * unitY + 2));
    down.SetShiftDown(shift);
    down.SetEventObject(pane_);
    pane_->ProcessWindowEvent(down);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(down.GetPosition());
    up.SetEventObject(pane_);
    pane_->ProcessWindowEvent(up);
  };
  pane_->Scroll(-1, 0);
  click(0, false);
  EXPECT_EQ(pane_->GetSelectedText(), "line 0\n");
  click(2, true);
  EXPECT_EQ(pane_->GetSelectedText(), "line 0\nline 1\nline 2\n");

  wxKeyEvent selectAll(wxEVT_KEY_DOWN);
  selectAll.m_keyCode = 'A';
  selectAll.m_controlDown = true;
  selectAll.SetEventObject(pane_);
  pane_->ProcessWindowEvent(selectAll);
  EXPECT_EQ(pane_->GetSelectedText(), pane_->GetValue());
  EXPECT_TRUE(pane_->CopySelection());
  wxString pasted;
  if (wxTheClipboard->Open()) {
    wxTextDataObject data;
    if (wxTheClipboard->GetData(data)) pasted = data.GetText();
    wxTheClipboard->Close();
  }
  EXPECT_EQ(pasted, pane_->GetValue());
}

}  // namespace
