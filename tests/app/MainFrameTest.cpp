// The main window: enabling on the real toolbar and menus, title, recent-file menu, log pane,
// tree selection during an exchange, login and close handling, About.
#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <set>

#include "AppTestHelpers.h"
#include "UiExpect.h"
#include "app/LogPane.h"
#include "app/MainFrame.h"
#include "app/MainIds.h"
#include "app/WorkPanel.h"
#include "app/WxUiServices.h"
#include "core/Config.h"
#include "core/Language.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

// Only tools whose state can change belong here, because EnabledTools() asks about these ids and
// no others. The log and quit tools are left out and need checks of their own.
const int kTools[] = {idToolNew,    idToolOpen,      idToolSave,   idToolSaveAs, idToolClose,
                      idToolConfig, idToolConnectar, idToolDisconnect, idToolRebre, idToolEnviar,
                      idToolAplicar, idToolVerificar, idToolReset, idToolFlash,  idToolEepReset};
// The same for the menus: Login, New, Open, Quit, Log and About stay enabled in every session
// state, so they are tested apart from this list.
const int kMenus[] = {idMenuSave,    idMenuSaveAs,  idMenuClose,   idMenuConConfig,
                      idMenuConnect, idMenuRxFlash, idMenuTxFlash, idMenuMngPacket};

// Created at the first call and never deleted, so the frames of all tests share it. Expected texts
// are looked up here too, which works because SetUp() has built a frame, and so loaded the texts,
// before a test body runs.
CLanguage* Lang() {
  static CLanguage* lang = new CLanguage();  // the frame loads "lang.xml" into it
  return lang;
}

// Gives each test a shown main window with its own configuration in its own temporary folder, not
// logged in: session level 1, configuration level below zero.
class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new MyFrame(nullptr, "Pelmora", Lang(), nullptr);
    auto config = std::make_unique<CConfig>();
    config->SetFolder(wxString::FromUTF8(dir_.path()));
    config->login = "false";
    // The plain pointer is taken before the move, since `config` is empty once the frame has taken
    // it over.
    config_ = config.get();
    frame_->SetConfig(std::move(config));
    frame_->Show();
    guitest::Pump(20);
  }
  // The login function and the UI services outlive a test, so both are reset here. The
  // WxUiServices objects are locals of the test bodies and are gone by now; the pointer has to be
  // cleared before Destroy() and the pumping let the frame's code run again.
  void TearDown() override {
    MyFrame::SetLoginFunction(nullptr);
    SetUiServices(nullptr);
    // Null when the test itself closed the window. Destroy() on a top-level window only schedules
    // the deletion, so events are pumped until it has really happened.
    if (frame_) {
      frame_->Destroy();
      guitest::Pump(20);
    }
  }

  // Reads the real toolbar, not the rule table, so it shows what was actually applied. A set makes
  // the comparison independent of the order of the ids.
  std::set<int> EnabledTools() {
    std::set<int> on;
    for (int id : kTools)
      if (frame_->GetToolBar()->GetToolEnabled(id)) on.insert(id);
    return on;
  }
  std::set<int> EnabledMenus() {
    std::set<int> on;
    for (int id : kMenus)
      if (frame_->GetMenuBar()->IsEnabled(id)) on.insert(id);
    return on;
  }
  // Replaces the login by a function with a fixed answer, then sends the menu command.
  // ProcessEvent() is synchronous, so the new level holds on return. The values are captured by
  // copy because the function stays installed until the next call or TearDown(). A level of -1
  // stands for a refused login.
  void LoginFromMenu(int level, bool cloud = false) {
    MyFrame::SetLoginFunction([level, cloud](MyFrame*) { return LoginOutcome{level, cloud}; });
    wxCommandEvent ev(wxEVT_MENU, idMenuLogin);
    frame_->GetEventHandler()->ProcessEvent(ev);
  }
  wxMenu* InstalMenu() { return frame_->GetMenuBar()->GetMenu(0); }

  // A fresh folder for each test: a config.xml found in it can only have been written by that
  // test's window.
  TempDir dir_;
  // Turns null when the window is deleted, which is how the tests see that a close went through. A
  // plain pointer would dangle there.
  wxWeakRef<MyFrame> frame_;
  // Owned by the frame. After another SetConfig() it has to be fetched again with GetConfig(), or
  // it would point to the replaced configuration.
  CConfig* config_ = nullptr;
};

