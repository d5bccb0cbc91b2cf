// The log pane takes the frame logger's lines in batches on the GUI thread.
#include <gtest/gtest.h>

#include <wx/frame.h>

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
  ASSERT_TRUE(guitest::PumpUntil([&] { return pane_->GetNumberOfLines() >= 50; }));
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

// A batch goes in as runs of one style each (line ends included); every piece keeps its own.
TEST_F(LogPaneTest, BatchesKeepEverySpansStyle) {
  LogStyle time;
  time.teletype = true;
  time.bg = {214, 218, 234};
  LogStyle label;
  label.bold = true;
  label.fg = {0, 0, 255};
  const LogStyle normal;
  std::vector<LogLine> lines(3);
  lines[0].spans = {{"12:00:00,000ms |", time}, {"<SOH>", label}, {"63, 02, ", normal}};
  lines[1].spans = {{"00, 12", normal}};  // a dump's continuation line
  lines[2].spans = {{"12:00:00,001ms |", time}, {"done", normal}};
  pane_->AppendLines(lines);
  EXPECT_EQ(pane_->GetValue(), "12:00:00,000ms |<SOH>63, 02, \n00, 12\n12:00:00,001ms |done\n");
  struct Probe {
    long at;
    wxColour fg, bg;
  } probes[] = {
      {0, *wxBLACK, wxColour(214, 218, 234)},   {16, wxColour(0, 0, 255), *wxWHITE},
      {21, *wxBLACK, *wxWHITE},                 {29, *wxBLACK, *wxWHITE},
      {37, *wxBLACK, wxColour(214, 218, 234)},  {53, *wxBLACK, *wxWHITE},
  };
  for (const Probe& p : probes) {
    wxTextAttr attr;
    ASSERT_TRUE(pane_->GetStyle(p.at, attr)) << p.at;
    EXPECT_EQ(attr.GetTextColour(), p.fg) << p.at;
    EXPECT_EQ(attr.GetBackgroundColour(), p.bg) << p.at;
  }
}

TEST_F(LogPaneTest, TrimRemovesFromTheFront) {
  std::vector<LogLine> lines(3);
  lines[0].spans.push_back({"first", LogStyle{}});
  lines[1].spans.push_back({"second", LogStyle{}});
  lines[2].spans.push_back({"third", LogStyle{}});
  pane_->AppendLines(lines);
  pane_->RemoveFront(6);  // "first" and its line end
  EXPECT_EQ(pane_->GetValue(), "second\nthird\n");
  pane_->RemoveFront(1000);
  EXPECT_EQ(pane_->GetValue(), "");
}

}  // namespace
