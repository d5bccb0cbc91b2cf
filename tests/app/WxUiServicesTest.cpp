// The GUI seam's implementation: progress dialog, questions, message boxes, prompts, sounds.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/progdlg.h>

#include <signal.h>
#include <sys/stat.h>

#include "UiExpect.h"
#include "app/WxUiServices.h"
#include "panels/FlashChecksumDlg.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

TEST(WxUiServices, ProgressClampsValuesToItsRange) {
  WxUiServices ui;
  EXPECT_FALSE(ui.ProgressActive());
  ui.ProgressBegin("Receiving", "MSG", 10);
  ASSERT_TRUE(ui.ProgressActive());
  EXPECT_EQ(ui.ProgressMaximum(), 10);
  // Counts beyond the maximum (a device that sends more than announced) and below 0 would trip
  // the toolkit's assertion, which fails the test here.
  EXPECT_TRUE(ui.ProgressUpdate(25, "more than announced"));
  EXPECT_EQ(ui.ProgressValue(), 10);
  EXPECT_TRUE(ui.ProgressUpdate(-3, ""));
  EXPECT_EQ(ui.ProgressValue(), 0);
  EXPECT_TRUE(ui.ProgressUpdate(10, ""));
  EXPECT_TRUE(ui.ProgressActive()) << "reaching the maximum leaves ending to the caller";
  EXPECT_FALSE(ui.ProgressCancelled());
  ui.ProgressEnd();
  EXPECT_FALSE(ui.ProgressActive());

  // A zero maximum (nothing to count) still gives a working dialog.
  ui.ProgressBegin("Empty", "", 0);
  EXPECT_EQ(ui.ProgressMaximum(), 1);
  EXPECT_TRUE(ui.ProgressUpdate(5, ""));
  ui.ProgressEnd();
}