// Takes one window through closed, open and online, then changes the level both ways. Each step
// starts from what the step before left enabled, so a command that is not switched off again is
// noticed too.
TEST_F(MainFrameTest, EnablingFollowsInstallationLinkAndLevel) {
  // Used for level 1 and level 2 alike: the level changes menus only, not tools.
  const std::set<int> onlineTools = {idToolSave, idToolSaveAs, idToolClose, idToolDisconnect, idToolRebre,
                                     idToolEnviar, idToolAplicar, idToolVerificar, idToolReset, idToolFlash,
                                     idToolEepReset};
  EXPECT_EQ(frame_->SessionLevel(), 1);
  EXPECT_EQ(EnabledTools(), (std::set<int>{idToolNew, idToolOpen, idToolConfig}));
  EXPECT_EQ(EnabledMenus(), std::set<int>());

  // With an installation open, New and Open give way to Save, Save as and Close on the toolbar,
  // while their menu items stay enabled, as the last lines of the test check.
  frame_->SetInstOberta(true);
  EXPECT_EQ(EnabledTools(),
            (std::set<int>{idToolSave, idToolSaveAs, idToolClose, idToolConfig, idToolConnectar, idToolReset}));
  EXPECT_EQ(EnabledMenus(), (std::set<int>{idMenuSave, idMenuSaveAs, idMenuClose, idMenuConConfig, idMenuConnect}));

  frame_->SetOnline(true);
  EXPECT_EQ(EnabledTools(), onlineTools);
  EXPECT_EQ(EnabledMenus(), (std::set<int>{idMenuSave, idMenuSaveAs, idMenuClose, idMenuConConfig, idMenuRxFlash}))
      << "level 1: no flash writing, no custom packets";

  // A login from the menu that raises the level applies the rules again at once...
  LoginFromMenu(2);
  // Nothing but the login has run since the last check, so the two added menu items prove that the
  // login itself applies the rules.
  EXPECT_EQ(frame_->SessionLevel(), 2);
  EXPECT_EQ(EnabledTools(), onlineTools);
  EXPECT_EQ(EnabledMenus(), (std::set<int>{idMenuSave, idMenuSaveAs, idMenuClose, idMenuConConfig, idMenuRxFlash,
                                           idMenuTxFlash, idMenuMngPacket}));
  // ...and one that lowers it takes the commands away again.
  LoginFromMenu(1);
  EXPECT_EQ(EnabledMenus(), (std::set<int>{idMenuSave, idMenuSaveAs, idMenuClose, idMenuConConfig, idMenuRxFlash}));

  for (int id : {idToolLog, idToolQuit}) EXPECT_TRUE(frame_->GetToolBar()->GetToolEnabled(id));
  for (int id : {idMenuLogin, idMenuNew, idMenuOpen, idMenuQuit, idMenuLog, idMenuAbout})
    EXPECT_TRUE(frame_->GetMenuBar()->IsEnabled(id));
}

TEST_F(MainFrameTest, TitleShowsFileInstallationAndLink) {
  frame_->SetTitleBar();
  // File and installation names are both empty, so the two " - " separators meet: "" + " - " + ""
  // + " - " + "Disconnected". The program name follows without a blank.
  EXPECT_EQ(frame_->GetTitle(), " -  - DisconnectedPelmora");
  frame_->SetFileTitle("site");
  config_->SetConnectionType(2);
  frame_->SetInstOberta(true);
  frame_->SetOnline(true);
  frame_->SetTitleBar();
  // Link type 2 gives the "TCP/IP : " label. The installation still has no name, hence the two
  // blanks between the dashes.
  EXPECT_EQ(frame_->GetTitle(), "site -  - TCP/IP : ConnectedPelmora");
}

