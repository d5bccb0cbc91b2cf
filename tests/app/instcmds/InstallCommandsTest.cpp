// New, Save, Save as, Open (file, recent files), Close and the model renaming from the main
// window, on real installation files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include "InstCmdsFixture.h"
#include "app/WorkPanel.h"
#include "core/Config.h"
#include "model/Data.h"
#include "model/DevProfile.h"
#include "model/Model.h"

namespace {

TEST_F(InstCmdsTest, NewSaveCloseAndReopenFromTheRecentFiles) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Warehouse"));
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, Text("MSG_DLG_INST_CREATE"));
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_INFO"));
  EXPECT_TRUE(frame_->GetTitle().StartsWith("Alder4 230 - Warehouse - ")) << frame_->GetTitle();
  EXPECT_TRUE(frame_->GetToolBar()->GetToolEnabled(idToolSave));
  EXPECT_TRUE(session_->isToSaveProfile()) << "a new installation counts as changed";

  // The first Save asks for a name: the save chooser.
  const std::string path = dir_.file("warehouse.qvi");
  ui_->QueueFile(wxString::FromUTF8(path));
  Command(idToolSave);
  const ScriptedUi::Call* choose = ui_->Last("ChooseFile");
  ASSERT_NE(choose, nullptr);
  EXPECT_EQ(choose->title, Text("MSG_DLG_TIT_SAVEAS"));
  EXPECT_EQ(choose->value, 1) << "a save chooser";
  ASSERT_TRUE(TempDir::Exists(path));
  EXPECT_EQ(ui_->Last("Inform")->text, Text("MSG_DLG_INST_SAVED"));
  EXPECT_FALSE(session_->isToSaveProfile());
  EXPECT_EQ(frame_->GetFileTitle(), "warehouse");
  EXPECT_TRUE(frame_->GetTitle().StartsWith("warehouse - Warehouse - ")) << frame_->GetTitle();
  EXPECT_EQ(Recent(), std::vector<wxString>{wxString::FromUTF8(path)});
  wxMenu* inst = frame_->GetMenuBar()->GetMenu(0);
  ASSERT_NE(inst->FindItem(idMenuUltims[0]), nullptr);

  // A second Save writes the same file without asking.
  const int chooses = ui_->Count("ChooseFile");
  Command(idMenuSave);
  EXPECT_EQ(ui_->Count("ChooseFile"), chooses);

  // Close: nothing to ask, the window empty.
  const int asks = ui_->Count("Ask");
  Command(idToolClose);
  EXPECT_EQ(ui_->Count("Ask"), asks);
  EXPECT_EQ(frame_->GetTitle(), "pelmora");
  EXPECT_FALSE(frame_->IsInstOberta());
  EXPECT_EQ(frame_->GetTree()->GetCount(), 0u);
  EXPECT_EQ(frame_->GetWorkPanel()->GetSizer()->GetItemCount(), 0u);
  EXPECT_TRUE(frame_->GetToolBar()->GetToolEnabled(idToolNew));
  EXPECT_TRUE(frame_->GetToolBar()->GetToolEnabled(idToolOpen));
  EXPECT_FALSE(frame_->GetToolBar()->GetToolEnabled(idToolSave));

  // The recent file opens the saved installation again, on its data panel.
  Command(idMenuUltims[0]);
  ASSERT_TRUE(frame_->IsInstOberta()) << session_->GetLastError();
  EXPECT_EQ(session_->profile.GetDataObj()->getname(), "Warehouse");
  EXPECT_EQ(session_->profile.GetFileName(), path);
  EXPECT_EQ(frame_->GetFileTitle(), "warehouse");
  ASSERT_NE(DataPanel(), nullptr);
  EXPECT_EQ(DataPanel()->GetInstalName()->GetValue(), "Warehouse");
  EXPECT_EQ(Recent(), std::vector<wxString>{wxString::FromUTF8(path)}) << "no duplicate";
}