TEST(WxUiServices, ProgressReportsCancel) {
  WxUiServices ui;
  ui.ProgressBegin("Sending", "", 100);
  ui.ProgressUpdate(1, "");
  // The cancel button of the dialog, pressed by the user.
  wxWindow* cancel = ui.ProgressDialog()->FindWindow(wxID_CANCEL);
  ASSERT_NE(cancel, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
  click.SetEventObject(cancel);
  cancel->GetEventHandler()->ProcessEvent(click);
  EXPECT_FALSE(ui.ProgressUpdate(2, ""));
  EXPECT_TRUE(ui.ProgressCancelled());
  ui.ProgressEnd();
  // A new dialog starts uncancelled.
  ui.ProgressBegin("Again", "", 3);
  EXPECT_FALSE(ui.ProgressCancelled());
  EXPECT_TRUE(ui.ProgressUpdate(1, ""));
  ui.ProgressEnd();
}

// The seam on a clock of the test's own: the redraw limit is a matter of the seam's clock.
class ClockedUi : public WxUiServices {
 public:
  int64_t Now() override { return now; }
  int64_t now = 1000;
};

// A transfer advances the dialog far more often than ten times a second: the dialog is redrawn
// at most that often, counts and texts in between are kept, and the dialog ends on the exact
// count and text the operation reached.
TEST(WxUiServices, ProgressRedrawsAtMostTenTimesASecondAndEndsOnTheExactCount) {
  struct Case {
    const char* what;
    int maximum, last, stepMs;
  } cases[] = {
      {"many quick steps", 1000, 700, 3},
      {"the last step right after a redraw", 100, 51, 2},
      {"slow steps: every one is shown", 20, 12, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClockedUi ui;
    ui.ProgressBegin("Writing", "Writing 0", c.maximum);
    for (int i = 1; i <= c.last; ++i) {
      ui.now += c.stepMs;
      ASSERT_TRUE(ui.ProgressUpdate(i, wxString::Format("Writing %d", i)));
      EXPECT_EQ(ui.ProgressValue(), i);
      EXPECT_EQ(ui.ProgressDialog()->GetValue(), ui.ProgressShownValue()) << "the dialog shows what was last drawn";
    }
    const int64_t spanMs = static_cast<int64_t>(c.last) * c.stepMs;
    EXPECT_LE(ui.ProgressRedraws(), spanMs / WxUiServices::kProgressRedrawMs + 1);
    if (c.stepMs >= WxUiServices::kProgressRedrawMs) {
      EXPECT_EQ(ui.ProgressRedraws(), c.last);
    }
    ui.ProgressEnd();
    EXPECT_EQ(ui.ProgressShownValue(), c.last);
    EXPECT_EQ(ui.ProgressShownText(), wxString::Format("Writing %d", c.last));
  }
}

// A wait nothing can shorten (the device applying its programming) has no cancel button, and its
// last step fills the bar and hides it; a cancellable dialog keeps its button, and its bar one
// short of full, until the operation ends it.
TEST(WxUiServices, AWaitHasNoCancelButtonAndItsLastStepFillsTheBar) {
  struct Case {
    const char* what;
    bool wait;
    bool cancelButton;
    int shownAtTheEnd;
    bool visibleAtTheEnd;
  } cases[] = {
      {"a wait", true, false, 10, false},
      {"a cancellable operation", false, true, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClockedUi ui;
    if (c.wait)
      ui.ProgressBeginWait("Applying", "Applying", 10);
    else
      ui.ProgressBegin("Receiving", "Receiving", 10);
    wxProgressDialog* dlg = ui.ProgressDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->FindWindow(wxID_CANCEL) != nullptr, c.cancelButton);
    for (int second = 1; second <= 10; ++second) {
      ui.now += 1000;
      EXPECT_TRUE(ui.ProgressUpdate(second, wxString()));
    }
    EXPECT_EQ(dlg->GetValue(), c.shownAtTheEnd);
    EXPECT_EQ(dlg->IsShown(), c.visibleAtTheEnd);
    EXPECT_FALSE(ui.ProgressCancelled());
    ui.ProgressEnd();
    EXPECT_FALSE(ui.ProgressActive());
  }
}

TEST(WxUiServices, QuestionsMapTheButtons) {
  WxUiServices ui;
  struct {
    int button;
    UiServices::Answer answer;
  } cases[] = {{wxID_YES, UiServices::ANSWER_YES}, {wxID_NO, UiServices::ANSWER_NO},
               {wxID_CANCEL, UiServices::ANSWER_CANCEL}};
  for (const auto& c : cases) {
    UiServices::Answer got = UiServices::ANSWER_YES;
    wxTEST_DIALOG(got = ui.Ask("APPLY on exit?", "Confirm", true), ExpectMessage("APPLY on exit?", "Confirm", c.button));
    EXPECT_EQ(got, c.answer);
  }
  wxTEST_DIALOG(ui.Inform("Done", "Message"), ExpectMessage("Done", "Message", wxID_OK));
}

TEST(WxUiServices, PromptsReturnTheTypedTextOrRefuse) {
  WxUiServices ui;
  wxString value = "old";
  bool ok = false;
  wxTEST_DIALOG(ok = ui.PromptText("Serial number", "Save", value), ExpectTextEntry("0A1B2C3D"));
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, "0A1B2C3D");
  wxTEST_DIALOG(ok = ui.PromptText("Password", "Login", value, true), ExpectTextEntry("secret", true, true));
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, "secret");
  value = "kept";
  wxTEST_DIALOG(ok = ui.PromptText("Name", "Save", value), ExpectTextEntry("x", false));
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, "kept");
}

TEST(WxUiServices, CancelledFileChoiceKeepsTheProposedPath) {
  // (GTK's native chooser cannot be given a path while it is not on screen, so the chosen-path
  // case is left to the windows that use it.)
  WxUiServices ui;
  wxString path = "/srv/site.qvi";
  bool ok = true;
  wxTEST_DIALOG(ok = ui.ChooseFile("Save", "Installations (*.qvi)|*.qvi", true, path),
                wxExpectModal<wxFileDialog>("/srv/other.qvi", wxID_CANCEL));
  EXPECT_FALSE(ok);
  EXPECT_EQ(path, "/srv/site.qvi");
}