TEST_F(MainFrameTest, RecentFilesFollowTheSeparatorAndShowAmpersands) {
  wxMenu* menu = InstalMenu();
  // Positions count from 0, so the separator is at 7 and the first recent file at 8.
  const size_t fixed = 8;  // Login, New, Open, Save, Save as, Close, Quit, separator
  ASSERT_EQ(menu->GetMenuItemCount(), fixed) << "a fresh start has no recent files";
  EXPECT_TRUE(menu->FindItemByPosition(fixed - 1)->IsSeparator());

  // The empty third entry ends the list, so the fourth is not shown although it has a path: two
  // items are added, 8 + 2 = 10.
  frame_->FillRecentFiles(menu, {"/srv/R&D/new.qvi", "/srv/old.qvi", "", "/srv/hidden.qvi"});
  ASSERT_EQ(menu->GetMenuItemCount(), fixed + 2);
  wxMenuItem* first = menu->FindItemByPosition(fixed);
  EXPECT_EQ(first->GetId(), idMenuUltims1);
  // GetItemLabelText() strips mnemonics: a label "&1. /srv/R&&D/new.qvi" reads back as here. With
  // a single ampersand in the path, the D would become a mnemonic and the character would be lost.
  EXPECT_EQ(first->GetItemLabelText(), "1. /srv/R&D/new.qvi") << "the ampersand is shown, 1 is the mnemonic";
  EXPECT_EQ(menu->FindItemByPosition(fixed + 1)->GetItemLabelText(), "2. /srv/old.qvi");

  // Another file opened: the items are rebuilt, never duplicated.
  frame_->FillRecentFiles(menu, {"/srv/third.qvi", "/srv/R&D/new.qvi", "/srv/old.qvi"});
  // 8 + 3 = 11. Had the two earlier items stayed, there would be 13.
  ASSERT_EQ(menu->GetMenuItemCount(), fixed + 3);
  EXPECT_EQ(menu->FindItemByPosition(fixed)->GetItemLabelText(), "1. /srv/third.qvi");
  EXPECT_EQ(menu->FindItemByPosition(fixed + 2)->GetItemLabelText(), "3. /srv/old.qvi");

  // From the configuration store, most recent first.
  wxString a = "/srv/a.qvi", b = "/srv/b&c.qvi";
  config_->AddLast(a);
  config_->AddLast(b);
  auto config = std::make_unique<CConfig>();
  config->SetFolder(wxString::FromUTF8(dir_.path()));
  config->AddLast(a);
  config->AddLast(b);
  // Handing over a configuration fills the menu from its list, replacing the three items above by
  // two. The file added last, b&c.qvi, comes first.
  frame_->SetConfig(std::move(config));
  ASSERT_EQ(menu->GetMenuItemCount(), fixed + 2);
  EXPECT_EQ(menu->FindItemByPosition(fixed)->GetItemLabelText(), "1. /srv/b&c.qvi");
  EXPECT_EQ(menu->FindItemByPosition(fixed + 1)->GetItemLabelText(), "2. /srv/a.qvi");
  // The frame owns the new configuration now, so the fixture's pointer has to follow.
  config_ = frame_->GetConfig();
}

