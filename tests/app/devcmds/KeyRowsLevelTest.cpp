// Key rows and the session's level as the user meets them: a Login that changes the level
// rebuilds the tree and the commands; text a key cannot hold is refused before anything is sent.
#include <gtest/gtest.h>

#include <wx/menu.h>

#include <string>

#include "KeyRowsFixture.h"
#include "model/FlashFile.h"

namespace {

// ---- the level: tree and commands follow a Login ----

TEST_F(KeyRowsTest, ALoginThatChangesTheLevelRebuildsTheTreeAndTheCommands) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  wxMenuBar* bar = frame_->GetMenuBar();
  // Level 1: no engineer nodes, no flash writing.
  EXPECT_FALSE(NodeOfKind(NK_VERIFY).IsOk());
  EXPECT_FALSE(NodeOfKind(NK_FLASH_GROUP).IsOk());
  EXPECT_FALSE(GroupNode("FACTORY").IsOk());
  EXPECT_FALSE(bar->IsEnabled(idMenuTxFlash));

  LoginAs(5);
  EXPECT_EQ(session_->privLevel, 5);
  EXPECT_TRUE(NodeOfKind(NK_VERIFY).IsOk());
  const wxTreeItemId firmware = NodeOfKind(NK_FLASH_GROUP);
  ASSERT_TRUE(firmware.IsOk());
  EXPECT_TRUE(GroupNode("FACTORY").IsOk());
  EXPECT_TRUE(bar->IsEnabled(idMenuTxFlash));
  // The engineer's firmware node is shown...
  frame_->GetTree()->SelectItem(firmware);
  ASSERT_NE(frame_->GetWorkPanel()->GetHeading(), nullptr);

  // ...and an installer logging in takes it away with every other node above level 1.
  LoginAs(1);
  EXPECT_EQ(session_->privLevel, 1);
  EXPECT_FALSE(NodeOfKind(NK_VERIFY).IsOk());
  EXPECT_FALSE(NodeOfKind(NK_FLASH_GROUP).IsOk());
  EXPECT_FALSE(GroupNode("FACTORY").IsOk());
  EXPECT_FALSE(GroupNode("CODES").IsOk());
  EXPECT_FALSE(bar->IsEnabled(idMenuTxFlash));
  EXPECT_FALSE(bar->IsEnabled(idMenuMngPacket));
  // The node below the root is shown; nothing of the old level stays selected.
  wxTreeItemIdValue cookie;
  const wxTreeItemId first = frame_->GetTree()->GetFirstChild(frame_->GetTree()->GetRootItem(), cookie);
  EXPECT_EQ(frame_->GetTree()->GetSelection(), first);
  EXPECT_EQ(session_->treeReg.GetTypeCon(CTreeView::Wrap(first)), NK_DATA);
  EXPECT_EQ(frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_FLASH_GROUP), nullptr);
  EXPECT_TRUE(frame_->IsOnline()) << "the link stays";
}

TEST_F(KeyRowsTest, ALoginAtTheSameLevelKeepsTheShownNodeAndItsEdits) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ShowGroup("GEN"));
  const wxTreeItemId shown = frame_->GetTree()->GetSelection();
  CPanelpKey* row = Row("6BC");
  ASSERT_NE(row, nullptr);
  row->GetTextField()->ChangeValue("12");
  LoginAs(1);
  EXPECT_EQ(frame_->GetTree()->GetSelection(), shown);
  EXPECT_EQ(Row("6BC"), row);
  EXPECT_EQ(row->GetTextField()->GetValue(), "12");
}

TEST_F(KeyRowsTest, EditsOfTheShownPanelReachTheInstallationBeforeTheTreeIsRebuilt) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ShowGroup("GEN"));
  CPanelpKey* row = Row("6BC");
  ASSERT_NE(row, nullptr);
  row->GetTextField()->ChangeValue("12");
  LoginAs(5);
  EXPECT_EQ(session_->profile.GetControlPanel()->GetpKeyById("6BC")->GetStringVal(), "12");
  EXPECT_TRUE(session_->isToSaveProfile());
}

