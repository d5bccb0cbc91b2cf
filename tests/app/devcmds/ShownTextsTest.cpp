// What a user reads on the main road (login as engineer, connect, every tree node, receive, verify,
// send, apply, About, disconnect) is text, never a language key left untranslated.
#include <gtest/gtest.h>

#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include <regex>
#include <string>
#include <vector>

#include "KeyRowsFixture.h"
#include "app/UiExpect.h"
#include "model/Model.h"

namespace {

// A text that still has the form of a language key: a word with an underscore in capitals
// ("MSG_DEF_DATA", "MDL_ALDER4"), a text that is one word of four or more capitals ("VERIFY"; three
// would take "USB" for a key), or one that
// starts with a word in camel case ("codeError").
bool LooksLikeAKey(const wxString& text) {
  static const std::regex underscored(R"(\b[A-Z][A-Z0-9]*_[A-Za-z0-9_]+\b)");
  static const std::regex capitals(R"(^\s*[A-Z]{4,}\s*$)");
  static const std::regex camel(R"(^\s*[a-z]+[A-Z][A-Za-z]*\b)");
  const std::string t(text.utf8_str());
  return std::regex_search(t, underscored) || std::regex_match(t, capitals) || std::regex_search(t, camel);
}

TEST(KeyForm, TellsKeysFromTexts) {
  for (const char* key : {"MSG_DEF_DATA", "MDL_ALDER4", "Receiving MSG_DLG_TIT_RECV", "VERIFY", "AGRO", "codeError "})
    EXPECT_TRUE(LooksLikeAKey(wxString::FromUTF8(key))) << key;
  for (const char* text : {"Installation data", "Alder4 communicator", "General", "Verify", "VModem",
                           "site - Site A - TCP/IP : ConnectedPelmora", "0006 - Board version", "USB"})
    EXPECT_FALSE(LooksLikeAKey(wxString::FromUTF8(text))) << text;
}

class ShownTexts : public KeyRowsTest {
 protected:
  void Note(const wxString& where, const wxString& text) {
    if (!text.empty() && LooksLikeAKey(text)) keys_.push_back(std::string((where + ": " + text).utf8_str()));
    ++seen_;
  }
  // Every tree item's label, and for the nodes whose panels show data (not the bridges, the
  // production check or the raw sections) the heading and the rows' labels.
  void WalkTree(const wxTreeItemId& item) {
    wxTreeCtrl* tree = frame_->GetTree();
    Note("tree", tree->GetItemText(item));
    const int kind = session_->treeReg.GetTypeCon(CTreeView::Wrap(item));
    const bool shown = kind == NK_DATA || kind == NK_MODEL || kind == NK_GROUP || kind == NK_STATUS ||
                       kind == NK_EVENTS || kind == NK_FLASH_GROUP ||
                       (kind == NK_SECTION && session_->treeReg.GetSection(CTreeView::Wrap(item)) == SEC_GENERAL);
    if (shown) {
      tree->SelectItem(item);
      CWorkPanel* panel = frame_->GetWorkPanel();
      if (panel->GetHeading()) Note("heading", panel->GetHeading()->GetLabel());
      for (wxWindow* w : panel->GetChildren()) {
        if (auto* row = dynamic_cast<CPanelpKey*>(w)) {
          if (row->GetLabelText()) Note("row", row->GetLabelText()->GetLabel());
          for (wxWindow* c : row->GetChildren())
            if (auto* box = dynamic_cast<wxStaticBox*>(c)) Note("row", box->GetLabel());
        }
      }
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
      WalkTree(c);
  }
  void NoteBoxes() {
    for (const ScriptedUi::Call& c : ui_->calls) {
      Note(c.what, c.title);
      Note(c.what, c.text);
    }
    ui_->calls.clear();
  }

  std::vector<std::string> keys_;
  int seen_ = 0;
};

TEST_F(ShownTexts, TheMainRoadShowsNoLanguageKey) {
  ASSERT_NE(Start(), nullptr);
  // An installation file written without the language table keeps the model's description as
  // its key (the demo device's installation is one).
  session_->profile.GetControlPanel()->SetDescr("MDL_ALDER4");
  LoginAs(5);  // the tree is built again for the engineer
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  Note("title", frame_->GetTitle());
  WalkTree(frame_->GetTree()->GetRootItem());

  ASSERT_TRUE(ShowGroup("GEN"));
  Command(idToolRebre);
  Command(idToolVerificar);
  Command(idToolEnviar);
  Command(idToolAplicar);
  NoteBoxes();

  wxString about;
  wxTEST_DIALOG(Command(idMenuAbout), CaptureMessage(&about, true));
  for (const wxString& line : wxSplit(about, '\n')) Note("About", line);

  ui_->QueueAnswer(UiServices::ANSWER_NO);  // "APPLY on exit?"
  Command(idToolDisconnect);
  NoteBoxes();
  Note("title", frame_->GetTitle());

  EXPECT_GT(seen_, 40) << "the walk saw the texts";
  EXPECT_TRUE(keys_.empty()) << ::testing::PrintToString(keys_);
}

}  // namespace