TEST_F(MainFrameTest, LogToolShowsAndRemovesThePane) {
  wxSplitterWindow* outer = frame_->GetOuterSplitter();
  EXPECT_FALSE(outer->IsSplit());
  EXPECT_FALSE(frame_->GetLogPane()->IsShown());

  // ToggleTool() changes the button without sending an event, so the command a real press would
  // cause is sent by hand. The button has to be toggled first, as it would be when a user's press
  // reaches the handler.
  frame_->GetToolBar()->ToggleTool(idToolLog, true);
  wxCommandEvent press(wxEVT_MENU, idToolLog);
  frame_->GetEventHandler()->ProcessEvent(press);
  // The pane gets its size only as layout events are handled, so this waits up to a second before
  // measuring.
  guitest::PumpUntil([&] { return frame_->GetLogPane()->GetSize().y > 50; }, 1000);
  EXPECT_TRUE(outer->IsSplit());
  EXPECT_EQ(outer->GetWindow1(), frame_->GetInnerSplitter());
  EXPECT_EQ(outer->GetWindow2(), frame_->GetLogPane());
  EXPECT_TRUE(frame_->GetLogPane()->IsShown());
  // Any height from 92 to 108 pixels passes.
  EXPECT_NEAR(frame_->GetLogPane()->GetSize().y, 100, 8) << "outer " << outer->GetSize().y << " sash "
                                                         << outer->GetSashPosition();

  frame_->GetToolBar()->ToggleTool(idToolLog, false);
  wxCommandEvent release(wxEVT_MENU, idToolLog);
  frame_->GetEventHandler()->ProcessEvent(release);
  // The pane is hidden, not deleted: GetLogPane() still answers, and the inner splitter has the
  // whole area again.
  EXPECT_FALSE(outer->IsSplit());
  EXPECT_EQ(outer->GetWindow1(), frame_->GetInnerSplitter());
  EXPECT_FALSE(frame_->GetLogPane()->IsShown());
}

// SelectItem() raises the same changing event as a click, so the frame can veto it. Group A is
// selected before the exchange begins, so that there is a selection to keep.
TEST_F(MainFrameTest, TreeSelectionIsVetoedWhileAnExchangeRunsAndTheStatusLineSaysWhy) {
  wxTreeCtrl* tree = frame_->GetTree();
  wxTreeItemId root = tree->AddRoot("Installation");
  wxTreeItemId a = tree->AppendItem(root, "Group A");
  wxTreeItemId b = tree->AppendItem(root, "Group B");
  tree->SelectItem(a);
  ASSERT_EQ(tree->GetSelection(), a);
  wxStatusBar* status = frame_->GetStatusBar();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->GetStatusText(), "");

  WxUiServices ui;
  SetUiServices(&ui);
  // From here until ProgressEnd() the services count as busy, and that is what the tree's handler
  // goes by.
  ui.ProgressBegin("Receiving", "", 10);
  tree->SelectItem(b);
  EXPECT_EQ(tree->GetSelection(), a) << "the panel whose handler waits on the device stays";
  // No box (it would come on every click): the status line tells why nothing happened.
  EXPECT_EQ(status->GetStatusText(), Lang()->GetAppMiss("MSG_ERROR_AUT_PROCES"));
  // If the text were missing and the key came back instead, the comparison above would still pass,
  // as both sides would hold the key.
  EXPECT_FALSE(Lang()->GetAppMiss("MSG_ERROR_AUT_PROCES").StartsWith("MSG_")) << "a text, not a key";
  guitest::Pump(50);
  EXPECT_FALSE(guitest::SaveScreenshot(status, "main-tree-click-while-busy").empty());
  ui.ProgressEnd();
  tree->SelectItem(b);
  EXPECT_EQ(tree->GetSelection(), b);
  EXPECT_EQ(status->GetStatusText(), "") << "the reason goes once a click goes through";
}

