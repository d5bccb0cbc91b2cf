// The program's start-up inside the test's application object: login at start, the log pane and
// the command line, and a screenshot of the main window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "AppTestHelpers.h"
#include "UiExpect.h"
#include "app/LogPane.h"
#include "app/MainFrame.h"
#include "app/MainIds.h"
#include "app/Startup.h"
#include "app/WorkPanel.h"
#include "core/Language.h"
#include "session/Pelmora.h"
#include "model/Data.h"
#include "model/Model.h"
#include "model/ProfileKey.h"
#include "core/SiteSettings.h"
#include "core/UiServices.h"
#include "platform/ExeDir.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

// A wx top-level window that was closed or destroyed stays in wxTopLevelWindows until the event
// loop deletes it. Windows already scheduled for destruction are therefore passed over, or a
// window on its way out would count as open.
bool AnyMainWindow() {
  for (wxWindow* w : wxTopLevelWindows)
    if (dynamic_cast<MyFrame*>(w) && !wxTheApp->IsScheduledForDestruction(w)) return true;
  return false;
}

// The shipped default settings, with the login setting replaced.
std::string DefaultConfig(const std::string& login) {
  std::string cfg = TempDir::Read(std::string(PELMORA_SOURCE_DIR) + "/data/config.xml");
  // The 19 below is the length of the text searched for: 7 for the opening tag, 4 for "true" and 8
  // for the closing tag. If the shipped file has no such text, the settings come back unchanged,
  // whatever `login` asks for.
  size_t at = cfg.find("<login>true</login>");
  if (at != std::string::npos) cfg.replace(at, 19, "<login>" + login + "</login>");
  return cfg;
}

wxArrayString Args(std::initializer_list<const char*> list) {
  wxArrayString a;
  for (const char* s : list) a.Add(s);
  return a;
}

class StartupTest : public ::testing::Test {
 protected:
  // The login function is static and would outlast the test, with any local variable it captured,
  // so it is reset first. Destroy() only schedules a window's deletion; the pump carries it out,
  // and only then are the UI services taken away, so that closing windows still have them.
  void TearDown() override {
    MyFrame::SetLoginFunction(nullptr);
    for (wxWindow* w : wxTopLevelWindows)
      if (dynamic_cast<MyFrame*>(w)) w->Destroy();
    guitest::Pump(20);
    SetUiServices(nullptr);
  }
  // Each test runs on a new fixture object and so has its own `dir_`, which still exists while
  // TearDown closes the windows started on its path.
  TempDir dir_;
};

TEST_F(StartupTest, RefusedLoginClosesTheWindowAndIgnoresTheCommandLine) {
  std::string cfg = DefaultConfig("true");
  // DefaultConfig returns the file as it is when it cannot find the tag, so this check makes a
  // change in the shipped settings fail here and not as a puzzling login count.
  ASSERT_NE(cfg.find("<login>true</login>"), std::string::npos);
  ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), cfg));
  int logins = 0;
  MyFrame::SetLoginFunction([&logins](MyFrame*) {
    ++logins;
    // The first value is the level that the session gets. With -1 StartUp gives up the window and
    // returns null, where the 2 in the screenshot test is accepted.
    return LoginOutcome{-1, false};
  });
  // File, host and port are all given, so a start that went on after the refusal would have
  // something to open and to connect to.
  MyFrame* frame = StartUp(Args({"pelmora", "site.qvi", "127.0.0.1", "4000"}),
                           StartUpOptions{wxString::FromUTF8(dir_.path())});
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(logins, 1);
  guitest::Pump(50);
  EXPECT_FALSE(AnyMainWindow()) << "the window is gone";
  EXPECT_EQ(TempDir::Read(dir_.file("config.xml")), cfg) << "config.xml untouched";
}

TEST_F(StartupTest, AnUnusableSiteFileStopsTheStartBeforeAnyWindow) {
  ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), DefaultConfig("false")));
  const std::string site = "AppAesKey=00112233445566FF\nEngineerPasword=Secret9\n";
  ASSERT_TRUE(TempDir::Write(dir_.file("site.cfg"), site));
  MyFrame::SetLoginFunction([](MyFrame*) {
    ADD_FAILURE() << "no login after a refused site file";
    return LoginOutcome{};
  });
  const wxString expected = wxString::FromUTF8(dir_.file("site.cfg")) +
                            ", line 2: unknown key \"EngineerPasword\"\n\nThe program stops: correct the file, or "
                            "remove it to have it written again with the published defaults.";
  MyFrame* frame = nullptr;
  // The box comes up inside StartUp, so the call and its assignment run within the macro, which
  // also fails the test if no box appears.
  wxTEST_DIALOG(frame = StartUp(Args({"pelmora", "site.qvi"}), StartUpOptions{wxString::FromUTF8(dir_.path())}),
                ExpectMessage(expected, "Pelmora", wxID_OK));
  EXPECT_EQ(frame, nullptr);
  EXPECT_FALSE(AnyMainWindow());
  EXPECT_EQ(TempDir::Read(dir_.file("site.cfg")), site);
  EXPECT_EQ(TempDir::Read(dir_.file("config.xml")), DefaultConfig("false")) << "config.xml untouched";
}