// The file chooser as the installation commands rely on it: a save chooser asks before an existing
// file is replaced, an open chooser gives only files that exist; the caller's wildcard is used.
class ExpectChooserStyle : public wxExpectModalBase<wxFileDialog, ExpectChooserStyle> {
 public:
  ExpectChooserStyle(long* style, wxString* wildcard) : style_(style), wildcard_(wildcard) {}

 protected:
  int OnInvoked(wxFileDialog* dlg) const override {
    *style_ = dlg->GetWindowStyle();
    *wildcard_ = dlg->GetWildcard();
    return wxID_CANCEL;
  }

 private:
  long* style_;
  wxString* wildcard_;
};

TEST(WxUiServices, SaveChooserAsksBeforeReplacingAndOpenChooserWantsAnExistingFile) {
  WxUiServices ui;
  for (bool save : {true, false}) {
    long style = 0;
    wxString wildcard, path;
    wxTEST_DIALOG(ui.ChooseFile("Choose", "Installations (*.qvi)|*.[qQ][vV][iI]", save, path),
                  ExpectChooserStyle(&style, &wildcard));
    EXPECT_EQ((style & wxFD_OVERWRITE_PROMPT) != 0, save) << save;
    EXPECT_EQ((style & wxFD_FILE_MUST_EXIST) != 0, !save) << save;
    EXPECT_EQ(wildcard, "Installations (*.qvi)|*.[qQ][vV][iI]");
  }
}

// The flash compare dialog as the session controller reaches it: filled with the sectors, and OK
// alone accepts the compare.
class ExpectCompare : public wxExpectModalBase<FlashChecksumDlg, ExpectCompare> {
 public:
  ExpectCompare(int code, int* rows, wxString* firstAddress) : code_(code), rows_(rows), first_(firstAddress) {}

 protected:
  int OnInvoked(FlashChecksumDlg* dlg) const override {
    *rows_ = dlg->GetList()->GetItemCount();
    if (*rows_ > 0) *first_ = dlg->GetList()->GetItemText(0, 0);
    return code_;
  }

 private:
  int code_;
  int* rows_;
  wxString* first_;
};

TEST(WxUiServices, FlashCompareShowsTheSectorsAndOnlyOkAccepts) {
  WxUiServices ui;
  const uint16_t file[2] = {0x1234, 0x0006};
  const uint16_t device[2] = {0x1234, 0x0007};
  int rows = -1;
  wxString first;
  bool accepted = false;
  wxTEST_DIALOG(accepted = ui.CompareFlash(0x380000, file, device, 2), ExpectCompare(wxID_OK, &rows, &first));
  EXPECT_TRUE(accepted);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(first, "380000");
  wxTEST_DIALOG(accepted = ui.CompareFlash(0x380000, file, device, 2), ExpectCompare(wxID_CANCEL, &rows, &first));
  EXPECT_FALSE(accepted);
}

TEST(WxUiServices, SoundCommandIsThePlayerAndTheFileWithoutShell) {
  TempDir dir;
  std::string wav = dir.file("tada; rm -rf x.wav");
  ASSERT_TRUE(TempDir::Write(wav, "RIFF"));
  wxArrayString argv = WxUiServices::SoundCommand("/usr/bin/paplay", wxString::FromUTF8(wav));
  ASSERT_EQ(argv.size(), 2u);
  EXPECT_EQ(argv[0], "/usr/bin/paplay");
  EXPECT_EQ(argv[1], wxString::FromUTF8(wav)) << "the whole name is one argument";
  argv = WxUiServices::SoundCommand("/usr/bin/aplay", wxString::FromUTF8(wav));
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_EQ(argv[1], "-q");
  // No player, or no such file: nothing to run (the sound is silently skipped).
  EXPECT_TRUE(WxUiServices::SoundCommand("", wxString::FromUTF8(wav)).empty());
  EXPECT_TRUE(WxUiServices::SoundCommand("/usr/bin/paplay", wxString::FromUTF8(dir.file("none.wav"))).empty());
}