// A progress dialog disables the whole window, and the toolkit then drops the close box's request
// without a word. The window keeps its close request and its Quit tool, which say in the status
// line why they do nothing; its menus, its other tools and the tree wait, as before. When the
// dialog has gone, every tool and menu is as the enabling rules say, and the reason is gone.
TEST_F(MainFrameTest, UnderAProgressDialogTheCloseBoxAndTheQuitToolSayWhyTheyWait) {
  WxUiServices ui;
  // With the frame as parent, the progress dialog holds this window.
  ui.SetParent(frame_);
  SetUiServices(&ui);
  wxStatusBar* status = frame_->GetStatusBar();
  wxToolBar* tools = frame_->GetToolBar();
  wxMenuBar* menus = frame_->GetMenuBar();
  const wxString busy = Lang()->GetAppMiss("MSG_ERROR_AUT_PROCES");
  // Each state has its own set of enabled commands, so the restoring is tried with few and with
  // many of them.
  const struct {
    bool instOpen, online;
  } states[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& st : states) {
    SCOPED_TRACE(::testing::Message() << "installation " << st.instOpen << ", online " << st.online);
    frame_->SetInstOberta(st.instOpen);
    frame_->SetOnline(st.online);
    // Taken before the dialog, so that the checks after ProgressEnd() compare with what this very
    // state had.
    const std::set<int> toolsBefore = EnabledTools(), menusBefore = EnabledMenus();

    ui.ProgressBegin("Receiving", "", 10);
    guitest::Pump(20);
    EXPECT_TRUE(frame_->HeldByProgress());
    EXPECT_TRUE(frame_->IsEnabled()) << "the close request reaches the window";
    EXPECT_TRUE(tools->GetToolEnabled(idToolQuit));
    EXPECT_FALSE(tools->GetToolEnabled(idToolLog));
    // Covers the ids in kTools only, which is why Quit and Log are asked for separately above.
    EXPECT_EQ(EnabledTools(), std::set<int>());
    EXPECT_FALSE(frame_->GetTree()->IsEnabled());
    for (size_t i = 0; i < menus->GetMenuCount(); ++i) EXPECT_FALSE(menus->IsEnabledTop(i)) << i;
    // A change of state meanwhile does not bring a tool back under the dialog.
    frame_->SetOnline(st.online);
    // SetOnline() applies the enabling rules. Without the hold they would enable New, Open and
    // Config again in the first state.
    EXPECT_EQ(EnabledTools(), std::set<int>());

    // The close box: the window stays and says why.
    ASSERT_TRUE(RequestCloseLikeTheCloseBox(frame_));
    // The request comes in through the event loop, so the text is polled for instead of read at
    // once.
    EXPECT_TRUE(guitest::PumpUntil([&] { return status->GetStatusText() == busy; }, 2000));
    ASSERT_TRUE(frame_);
    // The Quit tool: the same.
    frame_->SetStatusText(wxString());
    // The status line was emptied just before, so the text found below can only come from the Quit
    // tool.
    wxCommandEvent quit(wxEVT_MENU, idToolQuit);
    frame_->GetEventHandler()->ProcessEvent(quit);
    guitest::Pump(20);
    ASSERT_TRUE(frame_);
    EXPECT_EQ(status->GetStatusText(), busy);

    ui.ProgressEnd();
    EXPECT_FALSE(frame_->HeldByProgress());
    EXPECT_EQ(status->GetStatusText(), "") << "the reason goes with the dialog's operation";
    EXPECT_EQ(EnabledTools(), toolsBefore);
    EXPECT_EQ(EnabledMenus(), menusBefore);
    for (int id : {idToolLog, idToolQuit}) EXPECT_TRUE(tools->GetToolEnabled(id)) << id;
    EXPECT_TRUE(frame_->GetTree()->IsEnabled());
    for (size_t i = 0; i < menus->GetMenuCount(); ++i) EXPECT_TRUE(menus->IsEnabledTop(i)) << i;
  }
  // Without a dialog the close goes through (no login: no question).
  ASSERT_TRUE(RequestCloseLikeTheCloseBox(frame_));
  // The weak reference turning null is the proof that the window was deleted.
  EXPECT_TRUE(guitest::PumpUntil([&] { return !frame_; }, 2000));
}

// A configuration level below zero means that nobody has logged in; then a close neither asks nor
// saves.
TEST_F(MainFrameTest, CloseWithoutLoginEndsAtOnceAndWritesNothing) {
  ASSERT_LT(frame_->ConfigLevel(), 0);
  frame_->Close(false);  // no question box may come up: it would fail the test
  guitest::Pump(20);
  EXPECT_FALSE(frame_);
  EXPECT_FALSE(TempDir::Exists(dir_.file("config.xml")));
}