// ---- typed values a key cannot hold ----

struct TypedCase {
  const char* name;
  const char* group;
  const char* key;
  uint32_t address;
  const char* typed;   // UTF-8
  const char* refusal;  // the message's text key; null when the value is taken
  const char* stored;   // the key's value afterwards (null: unchanged)
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedValue : public KeyRowsTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedValue, IsRefusedWithAMessageOrTakenAndOnlyATakenValueIsSent) {
  const TypedCase& c = GetParam();
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  LoginAs(5);
  ASSERT_TRUE(ShowGroup(c.group));
  CPanelpKey* row = Row(c.key);
  ASSERT_NE(row, nullptr);
  CProfileKey* key = row->GetpKey();
  const std::string before = key->GetStringVal();
  const size_t frames = device_.Received().size();
  const int informs = ui_->Count("Inform");

  row->GetTextField()->ChangeValue(wxString::FromUTF8(c.typed));
  Press(row->GetTxButton());

  if (c.refusal) {
    EXPECT_EQ(key->GetStringVal(), before) << "the stored value is kept";
    ASSERT_EQ(ui_->Count("Inform"), informs + 1);
    const ScriptedUi::Call* box = ui_->Last("Inform");
    EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
    EXPECT_TRUE(box->text.StartsWith(Text(c.refusal) + "\n")) << box->text;
    EXPECT_TRUE(box->text.EndsWith(wxString::FromUTF8(c.typed))) << box->text;
    EXPECT_EQ(WritesTo(c.address, frames), 0) << "nothing is sent";
    EXPECT_EQ(row->GetTextField()->GetValue(), wxString::From8BitData(before.data(), before.size()))
        << "the box shows the value kept";
    // Leaving the panel then stores what the box shows: the key keeps its value, no second box.
    EXPECT_TRUE(row->ApplyValues());
    EXPECT_EQ(key->GetStringVal(), before);
    EXPECT_EQ(ui_->Count("Inform"), informs + 1);
  } else {
    EXPECT_EQ(ui_->Count("Inform"), informs) << ui_->Last("Inform")->text;
    EXPECT_EQ(key->GetStringVal(), c.stored);
    EXPECT_EQ(WritesTo(c.address, frames), 1);
  }
}

const TypedCase kTypedCases[] = {
    {"LettersInANumber", "GEN", "6BC", 0x06BC, "abc", "MSG_ERROR_VALUE_UINT8", nullptr},
    {"NumberBeyondTheByte", "GEN", "6BC", 0x06BC, "300", "MSG_ERROR_VALUE_UINT8", nullptr},
    {"NegativeUnsigned", "GEN", "6BC", 0x06BC, "-1", "MSG_ERROR_VALUE_UINT8", nullptr},
    {"EmptyNumber", "GEN", "6BC", 0x06BC, "", "MSG_ERROR_VALUE_UINT8", nullptr},
    {"EuroSignInANumber", "GEN", "6BC", 0x06BC, "1\xE2\x82\xAC", "MSG_ERROR_VALUE_CHARS", nullptr},
    {"NumberWithABlank", "GEN", "6BC", 0x06BC, " 17", nullptr, "17"},
    {"EuroSignInAText", "CODES", "6FA", 0x06FA, "key\xE2\x82\xAC" "0123456789AB", "MSG_ERROR_VALUE_CHARS", nullptr},
    {"Latin1Text", "CODES", "6FA", 0x06FA, "caf\xC3\xA9-key-0123456", nullptr, "caf\xE9-key-0123456"},
    {"NotHexInAHexKey", "CODES", "400", 0x0400, "12G4", "MSG_ERROR_VALUE_HEX", nullptr},
    {"EmptyHexKey", "CODES", "400", 0x0400, "", "MSG_ERROR_VALUE_HEX", nullptr},
    {"HexKey", "CODES", "400", 0x0400, "5a5a", nullptr, "5a5a"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TypedValue, ::testing::ValuesIn(kTypedCases),
                         [](const ::testing::TestParamInfo<TypedCase>& i) { return std::string(i.param.name); });

}  // namespace
