/*
 * Puts a speed button in a shown frame, works it with simulated mouse and keyboard, and checks
 * which events come out, what size it takes and which image files it accepts. Command events climb
 * from the button through its panel to the frame, where the fixture's handlers record them.
 * Simulated input arrives through the event loop, so a test waits until the button is on screen,
 * acts, then pumps events before it looks at the records. Image files are written to a temporary
 * folder as needed.
 */
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "platform/gui/SpeedButton.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

// A shown frame holding one speed button, recording the events that reach the frame.
class SpeedButtonFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, wxS("speed button"), wxPoint(40, 40), wxSize(300, 200));
    frame_->Bind(wxEVT_COMMAND_LEFT_CLICK, [this](wxCommandEvent& e) { clicks_.push_back(e.GetId()); });
    frame_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++nativeEvents_; });
    panel_ = new wxPanel(frame_);  // a frame's only child would be stretched to fill it
  }
  // Destroying the frame takes the panel, its buttons and the sizer with it, so no test has to
  // free them.
  void TearDown() override { frame_->Destroy(); }

  // The format follows type alone, not the ending of name, which lets a test write a BMP under a
  // .png name.
  wxString WriteImage(const wxString& name, wxBitmapType type, int w, int h) {
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), 200, 30, 30);
    const wxString path = wxString::FromUTF8(dir_.file(name.utf8_string()));
    EXPECT_TRUE(image.SaveFile(path, type));
    return path;
  }

  wxSpeedButton* AddButton(const wxString& label, const wxString& file, const wxSize& size) {
    auto* button = new wxSpeedButton(panel_, wxID_ANY, label, file, wxDefaultPosition, size);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Proportion 0 without wxEXPAND leaves the button at its own size, so the sizer does not
    // disturb the size tests.
    sizer->Add(button, 0, wxALL, 10);
    panel_->SetSizer(sizer);
    frame_->Show();
    EXPECT_TRUE(guitest::PumpUntil([&] { return button->IsShownOnScreen(); }));
    guitest::Pump(100);
    return button;
  }

  TempDir dir_;
  wxFrame* frame_ = nullptr;
  wxPanel* panel_ = nullptr;
  std::vector<int> clicks_;
  int nativeEvents_ = 0;
};

TEST_F(SpeedButtonFrame, MouseClickSendsLeftClickWithItsIdOnly) {
  wxSpeedButton* button = AddButton(wxEmptyString, WriteImage("ok.png", wxBITMAP_TYPE_PNG, 32, 32),
                                    wxSize(50, 50));
  guitest::ClickOn(button);
  ASSERT_TRUE(guitest::PumpUntil([&] { return !clicks_.empty(); }));
  // Gives a second click or a stray button event time to arrive; otherwise the exact counts below
  // could pass too early.
  guitest::Pump(50);
  EXPECT_EQ(clicks_, std::vector<int>{button->GetId()});
  // No button event reaches the owner: a dialog must not take a speed button for its own OK or
  // Cancel.
  EXPECT_EQ(nativeEvents_, 0);
}

TEST_F(SpeedButtonFrame, HandlerBoundOnTheButtonGetsTheClick) {
  wxSpeedButton* button = AddButton(wxS("test"), wxEmptyString, wxDefaultSize);
  int seen = 0;
  button->Bind(wxEVT_COMMAND_LEFT_CLICK, [&](wxCommandEvent& e) {
    EXPECT_EQ(e.GetEventObject(), button);
    ++seen;
  });
  guitest::ClickOn(button);
  ASSERT_TRUE(guitest::PumpUntil([&] { return seen > 0; }));
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(clicks_.empty());  // the handler did not skip it
}

// What counts as a click: Space or Enter on the focused button; not a press released elsewhere,
// not a disabled button.
TEST_F(SpeedButtonFrame, KeysDragOffAndDisabled) {
  wxSpeedButton* button = AddButton(wxS("go"), WriteImage("k.png", wxBITMAP_TYPE_PNG, 16, 16),
                                    wxSize(60, 40));
  button->SetFocus();
  // Key presses go to whichever window has the focus, and SetFocus may take effect only after
  // events have been handled.
  ASSERT_TRUE(guitest::PumpUntil([&] { return button->HasFocus(); }));
  guitest::PressKey(WXK_SPACE);
  guitest::PressKey(WXK_RETURN);
  // These two clicks are the baseline: the count must still be 2 after the drag and after the
  // click on the disabled button.
  ASSERT_TRUE(guitest::PumpUntil([&] { return clicks_.size() == 2; }));

  wxUIActionSimulator sim;
  const wxRect r = button->GetScreenRect();
  sim.MouseMove(r.GetLeft() + r.width / 2, r.GetTop() + r.height / 2);
  guitest::Pump(50);
  sim.MouseDown();
  guitest::Pump(50);
  // The button covers 10 to 69 across and 10 to 49 down in the panel, so the release lands at 109,
  // 89: off the button but still over the panel.
  sim.MouseMove(r.GetRight() + 40, r.GetBottom() + 40);
  guitest::Pump(50);
  sim.MouseUp();
  guitest::Pump(100);
  EXPECT_EQ(clicks_.size(), 2u) << "press released outside the button";

  button->Disable();
  guitest::ClickOn(button);
  guitest::Pump(100);
  EXPECT_EQ(clicks_.size(), 2u) << "disabled button";
  EXPECT_TRUE(guitest::SaveScreenshot(frame_, wxS("SpeedButton")).size());
}