TEST_F(MainFrameTest, CloseWhenLoggedInAsksAndWritesTheSettings) {
  LoginFromMenu(4);
  ASSERT_EQ(frame_->ConfigLevel(), 4);
  // Close(false) lets the handler refuse. wxTEST_DIALOG answers the box in place of a user and
  // fails the test if the expected one does not come up.
  wxTEST_DIALOG(frame_->Close(false),
                ExpectMessage(Lang()->GetAppMiss("MSG_DLG_ASK_CLOSE"), Lang()->GetAppMiss("MSG_DLG_TIT_CLOSE"), wxID_NO));
  guitest::Pump(20);
  ASSERT_TRUE(frame_) << "No keeps the window";
  // Nothing may be saved on No; the file appears only after the Yes below.
  EXPECT_FALSE(TempDir::Exists(dir_.file("config.xml")));

  wxTEST_DIALOG(frame_->Close(false),
                ExpectMessage(Lang()->GetAppMiss("MSG_DLG_ASK_CLOSE"), Lang()->GetAppMiss("MSG_DLG_TIT_CLOSE"), wxID_YES));
  guitest::Pump(20);
  EXPECT_FALSE(frame_);
  EXPECT_TRUE(TempDir::Exists(dir_.file("config.xml")));
}

// The refusal has to undo the earlier login: both levels drop from 3 to -1, and the close goes
// through without the question a logged-in user gets.
TEST_F(MainFrameTest, RefusedLoginFromTheMenuMakesTheNextCloseQuiet) {
  LoginFromMenu(3);
  LoginFromMenu(-1);
  EXPECT_EQ(frame_->SessionLevel(), -1);
  EXPECT_EQ(frame_->ConfigLevel(), -1);
  frame_->Close(false);
  guitest::Pump(20);
  EXPECT_FALSE(frame_);
}

TEST_F(MainFrameTest, CloudLoginAtStartSwapsOpenAndSaveInPlace) {
  // The setting and the login function both have to be in place before NeedLogin(), which gets its
  // outcome from that function.
  config_->login = "true";
  MyFrame::SetLoginFunction([](MyFrame*) { return LoginOutcome{4, true}; });
  frame_->NeedLogin();
  wxToolBarBase* tb = frame_->GetToolBar();
  // Swapping means removing a tool and inserting another, so the positions, counted from 0, show
  // that each new one went where the old one was.
  EXPECT_EQ(tb->GetToolPos(idToolOpen), 1);
  EXPECT_EQ(tb->GetToolPos(idToolSave), 2);
  EXPECT_TRUE(tb->GetToolEnabled(idToolOpen));
  // A newly added tool starts enabled. With no installation open Save must be off, so the rules
  // have to run after the swap.
  EXPECT_FALSE(tb->GetToolEnabled(idToolSave)) << "the enabling rules hold for the new tools";
  EXPECT_EQ(frame_->ConfigLevel(), 4);
  EXPECT_TRUE(config_->cloudLogin);
  EXPECT_TRUE(frame_->GetOuterSplitter()->IsSplit()) << "the log pane is shown after the login";
  // The button must agree with the shown pane, or the next press would ask for what is already
  // there.
  EXPECT_TRUE(tb->GetToolState(idToolLog));
  EXPECT_TRUE(frame_->FromCloudLogin());
  EXPECT_TRUE(frame_->ShowsCloudTools());

  // A local account logged in from the menu gets no cloud commands: the file tools come back in
  // the same places, with the enabling rules applied.
  LoginFromMenu(2, false);
  EXPECT_FALSE(frame_->FromCloudLogin());
  EXPECT_FALSE(frame_->ShowsCloudTools());
  EXPECT_FALSE(config_->cloudLogin);
  EXPECT_EQ(tb->GetToolPos(idToolOpen), 1);
  EXPECT_EQ(tb->GetToolPos(idToolSave), 2);
  // The swap back also adds new tools, so the rules must have been applied once more.
  EXPECT_FALSE(tb->GetToolEnabled(idToolSave));
}