TEST(WxUiServices, FindsAPlayerOnThePathOrNone) {
  TempDir dir;
  wxString oldPath;
  wxGetEnv("PATH", &oldPath);
  wxSetEnv("PATH", wxString::FromUTF8(dir.path()));
  EXPECT_EQ(WxUiServices::FindAudioPlayer(), "");
  WxUiServices ui;
  ui.PlaySound("tada.wav");  // no player: nothing happens, no error
  ASSERT_TRUE(TempDir::Write(dir.file("aplay"), "#!/bin/sh\n"));
  chmod(dir.file("aplay").c_str(), 0755);
  EXPECT_EQ(WxUiServices::FindAudioPlayer(), wxString::FromUTF8(dir.file("aplay")));
  ASSERT_TRUE(TempDir::Write(dir.file("paplay"), "#!/bin/sh\n"));
  chmod(dir.file("paplay").c_str(), 0755);
  EXPECT_EQ(WxUiServices::FindAudioPlayer(), wxString::FromUTF8(dir.file("paplay"))) << "paplay first";
  wxSetEnv("PATH", oldPath);
}

// A connect stops the sound of the one before (it must not play over it): StopSound ends the
// player still running; a player that ended by itself is forgotten.
TEST(WxUiServices, StopSoundEndsThePlayerStillPlaying) {
  TempDir dir;
  wxString oldPath;
  wxGetEnv("PATH", &oldPath);
  // A player that plays for a long time: it writes its process number, then sleeps.
  const std::string pidFile = dir.file("player.pid");
  ASSERT_TRUE(TempDir::Write(dir.file("paplay"), "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 30\n"));
  chmod(dir.file("paplay").c_str(), 0755);
  const std::string wav = dir.file("tada.wav");
  ASSERT_TRUE(TempDir::Write(wav, "RIFF"));
  wxSetEnv("PATH", wxString::FromUTF8(dir.path()) + ":" + oldPath);
  {
    WxUiServices ui;
    ui.StopSound();  // nothing playing: nothing happens
    ui.PlaySound(wxString::FromUTF8(wav));
    EXPECT_TRUE(ui.SoundPlaying());
    ASSERT_TRUE(guitest::PumpUntil([&] { return !TempDir::Read(pidFile).empty(); }, 5000));
    const pid_t pid = static_cast<pid_t>(std::stol(TempDir::Read(pidFile)));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), 0) << "the player runs";
    ui.StopSound();
    EXPECT_FALSE(ui.SoundPlaying());
    EXPECT_TRUE(guitest::PumpUntil([&] { return kill(pid, 0) != 0; }, 5000)) << "the player was ended and reaped";
  }
  // A short sound ends by itself.
  ASSERT_TRUE(TempDir::Write(dir.file("paplay"), "#!/bin/sh\nexit 0\n"));
  {
    WxUiServices ui;
    ui.PlaySound(wxString::FromUTF8(wav));
    EXPECT_TRUE(guitest::PumpUntil([&] { return !ui.SoundPlaying(); }, 5000));
    ui.StopSound();
  }
  wxSetEnv("PATH", oldPath);
}

TEST(WxUiServices, SleepKeepsTheGuiRunning) {
  WxUiServices ui;
  int ran = 0;
  wxTheApp->CallAfter([&ran] { ++ran; });
  int64_t start = ui.Now();
  ui.Sleep(60);
  EXPECT_GE(ui.Now() - start, 60);
  EXPECT_EQ(ran, 1) << "pending events ran during the sleep";
}

}  // namespace