TEST_F(SpeedButtonFrame, FixedPropertiesAndTheGivenSize) {
  wxSpeedButton* button = AddButton(wxEmptyString, WriteImage("i.png", wxBITMAP_TYPE_PNG, 32, 32),
                                    wxSize(50, 50));
  EXPECT_EQ(button->GetMargin(), 2);
  EXPECT_EQ(button->GetGroupIndex(), -1);
  EXPECT_TRUE(button->GetAllowAllUp());
  EXPECT_FALSE(button->GetDown());
  EXPECT_EQ(button->GetUserData(), 0);
  EXPECT_EQ(button->GetSize(), wxSize(50, 50));
  ASSERT_TRUE(button->HasImage());
  // The 32 by 32 image is neither stretched nor shrunk to the 50 by 50 button.
  EXPECT_EQ(button->GetImage().GetSize(), wxSize(32, 32));
  button->SetUserData(7);
  EXPECT_EQ(button->GetUserData(), 7);
}

// The button keeps the size it was given, whatever its image.
TEST_F(SpeedButtonFrame, KeepsTheGivenSizeWithABigImage) {
  // Against the 64 by 48 image, 50x50 is too narrow, 30x30 too small both ways, 90x60 larger both
  // ways and 80x48 exactly as high.
  for (const wxSize size : {wxSize(50, 50), wxSize(30, 30), wxSize(90, 60), wxSize(80, 48)}) {
    // Placed without a sizer, so nothing but the button itself would change its size.
    auto* button = new wxSpeedButton(panel_, wxID_ANY, wxS("test"),
                                     WriteImage("big.png", wxBITMAP_TYPE_PNG, 64, 48),
                                     wxPoint(0, 0), size);
    frame_->Show();
    guitest::Pump(50);
    EXPECT_EQ(button->GetSize(), size);
    button->Destroy();
  }
}

TEST_F(SpeedButtonFrame, DefaultSizeFitsImageAndLabel) {
  wxSpeedButton* button = AddButton(wxS("resbatt"), WriteImage("b.png", wxBITMAP_TYPE_PNG, 40, 40),
                                    wxDefaultSize);
  EXPECT_EQ(button->GetLabel(), wxS("resbatt"));
  const wxSize size = button->GetSize();
  // Both sides must exceed the image's 40, so a size taken from the image alone fails.
  EXPECT_GT(size.x, 40);
  EXPECT_GT(size.y, 40);
}

// The image type comes from the file's contents, not its name; a file that is missing or not an
// image gives a button without an image and no error window.
TEST_F(SpeedButtonFrame, ImageTypeFromContentsAndBadFiles) {
  const wxString bmpNamedPng = WriteImage("looks.png", wxBITMAP_TYPE_BMP, 24, 16);
  const wxString garbage = wxString::FromUTF8(dir_.file("broken.png"));
  // Starts with the real PNG signature, so a look at the first bytes passes and only decoding
  // shows that it is no image.
  ASSERT_TRUE(TempDir::Write(garbage.utf8_string(), "\x89PNG\r\n\x1a\n not really"));
  struct Case {
    wxString file;
    bool image;
  } cases[] = {
      {bmpNamedPng, true},
      {WriteImage("plain.png", wxBITMAP_TYPE_PNG, 8, 8), true},
      {garbage, false},
      {wxString::FromUTF8(dir_.file("missing.png")), false},
      {wxEmptyString, false},
  };
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  for (const Case& c : cases) {
    auto* button = new wxSpeedButton(panel_, wxID_ANY, wxEmptyString, c.file, wxDefaultPosition,
                                     wxSize(30, 30));
    sizer->Add(button);
    EXPECT_EQ(button->HasImage(), c.image) << c.file;
    // The path is kept even when no image came from it.
    EXPECT_EQ(button->GetImageFile(), c.file);
  }
  panel_->SetSizer(sizer);
  frame_->Show();
  guitest::Pump(100);
  EXPECT_EQ(wxSpeedButton::LoadImage(bmpNamedPng).GetSize(), wxSize(24, 16));
}

}  // namespace
