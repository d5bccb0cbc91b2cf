// The question whether to save a changed installation, asked by every command that replaces or
// closes it and by the window's close: Cancel, and a Yes whose save does not happen, keep the
// window, the installation, its changes and the link; No and a Yes that saved go on. The window's
// close takes the link down before it asks (a save while online would also set the device's
// clock), so there the window stays offline.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <wx/weakref.h>

#include "InstCmdsFixture.h"
#include "model/DevProfile.h"

namespace {

enum Outcome {
  CANCEL,          // Cancel at the question
  YES_NOT_SAVED,   // Yes, but the save did not happen
  NO,              // No: the command goes on, the changes are dropped
};

struct Case {
  const char* name;
  int command;  // a menu id, or 0 for the window's close box
  Outcome outcome;
};

class SaveQuestion : public InstCmdsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SaveQuestion, KeepsEverythingUnlessTheUserLetsGo) {
  const Case& c = GetParam();
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Site"));
  // A file the next save cannot replace, and a second file for the recent list.
  const std::string path = dir_.file("site.qvi"), other = dir_.file("other.qvi");
  ASSERT_TRUE(SaveAs(other));
  ASSERT_TRUE(SaveAs(path));
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  EditAKey();
  ASSERT_EQ(chmod(path.c_str(), 0400), 0);
  const std::string fileBefore = TempDir::Read(path);

  switch (c.outcome) {
    case CANCEL:
      ui_->QueueAnswer(UiServices::ANSWER_CANCEL);
      break;
    case YES_NOT_SAVED:
      ui_->QueueAnswer(UiServices::ANSWER_YES);
      break;
    case NO:
      ui_->QueueAnswer(UiServices::ANSWER_NO);
      break;
  }
  if (c.command == idMenuOpen) ui_->QueueFile(wxString::FromUTF8(other));
  wxWeakRef<MyFrame> alive(frame_);
  const int asks = ui_->Count("Ask");
  if (c.command == 0) {
    frame_->Close(false);
  } else if (c.command == idMenuNew && c.outcome == NO) {
    wxTEST_DIALOG(Command(c.command), ExpectNewModel("Another"));
  } else {
    Command(c.command);
  }
  guitest::Pump(20);
  ASSERT_EQ(ui_->Count("Ask"), asks + 1) << "one save question";

  if (c.outcome == NO) {
    if (c.command == 0) {
      EXPECT_FALSE(alive);
    } else {
      EXPECT_FALSE(frame_->IsOnline());
      EXPECT_NE(session_->profile.GetFileName(), path);
    }
    EXPECT_EQ(TempDir::Read(path), fileBefore);
    return;
  }
  ASSERT_TRUE(alive);
  EXPECT_TRUE(frame_->IsInstOberta());
  const bool linkStays = c.command != 0;
  EXPECT_EQ(frame_->IsOnline(), linkStays);
  EXPECT_EQ(session_->IsOnline(), linkStays);
  EXPECT_EQ(session_->profile.GetFileName(), path);
  EXPECT_TRUE(session_->isToSaveProfile()) << "the changes stay";
  EXPECT_EQ(TempDir::Read(path), fileBefore);
  if (c.outcome == YES_NOT_SAVED) {
    const ScriptedUi::Call* box = ui_->Last("Inform");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR")) << "the failed save says why";
  }
  chmod(path.c_str(), 0600);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SaveQuestion,
    ::testing::Values(Case{"CloseCancel", idMenuClose, CANCEL}, Case{"CloseSaveFails", idToolClose, YES_NOT_SAVED},
                      Case{"CloseNo", idMenuClose, NO}, Case{"NewCancel", idMenuNew, CANCEL},
                      Case{"NewSaveFails", idMenuNew, YES_NOT_SAVED}, Case{"OpenCancel", idMenuOpen, CANCEL},
                      Case{"OpenSaveFails", idMenuOpen, YES_NOT_SAVED}, Case{"OpenNo", idMenuOpen, NO},
                      Case{"RecentCancel", idMenuUltims1 + 1, CANCEL},
                      Case{"RecentSaveFails", idMenuUltims1 + 1, YES_NOT_SAVED},
                      Case{"WindowCancel", 0, CANCEL}, Case{"WindowSaveFails", 0, YES_NOT_SAVED},
                      Case{"WindowNo", 0, NO}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST_F(InstCmdsTest, YesOnAnUnnamedInstallationAsksForANameAndItsCancelKeepsEverything) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Unnamed"));
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  ui_->QueueAnswer(UiServices::ANSWER_YES);
  ui_->QueueFileCancel();
  Command(idMenuClose);
  ASSERT_NE(ui_->Last("ChooseFile"), nullptr);
  EXPECT_EQ(ui_->Last("ChooseFile")->value, 1);
  EXPECT_TRUE(frame_->IsInstOberta());
  EXPECT_TRUE(frame_->IsOnline());
  EXPECT_TRUE(session_->isToSaveProfile());

  // Yes and a name: saved, then closed and offline.
  const std::string path = dir_.file("named.qvi");
  ui_->QueueAnswer(UiServices::ANSWER_YES);
  ui_->QueueFile(wxString::FromUTF8(path));
  Command(idMenuClose);
  EXPECT_TRUE(TempDir::Exists(path));
  EXPECT_FALSE(frame_->IsInstOberta());
  EXPECT_FALSE(frame_->IsOnline());
  EXPECT_FALSE(session_->IsOnline());
  EXPECT_EQ(frame_->GetTitle(), "pelmora");
}

}  // namespace