TEST_F(InstCmdsTest, RecentFileThatVanishedGivesTheErrorAndKeepsTheList) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Gone"));
  const std::string gone = dir_.file("gone.qvi"), kept = dir_.file("kept.qvi");
  ASSERT_TRUE(SaveAs(gone));
  ASSERT_TRUE(SaveAs(kept));
  const std::vector<wxString> before = Recent();
  ASSERT_EQ(before, (std::vector<wxString>{wxString::FromUTF8(kept), wxString::FromUTF8(gone)}));
  ASSERT_EQ(std::remove(gone.c_str()), 0);

  Command(idMenuUltims[1]);
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
  EXPECT_TRUE(box->text.Contains("gone.qvi")) << box->text;
  EXPECT_FALSE(frame_->IsInstOberta());
  EXPECT_EQ(frame_->GetTree()->GetCount(), 0u);
  EXPECT_EQ(Recent(), before);
}

TEST_F(InstCmdsTest, OpeningAFileAlreadyListedMovesItToTheTop) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Two files"));
  const std::string a = dir_.file("a.qvi"), b = dir_.file("b.qvi");
  ASSERT_TRUE(SaveAs(a));
  ASSERT_TRUE(SaveAs(b));
  ASSERT_EQ(Recent(), (std::vector<wxString>{wxString::FromUTF8(b), wxString::FromUTF8(a)}));

  // The Open menu item: the open chooser, whatever the account.
  ui_->QueueFile(wxString::FromUTF8(a));
  Command(idMenuOpen);
  const ScriptedUi::Call* choose = ui_->Last("ChooseFile");
  ASSERT_NE(choose, nullptr);
  EXPECT_EQ(choose->title, Text("MSG_DLG_TIT_OPEN"));
  EXPECT_EQ(choose->value, 0) << "an open chooser";
  EXPECT_TRUE(choose->text.Contains("*.[qQ][vV][iI]")) << "'.qvi' in any case: " << choose->text;
  ASSERT_TRUE(frame_->IsInstOberta());
  EXPECT_EQ(Recent(), (std::vector<wxString>{wxString::FromUTF8(a), wxString::FromUTF8(b)}));
  // The menu shows the new order.
  wxMenu* inst = frame_->GetMenuBar()->GetMenu(0);
  EXPECT_TRUE(inst->FindItem(idMenuUltims[0])->GetItemLabelText().EndsWith("a.qvi"));
  EXPECT_EQ(inst->FindItem(idMenuUltims[2]), nullptr);
}

TEST_F(InstCmdsTest, PathsWithAccentsAreSavedListedAndReopened) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation(wxString::FromUTF8("Caf\xc3\xa9")));
  const std::string folder = dir_.file("obra n\xc2\xba 2");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string path = folder + "/instal\xc2\xb7laci\xc3\xb3 caf\xc3\xa9.qvi";  // UTF-8 bytes
  ASSERT_TRUE(SaveAs(path)) << session_->GetLastError();
  EXPECT_EQ(frame_->GetFileTitle(), wxString::FromUTF8("instal·lació café"));
  ASSERT_EQ(Recent(), std::vector<wxString>{wxString::FromUTF8(path)});
  wxMenu* inst = frame_->GetMenuBar()->GetMenu(0);
  EXPECT_TRUE(inst->FindItem(idMenuUltims[0])->GetItemLabelText().EndsWith(wxString::FromUTF8("caf\xc3\xa9.qvi")));

  Command(idToolClose);
  Command(idMenuUltims[0]);
  ASSERT_TRUE(frame_->IsInstOberta()) << session_->GetLastError();
  EXPECT_EQ(session_->profile.GetFileName(), path);
  EXPECT_EQ(session_->profile.GetDataObj()->getname(), "Caf\xe9");  // Latin-1 inside the installation
}