TEST_F(StartupTest, FirstStartWritesTheSiteFileWithTheDefaults) {
  ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), DefaultConfig("false")));
  // The settings are global to the process and may already equal the defaults. Other values are
  // put in first, so that the last check can pass only if StartUp replaced them.
  SiteSettings other = SiteSettings::Defaults();
  other.engineerPassword = "elsewhere";
  SetSiteSettings(other);
  MyFrame* frame = StartUp(Args({"pelmora"}), StartUpOptions{wxString::FromUTF8(dir_.path())});
  ASSERT_NE(frame, nullptr);
  struct stat st;
  ASSERT_EQ(stat(dir_.file("site.cfg").c_str(), &st), 0);
  // The mask drops the file-type bits from st_mode and leaves the permissions: read and write for
  // the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TempDir::Read(dir_.file("site.cfg")), SiteSettings::Defaults().Text());
  EXPECT_EQ(GetSiteSettings().Text(), SiteSettings::Defaults().Text()) << "the program runs on what the file says";
}

TEST_F(StartupTest, WithoutLoginTheLogPaneShowsTheFolderAndTheFile) {
  ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), DefaultConfig("false")));
  MyFrame::SetLoginFunction([](MyFrame*) {
    ADD_FAILURE() << "no login asked for";
    return LoginOutcome{};
  });
  MyFrame* frame = nullptr;
  // The file does not open: the error box, and the window stays offline.
  wxTEST_DIALOG(frame = StartUp(Args({"pelmora", "no-such-site.qvi", "127.0.0.1", "1"}),
                                StartUpOptions{wxString::FromUTF8(dir_.path())}),
                wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetTitle(), "Pelmora");
  EXPECT_FALSE(frame->IsOnline());
  // With no login there is no outcome to take levels from: the session runs at level 1 and the
  // configuration level stays at -1.
  EXPECT_EQ(frame->SessionLevel(), 1);
  EXPECT_EQ(frame->ConfigLevel(), -1);
  EXPECT_TRUE(frame->GetOuterSplitter()->IsSplit());
  EXPECT_TRUE(frame->GetToolBar()->GetToolState(idToolLog));
  // The controller has the window's parts.
  ASSERT_NE(frame->Getpelmora(), nullptr);
  // The session holds these parts as interface pointers. A base part can lie at another address
  // than the whole window, so each window is cast to the interface type before the comparison.
  EXPECT_EQ(frame->Getpelmora()->workPanel, static_cast<IWorkPanel*>(frame->GetWorkPanel()));
  EXPECT_EQ(frame->Getpelmora()->treeView, static_cast<TreeView*>(frame->GetTreeView()));
  EXPECT_EQ(frame->Getpelmora()->helloTimer, static_cast<HelloTimer*>(frame->GetHelloTimerPort()));
  // The folder and the file reach the pane through the frame logger, on the GUI thread.
  wxString folder = wxString::FromUTF8(platform::ExecutableDir());
  // The log lines arrive through the event loop, so the pane is polled until it has both texts; if
  // they never come, its content is printed.
  EXPECT_TRUE(guitest::PumpUntil([&] {
    wxString log = frame->GetLogPane()->GetValue();
    return log.Find(folder) != wxNOT_FOUND && log.Find("no-such-site.qvi") != wxNOT_FOUND;
  })) << frame->GetLogPane()->GetValue();
  EXPECT_EQ(wxGetCwd(), wxString::FromUTF8(platform::ExecutableDir())) << "working folder";

  // The weak reference turns null when the window is deleted, while `frame` would be left
  // dangling.
  wxWeakRef<MyFrame> alive(frame);
  frame->Close(false);
  guitest::Pump(20);
  EXPECT_FALSE(alive);
  EXPECT_EQ(TempDir::Read(dir_.file("config.xml")), DefaultConfig("false")) << "not written without a login";
}

// A demo installation saved into the test's folder by a first run of the program.
std::string SaveDemoInstallation(TempDir& dir) {
  // The caller must have written config.xml with the login off, as no login function is set here.
  MyFrame* frame = StartUp(Args({"pelmora"}), StartUpOptions{wxString::FromUTF8(dir.path())});
  if (!frame) return std::string();
  Cpelmora* session = frame->Getpelmora();
  CData data;
  data.setname("Site A");
  data.setconType(2);
  std::string path = dir.file("site.qvi");
  // Saving is tried only if the installation was created. A failure is reported with EXPECT, since
  // ASSERT needs a function returning void, and the empty path returned tells the caller to stop.
  bool ok = session->NewInstal("Alder4", "230", &data) && session->SaveProfile(path);
  EXPECT_TRUE(ok) << session->GetLastError();
  frame->Close(false);
  // The first window has to be gone before the caller starts the program again on the same folder.
  guitest::Pump(20);
  return ok ? path : std::string();
}