TEST_F(MainFrameTest, AboutShowsTheBrandingText) {
  config_->SetParamOem("nom-programa", "Pelmora Pro");
  config_->SetParamOem("phone", "555 0100");
  // The e-mail and web lines are left out: the branding has no values for them.
  wxString expected = "Pelmora Pro" + Lang()->GetAppMiss("MSG_DLG_ABO_VERSION") + "2.42\n" +
                      Lang()->GetAppMiss("MSG_DLG_ABO_PHONE") + "555 0100";
  // The expected text has no line end after the phone number, because each line is left out
  // together with its break.
  wxCommandEvent ev(wxEVT_MENU, idMenuAbout);
  wxTEST_DIALOG(frame_->GetEventHandler()->ProcessEvent(ev),
                ExpectMessage(expected, Lang()->GetAppMiss("MSG_DLG_TIT_ABOUT"), wxID_OK));
}

TEST_F(MainFrameTest, MissingBrandingIconKeepsTheDefaultIcon) {
  auto config = std::make_unique<CConfig>();
  config->SetFolder(wxString::FromUTF8(dir_.path()));
  config->SetParamOem("icono", wxString::FromUTF8(dir_.file("missing.gif")));
  // Emptied first, so that any icon set by SetConfig() would be noticed. A file that cannot be
  // loaded must leave the icon as it was.
  frame_->SetIcon(wxNullIcon);
  frame_->SetConfig(std::move(config));
  config_ = frame_->GetConfig();
  EXPECT_FALSE(frame_->GetIcon().IsOk());
}

// The session layer uses its own TreeItemId; Wrap() and Unwrap() convert to and from the toolkit's
// ids. Items are made on one side and read on the other to show that both mean the same tree.
TEST_F(MainFrameTest, TreeViewAnswersTheSessionLayer) {
  wxTreeCtrl* tree = frame_->GetTree();
  CTreeView* view = frame_->GetTreeView();
  wxTreeItemId root = tree->AddRoot("Installation");
  wxTreeItemId model = tree->AppendItem(root, "Alder4");
  wxTreeItemId group = tree->AppendItem(model, "Communications");
  EXPECT_EQ(view->GetItemParent(CTreeView::Wrap(group)), CTreeView::Wrap(model));
  EXPECT_EQ(view->GetItemParent(CTreeView::Wrap(model)), CTreeView::Wrap(root));
  // The root has no parent, and an invalid id has none either: both give an invalid id back.
  EXPECT_FALSE(view->GetItemParent(CTreeView::Wrap(root)).IsOk());
  EXPECT_FALSE(view->GetItemParent(TreeItemId()).IsOk());
  tree->SelectItem(group);
  EXPECT_EQ(view->GetSelection(), CTreeView::Wrap(group));
  // AddImage() returns the index that items use later. A file that cannot be loaded gives -1 and
  // takes no place in the list, so the count stays 2.
  EXPECT_EQ(view->AddImage("icons/folder.png"), 0);
  EXPECT_EQ(view->AddImage("icons/toolbar/ok.png"), 1);
  EXPECT_EQ(view->AddImage("icons/none.png"), -1);
  EXPECT_EQ(tree->GetImageList()->GetImageCount(), 2);

  // What a tree fill does, through the same view.
  view->DeleteAllItems();
  EXPECT_EQ(tree->GetCount(), 0u);
  // The numbers are indexes of the images added above, first the normal and then the selected one;
  // -1 sets no selected image.
  TreeItemId r = view->AddRoot("Plant 2", 1);
  TreeItemId d = view->AppendItem(r, "Installation data", 0, -1);
  TreeItemId m = view->AppendItem(r, "Alder4 230", 0, 1);
  view->SetItemText(r, "Plant 3");
  view->Expand(r);
  EXPECT_EQ(tree->GetItemText(CTreeView::Unwrap(r)), "Plant 3");
  EXPECT_EQ(view->GetItemParent(d), r);
  EXPECT_EQ(tree->GetItemImage(CTreeView::Unwrap(m), wxTreeItemIcon_Selected), 1);
  EXPECT_TRUE(tree->IsExpanded(CTreeView::Unwrap(r)));
  // An invalid parent adds nothing and yields an invalid id.
  EXPECT_FALSE(view->AppendItem(TreeItemId(), "orphan", 0, -1).IsOk());
}

}  // namespace