TEST_F(InstCmdsTest, SaveAsThatFailsOrIsCancelledKeepsTheFileName) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Site"));
  const std::string first = dir_.file("first.qvi");
  ASSERT_TRUE(SaveAs(first));
  EditAKey();

  // Cancelled at the chooser: nothing written, nothing changed. (The chooser itself asks before
  // it gives an existing file: see the seam's tests.)
  ui_->QueueFileCancel();
  Command(idToolSaveAs);
  EXPECT_EQ(session_->profile.GetFileName(), first);
  EXPECT_TRUE(session_->isToSaveProfile());

  // A folder that does not exist: the error box, and the installation keeps its file.
  const int informs = ui_->Count("Inform");
  ui_->QueueFile(wxString::FromUTF8(dir_.file("missing/second.qvi")));
  Command(idToolSaveAs);
  ASSERT_EQ(ui_->Count("Inform"), informs + 1);
  EXPECT_EQ(ui_->Last("Inform")->title, Text("MSG_DLG_TIT_ERROR"));
  EXPECT_EQ(session_->profile.GetFileName(), first);
  EXPECT_EQ(frame_->GetFileTitle(), "first");
  EXPECT_TRUE(session_->isToSaveProfile());
  EXPECT_EQ(Recent(), std::vector<wxString>{wxString::FromUTF8(first)});
}

// The open chooser lists "*.qvi" files only: Save as adds the extension to a name typed without
// it (another extension stays part of the name), and the file so named is the one asked about
// before it is replaced. The chooser itself asks about a name it gives as it is.
TEST_F(InstCmdsTest, SaveAsAddsTheExtensionAndAsksBeforeReplacingTheFileItNames) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Site"));
  struct Case {
    const char* typed;
    const char* written;  // the file that holds the installation afterwards
    int answer;           // -1: no question; else the answer to the replace question
    bool saved;
  };
  const Case cases[] = {
      {"site", "site.qvi", -1, true},
      {"SITE2.QVI", "SITE2.QVI", -1, true},
      {"site.bak", "site.bak.qvi", -1, true},
      {"plan.", "plan.qvi", -1, true},
      // site.qvi exists now: typed without the extension, it is asked about.
      {"site", "site.qvi", UiServices::ANSWER_NO, false},
      {"site", "site.qvi", UiServices::ANSWER_YES, true},
      // Typed with it, the chooser has asked already.
      {"site.qvi", "site.qvi", -1, true},
  };
  // A save replaces the file (a new one renamed over it): the inode tells whether it was written.
  auto inode = [](const std::string& path) -> ino_t {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string typed = dir_.file(c.typed), written = dir_.file(c.written);
    const ino_t before = inode(written);
    const std::string fileBefore = session_->profile.GetFileName();
    const int asks = ui_->Count("Ask");
    if (c.answer >= 0) ui_->QueueAnswer(static_cast<UiServices::Answer>(c.answer));
    ui_->QueueFile(wxString::FromUTF8(typed));
    Command(idMenuSaveAs);
    if (c.answer >= 0) {
      ASSERT_EQ(ui_->Count("Ask"), asks + 1);
      const ScriptedUi::Call* ask = ui_->Last("Ask");
      EXPECT_EQ(ask->title, Text("MSG_DLG_TIT_SAVEAS"));
      EXPECT_EQ(ask->text, Text("MSG_DLG_ASK_REPLACE") + "\n" + wxString::FromUTF8(written)) << "the final name";
    } else {
      EXPECT_EQ(ui_->Count("Ask"), asks);
    }
    if (!c.saved) {
      EXPECT_EQ(inode(written), before) << "not replaced";
      EXPECT_EQ(session_->profile.GetFileName(), fileBefore);
      continue;
    }
    EXPECT_NE(inode(written), 0u);
    EXPECT_NE(inode(written), before) << "written";
    EXPECT_EQ(session_->profile.GetFileName(), written);
    if (typed != written) {
      EXPECT_FALSE(TempDir::Exists(typed)) << "nothing under the typed name";
    }
    EXPECT_EQ(Recent().front(), wxString::FromUTF8(written));
    EXPECT_EQ(frame_->GetFileTitle(), wxFileName(wxString::FromUTF8(written)).GetName());
  }

  // The open chooser's filter finds what was saved: every file of the folder an installation
  // was written to ends in ".qvi" in some case.
  wxArrayString files;
  wxDir::GetAllFiles(wxString::FromUTF8(dir_.path()), &files, wxString(), wxDIR_FILES);
  for (const wxString& f : files) {
    if (f.EndsWith(".xml") || f.EndsWith(".cfg")) continue;  // the program's settings
    EXPECT_TRUE(f.Lower().EndsWith(".qvi")) << f;
  }
  // And an installation saved without a typed extension opens again from the recent list.
  ASSERT_EQ(Recent().front(), wxString::FromUTF8(dir_.file("site.qvi")));
  Command(idToolClose);
  Command(idMenuUltims[0]);
  EXPECT_TRUE(frame_->IsInstOberta()) << session_->GetLastError();
  EXPECT_EQ(session_->profile.GetFileName(), dir_.file("site.qvi"));
}

