// The bridges' traffic log on a real text control: the traffic line's parts and colours, the text
// form, and the trim that keeps a long-running bridge's log bounded on whole lines.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/textctrl.h>

#include <string>

#include "gateways/BridgeLog.h"
#include "support/gui/GuiTest.h"

namespace {

// Gives each test an empty multi-line control that accepts text styles. It is read-only for the
// user, while the program can still append to it.
class BridgeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "log", wxPoint(0, 0), wxSize(500, 300));
    log_ = new wxTextCtrl(frame_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_RICH2 | wxTE_READONLY);
    frame_->Show();
  }
  void TearDown() override {
    frame_->Destroy();
    guitest::Pump(10);
  }
  std::string Value() const { return log_->GetValue().ToStdString(); }
  wxFrame* frame_ = nullptr;
  wxTextCtrl* log_ = nullptr;
};

TEST_F(BridgeLogTest, ATrafficLineIsTheTimeColumnTheMarkerAndTheBytes) {
  const unsigned char bytes[] = {0x0A, 0xFF, 0x41};
  bridgelog::Traffic(log_, bytes, 3, true, false);
  const std::string line = Value();
  // `bar` is the position of the blank before the bar, so the marker stands at `bar + 2` and the
  // first hex digit at `bar + 3`.
  const size_t bar = line.find(" |>");
  ASSERT_NE(bar, std::string::npos) << line;
  EXPECT_GE(bar, 14u) << "the time column is padded to 14 characters";
  EXPECT_EQ(line.substr(bar + 2), ">0A, FF, 41\n");
  EXPECT_NE(line.find("ms"), std::string::npos);

  wxTextAttr style;
  ASSERT_TRUE(log_->GetStyle(static_cast<long>(bar + 3), style));
  EXPECT_EQ(style.GetTextColour(), *wxBLUE);
  EXPECT_EQ(style.GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  // Position 1 lies inside the time column, which has a background colour of its own.
  ASSERT_TRUE(log_->GetStyle(1, style));
  EXPECT_EQ(style.GetBackgroundColour(), wxColour(214, 218, 234));

  bridgelog::Traffic(log_, bytes, 3, false, false);
  // The text ends in "41" and a line end, so three back from the end is the 4 of the last byte.
  ASSERT_TRUE(log_->GetStyle(log_->GetLastPosition() - 3, style));
  EXPECT_EQ(style.GetTextColour(), *wxRED);
}

TEST_F(BridgeLogTest, TheTextFormShowsControlBytesAsHexAndTheRestBySevenBits) {
  // 0D and 0A become "x0D" and "x0A"; C1 loses its top bit and becomes 41, the letter A.
  const unsigned char bytes[] = {'O', 'K', 0x0D, 0x0A, 0xC1, 0x7E};
  EXPECT_EQ(bridgelog::PlainText(bytes, 6), "OKx0Dx0AA~");
  EXPECT_EQ(bridgelog::HexText(bytes, 2), "4F, 4B");
  EXPECT_EQ(bridgelog::HexText(bytes, 0), "");
}

TEST_F(BridgeLogTest, TheLogIsTrimmedToItsBoundOnWholeLines) {
  for (int i = 0; i < 400; ++i) bridgelog::Status(log_, wxString::Format("line %03d of the state log\n", i));
  const long all = log_->GetLastPosition();
  // The first number decides whether to cut, the second how much may stay. At 26 characters a
  // line, 38 whole lines or 988 characters fit into 1000.
  bridgelog::Trim(log_, 2000, 1000);
  const std::string kept = Value();
  EXPECT_LE(static_cast<long>(kept.size()), 1000);
  EXPECT_GT(kept.size(), 900u);
  EXPECT_EQ(kept.rfind("line ", 0), 0u) << "the first line kept is whole";
  EXPECT_NE(kept.find("line 399 of the state log\n"), std::string::npos) << "the newest stay";
  EXPECT_GT(all, 2000);
  // Below the bound nothing changes.
  bridgelog::Trim(log_, 2000, 1000);
  EXPECT_EQ(Value(), kept);
  // The default bound holds for a long run of traffic.
  const unsigned char chunk[64] = {};
  // Each chunk alone makes 254 characters of hex text. `Trim` is not called here, so keeping the
  // bound is left to `Traffic`.
  for (int i = 0; i < 1200; ++i) bridgelog::Traffic(log_, chunk, 64, i % 2 == 0, false);
  EXPECT_LE(log_->GetLastPosition(), bridgelog::kMaxChars);
}

}  // namespace
