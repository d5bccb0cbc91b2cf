// The main window's log pane during a flash write at level 4: every frame the tool sent and
// received is in the pane, whole and in order, and the pane took the lines in a few batches.
#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <regex>

#include "DevCmdsFixture.h"
#include "app/LogPane.h"

namespace {

sim::Bytes Pattern(size_t n) {
  sim::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 13 + 5) ^ (i >> 9));
  return b;
}

struct FrameLine {
  char mark;
  sim::Bytes bytes;  // as logged: the first byte from the label, the rest from the hex
};

// The frame lines of the pane's text from line `from` on. A pane line that has no time column
// continues the line before it: a long dump goes on in the next line.
std::vector<FrameLine> FrameLines(const wxString& paneText, size_t from) {
  const std::regex timeColumn(R"(ms +\|)");
  const std::regex frame(R"(^(?:[^|]*ms +\|)?([><c?])[^|]*ms +\|<SOH>(.*)$)");
  std::vector<std::string> logical;
  const wxArrayString lines = wxSplit(paneText, '\n', '\0');
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string line(lines[i].utf8_str());
    if (logical.empty() || std::regex_search(line, timeColumn))
      logical.push_back(line);
    else
      logical.back() += line;
  }
  std::vector<FrameLine> out;
  for (const std::string& line : logical) {
    std::smatch m;
    if (!std::regex_match(line, m, frame)) continue;
    FrameLine f{m[1].str()[0], {0x01}};
    const std::string hex = m[2].str();
    for (size_t k = 0; k + 2 <= hex.size(); k += 4)
      f.bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    out.push_back(std::move(f));
  }
  return out;
}

TEST_F(DevCmdsTest, LogPaneAfterALevelFourFlashWriteHoldsEveryFrameLineInOrder) {
  device_.SetFlash(0x100000, sim::Bytes(0x10000, 0xFF));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  session_->privLevel = 4;  // writing flash needs more than the installer's level
  // The GUI runs at every yield of the exchanges, as in the program.
  ui_->onIdle = [] { wxTheApp->Yield(true); };
  session_->logger.SetLevel(4);
  CLogPane* pane = frame_->GetLogPane();
  ASSERT_NE(pane, nullptr);
  session_->logger.Flush();
  const size_t paneLines = pane->LineCount();
  const int batches = pane->Batches();
  const size_t framesBefore = device_.Received().size();
  const sim::Stats statsBefore = device_.GetStats();

  const std::string file = dir_.file("image.flh");
  const sim::Bytes image = Pattern(0x10000);
  ASSERT_TRUE(TempDir::Write(file, std::string(image.begin(), image.end())));
  ui_->QueueFile(wxString::FromUTF8(file));
  ui_->QueueText("100000");
  wxStopWatch watch;
  Command(idMenuTxFlash);
  const long elapsed = watch.Time();
  ASSERT_EQ(ui_->Count("Inform"), 0) << ui_->Last("Inform")->text;
  ASSERT_EQ(device_.ReadFlash(0x100000, image.size()), image);

  // Sent frames: exactly what the device received, in order. Received frames: one line for every
  // frame and acknowledgement the device sent.
  const std::vector<FrameLine> logged = FrameLines(pane->GetValue(), paneLines);
  const std::vector<sim::Frame> received = device_.Received();
  const sim::Stats stats = device_.GetStats();
  std::vector<sim::Bytes> sent, got;
  for (const FrameLine& f : logged) (f.mark == '>' ? sent : got).push_back(f.bytes);
  ASSERT_EQ(sent.size(), received.size() - framesBefore);
  for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(sent[i], received[framesBefore + i].plain) << "frame " << i;
  EXPECT_EQ(got.size(), (stats.framesSent + stats.acksSent) - (statsBefore.framesSent + statsBefore.acksSent));
  EXPECT_GE(sent.size(), 64u);

  guitest::SaveScreenshot(frame_, "log-pane-flash-write");

  // Whole batches from the drain timer and the end of the operation, not one per yield.
  const int drains = pane->Batches() - batches;
  EXPECT_GE(drains, 1);
  EXPECT_LE(drains, 3 + elapsed / CLogPane::kDrainMs) << "in " << elapsed << " ms";
}

}  // namespace