TEST(InstallationFileName, AddsTheExtensionUnlessTheNameEndsInItInAnyCase) {
  const struct {
    const char* chosen;
    const char* file;
  } cases[] = {
      {"/data/site", "/data/site.qvi"},         {"/data/site.qvi", "/data/site.qvi"},
      {"/data/site.QvI", "/data/site.QvI"},     {"/data/site.bak", "/data/site.bak.qvi"},
      {"/data/site.qvi.bak", "/data/site.qvi.bak.qvi"}, {"/data/plan.", "/data/plan.qvi"},
      {"/data.qvi/site", "/data.qvi/site.qvi"}, {"/data/.qvi", "/data/.qvi.qvi"},
  };
  for (const auto& c : cases) EXPECT_EQ(MyFrame::InstallationFileName(c.chosen), c.file) << c.chosen;
}

TEST_F(InstCmdsTest, NewWithAModelThatDoesNotLoadSaysWhyAndLeavesNothingOpen) {
  ASSERT_NE(Start(), nullptr);
  wxTEST_DIALOG(Command(idToolNew), ExpectNewModel("Site", "Nosuch"));
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
  EXPECT_TRUE(box->text.StartsWith(Text("MSG_ERROR_INST_CREATE"))) << box->text;
  EXPECT_TRUE(box->text.Contains("Nosuch")) << box->text;
  EXPECT_FALSE(frame_->IsInstOberta());

  // Exit from the dialog: no installation, no box.
  const int informs = ui_->Count("Inform");
  wxTEST_DIALOG(Command(idToolNew), ExpectNewModel("Other", wxString(), -1));
  EXPECT_EQ(ui_->Count("Inform"), informs);
  EXPECT_FALSE(frame_->IsInstOberta());
}

TEST_F(InstCmdsTest, EditsInTheDataPanelAreChangesTheSaveQuestionKnows) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Depot"));
  const std::string path = dir_.file("depot.qvi");
  ASSERT_TRUE(SaveAs(path));
  Command(idToolClose);
  Command(idMenuUltims[0]);
  ASSERT_NE(DataPanel(), nullptr);
  ASSERT_FALSE(session_->isToSaveProfile());

  // Typed, not yet applied: the Close's question still comes, and Yes saves the typed name.
  DataPanel()->GetInstalName()->SetValue("Depot North");
  ui_->QueueAnswer(UiServices::ANSWER_YES);
  Command(idToolClose);
  const ScriptedUi::Call* ask = ui_->Last("Ask");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->text, Text("MSG_DLG_ASK_SAVENOW"));
  EXPECT_EQ(ask->title, Text("MSG_DLG_TIT_SAVE"));
  EXPECT_EQ(ask->value, 1) << "with Cancel";
  EXPECT_FALSE(frame_->IsInstOberta());
  Command(idMenuUltims[0]);
  EXPECT_EQ(session_->profile.GetDataObj()->getname(), "Depot North");
}

