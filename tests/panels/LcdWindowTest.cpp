#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <string>

#include "platform/gui/LcdWindow.h"
#include "support/gui/GuiTest.h"

namespace {

// Seven-segment patterns written out by hand (segments a top, b top right, c bottom right,
// d bottom, e bottom left, f top left, g middle); blank for anything that is not a digit or '-'.
std::string Pattern(char c) {
  switch (c) {
    case '0': return "abcdef";
    case '1': return "bc";
    case '2': return "abdeg";
    case '3': return "abcdg";
    case '4': return "bcfg";
    case '5': return "acdfg";
    case '6': return "acdefg";
    case '7': return "abc";
    case '8': return "abcdefg";
    case '9': return "abcdfg";
    case '-': return "g";
    default: return "";
  }
}

bool Near(const wxColour& a, unsigned char r, unsigned char g, unsigned char b) {
  return std::abs(a.Red() - r) < 8 && std::abs(a.Green() - g) < 8 && std::abs(a.Blue() - b) < 8;
}

// The lit segments of every digit position, read back from pixels: "abc|...|..." per position.
std::string ReadDigits(const wxLCDWindow& lcd, const wxImage& image, const wxPoint& origin = {}) {
  std::string out;
  const wxColour light = lcd.GetLightColour();
  for (int pos = 0; pos < lcd.GetNumberDigits(); ++pos) {
    if (pos) out += '|';
    for (int s = 0; s < wxLCDWindow::SegCount; ++s) {
      const wxRect r = lcd.SegmentRect(pos, static_cast<wxLCDWindow::Segment>(s), image.GetSize());
      const wxPoint c = r.GetPosition() + origin + wxSize(r.width / 2, r.height / 2);
      const wxColour px(image.GetRed(c.x, c.y), image.GetGreen(c.x, c.y), image.GetBlue(c.x, c.y));
      if (Near(px, light.Red(), light.Green(), light.Blue())) out += static_cast<char>('a' + s);
    }
  }
  return out;
}

std::string Expected(const std::string& shown) {
  std::string out;
  for (size_t i = 0; i < shown.size(); ++i) out += (i ? "|" : "") + Pattern(shown[i]);
  return out;
}

class LcdWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, wxS("lcd"), wxPoint(40, 40), wxSize(400, 120));
  }
  void TearDown() override { frame_->Destroy(); }

  wxImage RenderToImage(const wxLCDWindow& lcd, const wxSize& size) {
    wxBitmap bitmap(size, 24);
    {
      wxMemoryDC dc(bitmap);
      lcd.Render(dc, size);
    }
    return bitmap.ConvertToImage();
  }

  wxFrame* frame_ = nullptr;
};

TEST_F(LcdWindowTest, ValueIsKeptAsGiven) {
  wxLCDWindow lcd(frame_, wxDefaultPosition, wxSize(110, 34), 5);
  EXPECT_EQ(lcd.GetNumberDigits(), 5);
  EXPECT_EQ(lcd.GetValue(), wxString());
  for (const wxString v : {wxS("0"), wxS("12345"), wxS("1234567"), wxS("-3"), wxS("")}) {
    lcd.SetValue(v);
    EXPECT_EQ(lcd.GetValue(), v);
  }
  lcd.SetNumberDigits(4);
  EXPECT_EQ(lcd.GetNumberDigits(), 4);
  lcd.SetNumberDigits(0);  // never less than one digit
  EXPECT_EQ(lcd.GetNumberDigits(), 1);
}

// Every character and the alignment: right-aligned like a counter, a longer text shows its last
// digits, anything else is blank.
TEST_F(LcdWindowTest, DrawsSegmentsOfEachDigit) {
  struct Case {
    int digits;
    wxSize size;
    const char* value;
    const char* shown;  // one character per digit position
  } cases[] = {
      {11, wxSize(330, 40), "0123456789-", "0123456789-"},
      {5, wxSize(110, 34), "42", "   42"},
      {5, wxSize(110, 34), "0", "    0"},
      {4, wxSize(70, 30), "123456", "3456"},
      {4, wxSize(70, 30), "1x.7", "1  7"},
      {4, wxSize(70, 30), "", "    "},
  };
  for (const Case& c : cases) {
    wxLCDWindow lcd(frame_, wxDefaultPosition, c.size, c.digits);
    lcd.SetValue(wxString::FromAscii(c.value));
    EXPECT_EQ(ReadDigits(lcd, RenderToImage(lcd, c.size)), Expected(c.shown))
        << c.value << " on " << c.digits << " digits";
  }
}

// The window paints what Render draws, and a new value shows on screen.
TEST_F(LcdWindowTest, WindowShowsItsValue) {
  auto* panel = new wxPanel(frame_);  // a frame's only child would be stretched to fill it
  auto* lcd = new wxLCDWindow(panel, wxPoint(10, 10), wxSize(110, 34), 5);
  frame_->Show();
  ASSERT_TRUE(guitest::PumpUntil([&] { return lcd->IsShownOnScreen(); }));
  for (const char* value : {"88888", "10", "407"}) {
    lcd->SetValue(wxString::FromAscii(value));
    const wxImage shot = guitest::Capture(lcd);
    ASSERT_TRUE(shot.IsOk());
    ASSERT_EQ(shot.GetSize(), wxSize(110, 34));
    std::string shown(value);
    shown.insert(0, 5 - shown.size(), ' ');
    EXPECT_EQ(ReadDigits(*lcd, shot), Expected(shown)) << value;
  }
}

}  // namespace