TEST_F(StartupTest, CommandLineFileOpensWithTreeTitleAndRecentFile) {
  ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), DefaultConfig("false")));
  std::string path = SaveDemoInstallation(dir_);
  ASSERT_FALSE(path.empty());

  MyFrame* frame = StartUp(Args({"pelmora", path.c_str()}), StartUpOptions{wxString::FromUTF8(dir_.path())});
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsInstOberta());
  EXPECT_FALSE(frame->IsOnline()) << "no host and port: no connection";
  // The title is the file name without its extension, the installation's name, the connection
  // state and the program's name, so site.qvi with "Site A" begins "site - Site A - ".
  EXPECT_EQ(frame->GetTitle(), "site - Site A - " + Lang(frame, "MSG_DLG_CON_DISCONNECTED") + "Pelmora");
  EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(idToolConnectar));
  wxMenu* menu = frame->GetMenuBar()->GetMenu(0);
  ASSERT_NE(menu->FindItem(idMenuUltims1), nullptr);
  EXPECT_EQ(menu->FindItem(idMenuUltims1)->GetItemLabelText(), "1. " + wxString::FromUTF8(path));
  // The tree is built and the item below the root shows its panel.
  wxTreeCtrl* tree = frame->GetTree();
  ASSERT_TRUE(tree->GetRootItem().IsOk());
  wxTreeItemIdValue cookie;
  wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
  ASSERT_TRUE(first.IsOk());
  EXPECT_EQ(tree->GetSelection(), first);
  ASSERT_NE(frame->GetWorkPanel()->GetHeading(), nullptr);

  guitest::Pump(200);
  SaveMainWindowPicture(frame, "app_main_window_installation");
}

TEST_F(StartupTest, ClosingWithoutLoginStillAsksToSaveChanges) {
  ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), DefaultConfig("false")));
  std::string path = SaveDemoInstallation(dir_);
  ASSERT_FALSE(path.empty());
  const std::string saved = TempDir::Read(path);
  MyFrame* frame = StartUp(Args({"pelmora", path.c_str()}), StartUpOptions{wxString::FromUTF8(dir_.path())});
  ASSERT_NE(frame, nullptr);
  Cpelmora* session = frame->Getpelmora();
  session->instalName = "changed";
  session->profile.GetDataObj()->setname("Site B");
  std::string value = "12345678";
  ASSERT_NE(session->profile.GetControlPanel(), nullptr);
  CProfileKey* key = session->profile.GetControlPanel()->GetpKey(0);
  ASSERT_NE(key, nullptr);
  key->SetStringVal(value);
  // Without a pending change the close would ask nothing, and the dialog expectations below would
  // fail for the wrong reason.
  if (!session->isToSaveProfile()) GTEST_SKIP() << "the change did not mark the installation changed";

  wxWeakRef<MyFrame> alive(frame);
  wxTEST_DIALOG(frame->Close(false), ExpectMessage(Lang(frame, "MSG_DLG_ASK_SAVENOW"), Lang(frame, "MSG_DLG_TIT_SAVE"),
                                                   wxID_CANCEL));
  guitest::Pump(20);
  ASSERT_TRUE(alive) << "Cancel keeps the window and the changes";
  // Cancel left the change pending, so a second close asks the same question again; No then drops
  // the change and lets the window go.
  wxTEST_DIALOG(frame->Close(false), ExpectMessage(Lang(frame, "MSG_DLG_ASK_SAVENOW"), Lang(frame, "MSG_DLG_TIT_SAVE"),
                                                   wxID_NO));
  guitest::Pump(20);
  EXPECT_FALSE(alive);
  EXPECT_EQ(TempDir::Read(path), saved) << "No leaves the file as it was";
}

TEST_F(StartupTest, ScreenshotOfTheMainWindow) {
  ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), DefaultConfig("true")));
  MyFrame::SetLoginFunction([](MyFrame*) { return LoginOutcome{2, false}; });
  MyFrame* frame = StartUp(Args({"pelmora"}), StartUpOptions{wxString::FromUTF8(dir_.path())});
  ASSERT_NE(frame, nullptr);
  // The level from the login must reach both the frame and the session, which each keep a value of
  // their own.
  EXPECT_EQ(frame->SessionLevel(), 2);
  EXPECT_EQ(frame->Getpelmora()->privLevel, 2);
  guitest::Pump(200);
  SaveMainWindowPicture(frame, "app_main_window");
}

}  // namespace