TEST_F(InstCmdsTest, TheCommandLinesLinkIsShownInTheDataPanelAndKept) {
  // An installation whose file names another link.
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Site"));
  const std::string path = dir_.file("site.qvi");
  ASSERT_TRUE(SaveAs(path));
  frame_->Destroy();
  guitest::Pump(20);

  ASSERT_NE(Start({path, "127.0.0.1", std::to_string(port_)}), nullptr);
  ASSERT_TRUE(frame_->IsOnline()) << session_->GetLastError();
  ASSERT_NE(DataPanel(), nullptr);
  EXPECT_EQ(DataPanel()->GetHost()->GetValue(), "127.0.0.1");
  EXPECT_EQ(DataPanel()->GetPort()->GetValue(), wxString::Format("%d", port_));
  // Leaving the panel stores what it shows: the link of the command line.
  wxTreeCtrl* tree = frame_->GetTree();
  wxTreeItemIdValue cookie;
  tree->GetFirstChild(tree->GetRootItem(), cookie);
  tree->SelectItem(tree->GetNextChild(tree->GetRootItem(), cookie));
  EXPECT_EQ(DataPanel(), nullptr);
  EXPECT_EQ(session_->profile.GetDataObj()->gethost(), "127.0.0.1");
  EXPECT_EQ(session_->profile.GetDataObj()->getport(), port_);
  EXPECT_EQ(session_->profile.GetDataObj()->getconType(), 2);
}

TEST_F(InstCmdsTest, RenamingTheModelOfTheSelectedNode) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Site"));
  wxTreeCtrl* tree = frame_->GetTree();
  wxTreeItemIdValue cookie;
  tree->GetFirstChild(tree->GetRootItem(), cookie);  // the data node
  wxTreeItemId modelNode = tree->GetNextChild(tree->GetRootItem(), cookie);
  ASSERT_TRUE(modelNode.IsOk());
  tree->SelectItem(modelNode);
  const wxString proposed = tree->GetItemText(modelNode);
  ui_->QueueText("Panel at the gate");
  Command(idMenuChangeModelName);
  ASSERT_EQ(ui_->Count("PromptText"), 1);
  EXPECT_EQ(ui_->Last("PromptText")->text, Text("MSG_DLG_ASK_MODELNAME"));
  EXPECT_EQ(session_->profile.GetControlPanel()->GetDescr(), "Panel at the gate");
  EXPECT_EQ(tree->GetItemText(modelNode), "Panel at the gate");
  EXPECT_NE(proposed, "Panel at the gate");
  // An empty answer changes nothing.
  ui_->QueueText("");
  Command(idMenuChangeModelName);
  EXPECT_EQ(tree->GetItemText(modelNode), "Panel at the gate");
}

TEST_F(InstCmdsTest, CommandsThatReplaceOrSaveWaitForARunningExchange) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Busy"));
  Cpelmora::ExchangeMark busy(*session_);
  for (int id : {idMenuNew, idMenuOpen, idToolOpen, idMenuSave, idMenuSaveAs, idMenuClose}) {
    ui_->calls.clear();
    Command(id);
    ASSERT_EQ(ui_->calls.size(), 1u) << id;
    EXPECT_EQ(ui_->calls[0].what, "Inform") << id;
    EXPECT_EQ(ui_->calls[0].text, Text("MSG_ERROR_AUT_PROCES")) << id;
    EXPECT_TRUE(frame_->IsInstOberta()) << id;
  }
}

TEST_F(InstCmdsTest, ScreenshotOfTheDataPanelInTheMainWindow) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(NewInstallation("Warehouse"));
  ASSERT_TRUE(SaveAs(dir_.file("warehouse.qvi")));
  Command(idToolClose);
  Command(idMenuUltims[0]);
  ASSERT_NE(DataPanel(), nullptr);
  guitest::Pump(200);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, "main-window-installation-data").empty());
}

}  // namespace
