// The profile-key editor row: the control each key kind gets, key to controls and back (one
// byte written into longer keys too), rows without a selection, the privilege rule at the lower
// of the row's and the session's level, a typed value the key cannot hold, Tx and Rx while the
// session is busy, and Enter in a field.
#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Language.h"
#include "session/Pelmora.h"
#include "model/ProfileKey.h"
#include "session/ops/OpsFixture.h"
#include "panels/PanelpKey.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

// The refusal box: its text is kept, answered with OK.
class ExpectRefusal : public wxExpectModalBase<wxMessageDialog, ExpectRefusal> {
 public:
  // The vector is borrowed, not owned. It must outlive the expectation, which is why the tests
  // pass the address of the fixture's refusals_.
  explicit ExpectRefusal(std::vector<wxString>* seen) : seen_(seen) {}

 protected:
  // Called by the modal hook in place of showing the box, so the code under test gets wxID_OK back
  // at once. The method is const, and the text can only be recorded because seen_ is a pointer.
  int OnInvoked(wxMessageDialog* dlg) const override {
    EXPECT_EQ(dlg->GetTitle(), wxS("Message"));
    seen_->push_back(dlg->GetMessage());
    return wxID_OK;
  }

 private:
  std::vector<wxString>* seen_;
};

// An aggregate filled by position, so the order of the fields is part of every call to MakeKey().
// Trailing fields may be left out: {TYPE_UINT8, 1, "A;B;C", "", "001"} keeps upl 1 and address
// "0010". Setting the address means spelling out upl as well.
struct KeySpec {
  int type;
  // 0 gives a text field, 1 a single list filled from wizzh, 2 a pair of lists from wizzh and
  // wizzl. Bitmask keys get their boxes whatever stands here.
  int wizz;
  std::string wizzh, wizzl;
  std::string value;
  int upl = 1;
  std::string address = "0010";
};

// Builds a key whose current and initial values are equal and which counts as unchanged. The
// default value is left alone; tests of the privilege rule set it themselves.
std::unique_ptr<CProfileKey> MakeKey(const KeySpec& s) {
  auto k = std::make_unique<CProfileKey>();
  EXPECT_TRUE(k->SetTypeData(s.type));
  k->SetWizz(s.wizz);
  k->SetWizzh(s.wizzh);
  k->SetWizzl(s.wizzl);
  k->SetAddress(s.address);
  k->SetDescr(wxS("Entry delay"));
  k->SetUpl(s.upl);
  std::string v = s.value;
  k->SetStringVal(v);
  // Read back from the key instead of reusing s.value, so the initial value has the form the key
  // stores. For a string key "site A" comes back padded to 16 characters, and the unpadded text
  // would differ from it.
  k->SetStringIniVal(k->GetStringVal());
  // Has to stay last: a test that looks at GetChanges() must see only what the row did, not the
  // set-up above.
  k->ClrChanges();
  return k;
}

// A "string" value as the key holds it: blank-padded to 16 characters.
std::string Pad16(const std::string& text) { return text + std::string(16 - text.size(), ' '); }

std::vector<wxString> Items(const wxChoice* c) {
  std::vector<wxString> items;
  for (unsigned i = 0; i < c->GetCount(); ++i) items.push_back(c->GetString(i));
  return items;
}

// The language is loaded once for the suite; the session and the frame are new for each test. The
// rows and the session hold plain pointers to the language, so it has to outlive every test.
class PanelpKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Model texts for two list entries; the others show as they are.
    TempDir dir;
    // Only these ids have texts. Any other id comes back as itself, so "B" stays "B" in a list,
    // and the typed-value cases expect bare names such as MSG_ERROR_VALUE_UINT8 at the start of
    // the message.
    ASSERT_TRUE(TempDir::Write(dir.file("lang.xml"),
                               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<lang><app>"
                               "<MSG_ERROR_NOTENOUGH_PRIVLEVEL>Level too low: </MSG_ERROR_NOTENOUGH_PRIVLEVEL>"
                               "</app><model><A>Alpha</A><OFF>Off</OFF></model></lang>\n"));
    lang_ = std::make_unique<CLanguage>();
    ASSERT_TRUE(lang_->Load(wxString::FromUTF8(dir.file("lang.xml"))));
  }
  // Released here and not at program exit, when the order of destruction among static objects
  // would decide what is still alive.
  static void TearDownTestSuite() { lang_.reset(); }

  void SetUp() override {
    pelmora_ = std::make_unique<Cpelmora>(lang_.get());
    // The same as the default level of Row(), and above the key levels 1 and 3 used here. The
    // privilege rule therefore stays out of the way unless a test lowers one of the two levels.
    pelmora_->privLevel = 5;
    frame_ = new wxFrame(nullptr, wxID_ANY, wxS("rows"), wxPoint(0, 0), wxSize(700, 400));
    sizer_ = new wxBoxSizer(wxVERTICAL);
    // The frame owns the sizer from here on; sizer_ is only a handle for adding rows and must not
    // be deleted.
    frame_->SetSizer(sizer_);
    frame_->Show();
  }
  void TearDown() override {
    // Destroy() on a top-level window only schedules the deletion. Pumping the event loop carries
    // it out, together with the child rows, while pelmora_ still exists; the fixture's members go
    // after TearDown().
    frame_->Destroy();
    guitest::Pump(20);
  }

  // The frame owns the row, so callers never delete it. The key stays with the caller and must
  // live as long as the row is being used. The level passed is the row's own; the session's is set
  // separately in privLevel.
  CPanelpKey* Row(CProfileKey* key, int level = 5) {
    auto* row = new CPanelpKey(frame_, wxID_ANY, pelmora_.get(), wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                               wxS("row"), lang_.get());
    EXPECT_TRUE(row->SetpKey(key, "ctx", "ctx", level, 0));
    sizer_->Add(row, 0, wxEXPAND);
    frame_->Layout();
    return row;
  }

  static std::unique_ptr<CLanguage> lang_;
  std::unique_ptr<Cpelmora> pelmora_;
  wxFrame* frame_ = nullptr;
  wxBoxSizer* sizer_ = nullptr;
  // Filled through ExpectRefusal, one entry for each box shown.
  std::vector<wxString> refusals_;
};

std::unique_ptr<CLanguage> PanelpKeyTest::lang_;

TEST_F(PanelpKeyTest, OneListShowsModelTextsAndStoresTheIndex) {
  auto key = MakeKey({CProfileKey::TYPE_UINT8, 1, "A;B;C", "", "001"});
  CPanelpKey* row = Row(key.get());
  ASSERT_NE(row->GetFirstList(), nullptr);
  EXPECT_EQ(row->GetSecondList(), nullptr);
  EXPECT_EQ(row->GetTextField(), nullptr);
  EXPECT_EQ(Items(row->GetFirstList()), (std::vector<wxString>{"Alpha", "B", "C"}));
  // The stored number is the zero-based index into the list: "001" selects the second entry, B.
  EXPECT_EQ(row->GetFirstList()->GetSelection(), 1);
  EXPECT_EQ(row->GetLabelText()->GetLabel(), wxS("0010 - Entry delay"));
  EXPECT_EQ(row->GetBackgroundColour(), wxColour(184, 192, 202));
  // SetSelection() sends no event, so the row cannot have noticed the change yet. ApplyValues()
  // has to read the list itself.
  row->GetFirstList()->SetSelection(2);
  EXPECT_TRUE(row->ApplyValues());
  EXPECT_EQ(key->GetStringVal(), "002");
  EXPECT_TRUE(key->GetChanges());
  // Key to controls.
  std::string v = "000";
  key->SetStringVal(v);
  EXPECT_TRUE(row->UpdateValues());
  EXPECT_EQ(row->GetFirstList()->GetSelection(), 0);
}

// An empty entry in the middle keeps its place, so in "A;;C" the C is still index 2 and stored
// indexes keep their meaning. A closing semicolon adds no entry, and an empty text gives a list
// with no entries at all.
TEST_F(PanelpKeyTest, ListEntriesSplitAtSemicolons) {
  struct {
    const char* text;
    std::vector<wxString> items;
  } cases[] = {{"A;;C", {"Alpha", "", "C"}}, {"A;B;", {"Alpha", "B"}}, {"OFF", {"Off"}}, {"", {}}};
  for (const auto& c : cases) {
    auto key = MakeKey({CProfileKey::TYPE_UINT8, 1, c.text, "", "000"});
    EXPECT_EQ(Items(Row(key.get())->GetFirstList()), c.items) << c.text;
  }
}

TEST_F(PanelpKeyTest, NibbleListsSplitTheByte) {
  // One entry for each value a nibble can have, so both halves of any byte find a selection.
  const std::string sixteen = "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15";
  auto key = MakeKey({CProfileKey::TYPE_NIBBLE2, 2, sixteen, sixteen, "35"});
  CPanelpKey* row = Row(key.get());
  ASSERT_NE(row->GetSecondList(), nullptr);
  // The value is hexadecimal text, and the first list takes the high nibble: 0x35 gives 3 here and
  // 5 in the second list.
  EXPECT_EQ(row->GetFirstList()->GetSelection(), 3);
  EXPECT_EQ(row->GetSecondList()->GetSelection(), 5);
  row->GetFirstList()->SetSelection(1);
  row->GetSecondList()->SetSelection(2);
  EXPECT_TRUE(row->ApplyValues());
  EXPECT_EQ(key->GetStringVal(), "12");  // 0x12
}

// The text of a bitmask runs from bit 0 on the left to bit 7 on the right. "10000001" is therefore
// 1 + 128 = 0x81, and box i matches character i. Ticking box 1 adds 2, which gives "11000001",
// 0x83.
TEST_F(PanelpKeyTest, BitRowShowsEightBoxesInATitledFrame) {
  auto key = MakeKey({CProfileKey::TYPE_BITMASK, 1, "X;Y", "", "10000001"});  // 0x81; the editor kind is ignored
  for (int i = 0; i < 8; ++i) key->SetBitDescr(i, wxString::Format("bit %d", i));
  CPanelpKey* row = Row(key.get());
  ASSERT_EQ(row->GetBitBoxes().size(), 8u);
  EXPECT_EQ(row->GetFirstList(), nullptr);
  EXPECT_EQ(row->GetLabelText(), nullptr);
  EXPECT_EQ(row->GetBackgroundColour(), wxColour(200, 208, 218));
  // The frame's title takes over from the label of the other rows and starts with a space. With an
  // empty address the " - " goes too, as the bare key below shows.
  EXPECT_EQ(row->GetFrameSizer()->GetStaticBox()->GetLabel(), wxS(" 0010 - Entry delay"));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(row->GetBitBoxes()[i]->IsChecked(), i == 0 || i == 7) << i;
  EXPECT_EQ(row->GetBitBoxes()[3]->GetLabel(), key->GetBitDescr(3));
  row->GetBitBoxes()[1]->SetValue(true);
  EXPECT_TRUE(row->ApplyValues());
  EXPECT_EQ(key->GetStringVal(), "11000001");  // 0x83

  auto bare = MakeKey({CProfileKey::TYPE_BITMASK, 0, "", "", "00000000", 1, ""});
  EXPECT_EQ(Row(bare.get())->GetFrameSizer()->GetStaticBox()->GetLabel(), wxS(" Entry delay"));
}

TEST_F(PanelpKeyTest, OneByteEditsKeepTheOtherBytesOfALongerKey) {
  // uint16 258 = 02 01 (little-endian); choosing entry 3 makes 03 01 = 259.
  auto key = MakeKey({CProfileKey::TYPE_UINT16, 1, "a;b;c;d", "", "258"});
  CPanelpKey* row = Row(key.get());
  EXPECT_EQ(row->GetFirstList()->GetSelection(), 2);
  row->GetFirstList()->SetSelection(3);
  EXPECT_TRUE(row->ApplyValues());
  // A uint16 is written five digits wide, as a uint8 from a list is written with three.
  EXPECT_EQ(key->GetStringVal(), "00259");
}

// A list without a matching entry must not turn wxNOT_FOUND into a stored number. Applying such a
// row succeeds and leaves that part of the key alone.
TEST_F(PanelpKeyTest, NoSelectionKeepsTheStoredValue) {
  auto list = MakeKey({CProfileKey::TYPE_UINT8, 1, "a;b;c", "", "009"});  // no entry 9
  CPanelpKey* row = Row(list.get());
  EXPECT_EQ(row->GetFirstList()->GetSelection(), wxNOT_FOUND);
  EXPECT_TRUE(row->ApplyValues());
  EXPECT_EQ(list->GetStringVal(), "009");
  // Not just the same value but no write at all: MakeKey() cleared the flag, and a store would
  // have set it.
  EXPECT_FALSE(list->GetChanges());

  // Low nibble F has no entry: choosing the high nibble keeps it.
  auto nibbles = MakeKey({CProfileKey::TYPE_NIBBLE2, 2, "0;1;2;3", "0;1;2;3;4;5", "3F"});
  CPanelpKey* nrow = Row(nibbles.get());
  EXPECT_EQ(nrow->GetSecondList()->GetSelection(), wxNOT_FOUND);
  nrow->GetFirstList()->SetSelection(1);
  EXPECT_TRUE(nrow->ApplyValues());
  // With two lists each half is decided separately: the high nibble goes from 3 to 1, while the
  // unselected low one stays F.
  EXPECT_EQ(nibbles->GetStringVal(), "1F");
}

TEST_F(PanelpKeyTest, TextRowEditsAndReadOnlyKeys) {
  auto key = MakeKey({CProfileKey::TYPE_STRING, 0, "", "", "site A"});
  CPanelpKey* row = Row(key.get());
  ASSERT_NE(row->GetTextField(), nullptr);
  EXPECT_EQ(row->GetTextField()->GetValue(), wxString(Pad16("site A")));
  EXPECT_TRUE(row->GetTextField()->IsEditable());
  // ChangeValue() sends no text event, unlike SetValue(), so the new text reaches the key only
  // through ApplyValues().
  row->GetTextField()->ChangeValue(wxS("site \u00c9"));  // Latin-1 reaches the key as its byte
  EXPECT_TRUE(row->ApplyValues());
  EXPECT_EQ(key->GetStringVal(), Pad16("site \xC9"));

  auto fixed = MakeKey({CProfileKey::TYPE_STRING, 0, "", "", "serial"});
  fixed->SetEditable(false);
  CPanelpKey* frow = Row(fixed.get());
  EXPECT_FALSE(frow->GetTextField()->IsEditable());
  // A read-only field still accepts text from code. This puts a foreign value into the box to show
  // that ApplyValues() itself skips keys that are not editable, and that it reports success, not a
  // refusal.
  frow->GetTextField()->ChangeValue(wxS("other"));
  EXPECT_TRUE(frow->ApplyValues());
  EXPECT_EQ(fixed->GetStringVal(), Pad16("serial"));
}

// A typed value the key's type cannot hold is refused with a message that quotes it and says the
// value stays as it was; the key keeps its value and the box shows that value again, in the
// window, so that what the row shows is what the key holds (and what Tx would send).
struct TypedCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and made of letters
  // and digits only.
  const char* name;
  int type;
  const char* value;  // the key's value
  const char* typed;  // UTF-8
  const char* refusal;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TypedCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that already derives from ::testing::Test;
// TestWithParam would bring in a second Test base.
class PanelpKeyTyped : public PanelpKeyTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(PanelpKeyTyped, ARefusedValueGivesWayToTheKeptOneInTheBox) {
  const TypedCase& c = GetParam();
  ScriptedUi ui;
  auto key = MakeKey({c.type, 0, "", "", c.value});
  auto other = MakeKey({CProfileKey::TYPE_UINT8, 0, "", "", "7"});
  CPanelpKey* row = Row(key.get());
  CPanelpKey* next = Row(other.get());
  const std::string kept = key->GetStringVal();
  // Maps each byte to the character with the same code, so the text can be compared with the box
  // even for bytes above 0x7F.
  const wxString keptText = wxString::From8BitData(kept.data(), kept.size());
  ASSERT_EQ(row->GetTextField()->GetValue(), keptText);
  // Focus set in a window that is not active may not take effect, so the frame is raised and given
  // time to become active.
  frame_->Raise();
  guitest::Pump(50);

  // Typed into the field as the user does, then the host applies the rows.
  row->GetTextField()->SetFocus();
  row->GetTextField()->ChangeValue(wxString::FromUTF8(c.typed));
  next->GetTextField()->ChangeValue("9");
  EXPECT_FALSE(row->ApplyValues());
  ASSERT_EQ(ui.Count("Inform"), 1);
  const ScriptedUi::Call* box = ui.Last("Inform");
  EXPECT_TRUE(box->text.StartsWith(wxString(c.refusal) + "\n")) << box->text;
  EXPECT_TRUE(box->text.EndsWith(": " + wxString::FromUTF8(c.typed))) << box->text;
  EXPECT_EQ(key->GetStringVal(), kept);
  EXPECT_EQ(row->GetTextField()->GetValue(), keptText) << "the box shows the value kept";
  // Checked again after pending events have run, so that nothing still queued from the refusal can
  // bring the typed text back.
  guitest::Pump(50);
  EXPECT_EQ(row->GetTextField()->GetValue(), keptText);

  // The next row is not touched by the refusal; applying again refuses nothing.
  EXPECT_TRUE(next->ApplyValues());
  // A text row stores the digits as typed, "9", where a list row would write "009".
  EXPECT_EQ(other->GetStringVal(), "9");
  // Works because the box was put back to the kept value. Had the typed text stayed there, this
  // call would refuse it a second time.
  EXPECT_TRUE(row->ApplyValues());
  EXPECT_EQ(key->GetStringVal(), kept);
  EXPECT_EQ(ui.Count("Inform"), 1);
}

// Each value fails for its own reason: "abc" is no number, 300 is above 255, "1,5" has a comma
// where a point is needed, G is no hex digit, and the euro sign, U+20AC, has no Latin-1 byte,
// unlike the U+00C9 that the text row test stores.
INSTANTIATE_TEST_SUITE_P(
    Values, PanelpKeyTyped,
    ::testing::Values(TypedCase{"LettersInAByte", CProfileKey::TYPE_UINT8, "17", "abc", "MSG_ERROR_VALUE_UINT8"},
                      TypedCase{"BeyondTheByte", CProfileKey::TYPE_UINT8, "17", "300", "MSG_ERROR_VALUE_UINT8"},
                      TypedCase{"NotADecimal", CProfileKey::TYPE_FLOAT, "1.5", "1,5", "MSG_ERROR_VALUE_DECIMAL"},
                      TypedCase{"NotHex", CProfileKey::TYPE_NIBBLE4, "12AB", "12G4", "MSG_ERROR_VALUE_HEX"},
                      TypedCase{"EuroSignInAText", CProfileKey::TYPE_STRING, "site A", "site \xE2\x82\xAC",
                                "MSG_ERROR_VALUE_CHARS"}),
    [](const ::testing::TestParamInfo<TypedCase>& i) { return std::string(i.param.name); });

TEST_F(PanelpKeyTest, RowsWithoutAKeyDoNothing) {
  // On the stack, so it is destroyed, and taken off the frame's list of children, before
  // TearDown() destroys the frame. A row still in that list would be deleted twice.
  CPanelpKey row(frame_, wxID_ANY, pelmora_.get());
  EXPECT_EQ(row.GetSize(), wxSize(300, 25));
  EXPECT_EQ(row.GetPosition(), wxPoint(0, 0));
  EXPECT_FALSE(row.UpdateValues());
  EXPECT_FALSE(row.ApplyValues());
  EXPECT_EQ(row.GetpKey(), nullptr);
}

// The privilege rule at the lower of the row's and the session's level, for every row kind.
struct LevelCase {
  const char* name;
  // The lower of the two counts against the key's level, which is 3 in every case: 5 and 1 act as
  // 1, 4 and 2 act as 2.
  int rowLevel, sessionLevel;
  int kind;  // 0 text, 1 list, 2 bits
  // Serves as both the current and the initial value, since MakeKey() sets them alike.
  const char* ini;
  // Below the key's level the outcome turns on this: the edit is refused when it differs from ini
  // and stored when it equals it.
  const char* def;
  bool stored;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class PanelpKeyLevels : public PanelpKeyTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(PanelpKeyLevels, ChangesAboveTheLevelNeedTheInitialValue) {
  const LevelCase& c = GetParam();
  pelmora_->privLevel = c.sessionLevel;
  std::unique_ptr<CProfileKey> key;
  if (c.kind == 0) key = MakeKey({CProfileKey::TYPE_STRING, 0, "", "", c.ini, 3});
  if (c.kind == 1) key = MakeKey({CProfileKey::TYPE_UINT8, 1, "a;b;c", "", c.ini, 3});
  if (c.kind == 2) key = MakeKey({CProfileKey::TYPE_BITMASK, 0, "", "", c.ini, 3});
  std::string def = c.def;
  key->SetDefVal(def);
  const std::string before = key->GetStringVal();
  CPanelpKey* row = Row(key.get(), c.rowLevel);
  // Every edit differs from the starting value ("11" from "10", index 2 from "000", bit 2 from no
  // bits), so a store always shows up as a changed string.
  if (c.kind == 0) row->GetTextField()->ChangeValue(wxS("11"));
  if (c.kind == 1) row->GetFirstList()->SetSelection(2);
  if (c.kind == 2) row->GetBitBoxes()[2]->SetValue(true);
  bool result = false;
  if (c.stored) {
    {
      wxTestingModalHook noBox;  // a box would fail the test
      result = row->ApplyValues();
    }
    EXPECT_TRUE(result);
    EXPECT_NE(key->GetStringVal(), before);
    EXPECT_TRUE(refusals_.empty());
  } else {
    // Also fails if no box appears, so a change dropped silently would not pass for a refusal.
    wxTEST_DIALOG(result = row->ApplyValues(), ExpectRefusal(&refusals_));
    EXPECT_FALSE(result);
    EXPECT_EQ(key->GetStringVal(), before);
    ASSERT_EQ(refusals_.size(), 1u);
    EXPECT_EQ(refusals_[0], wxS("Level too low: 0010 - Entry delay"));
  }
}

// A level equal to the key's is enough: the cases with 3 against 3 store the change. The refused
// ones come out at 1 or 2.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelpKeyLevels,
    ::testing::Values(
        // Text rows: key level 3, initial "10".
        LevelCase{"TextRowBelowRefused", 1, 5, 0, "10", "20", false},
        LevelCase{"TextRowBelowDefaultIsInitial", 1, 5, 0, "10", "10", true},
        LevelCase{"TextRowAtLevel", 3, 5, 0, "10", "20", true},
        LevelCase{"TextRowSessionLowerRefused", 5, 1, 0, "10", "20", false},
        // List and bit rows follow the same rule.
        LevelCase{"ListRowBelowRefused", 1, 5, 1, "000", "001", false},
        LevelCase{"ListRowSessionLowerRefused", 4, 2, 1, "000", "001", false},
        LevelCase{"ListRowAtLevel", 3, 3, 1, "000", "001", true},
        LevelCase{"BitRowBelowRefused", 2, 5, 2, "00000000", "10000000", false},
        LevelCase{"BitRowBelowDefaultIsInitial", 2, 5, 2, "00000000", "00000000", true}),
    [](const ::testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.name); });

// Level 1 is below the key's 3, and the text key's default "20" differs from its initial "10", so
// a real edit there would be refused. The rows are built after the new values are set and show
// just what the keys hold; applying them changes nothing and must raise no box.
TEST_F(PanelpKeyTest, UnchangedValueAboveTheLevelIsNoRefusal) {
  auto key = MakeKey({CProfileKey::TYPE_STRING, 0, "", "", "10", 3});
  std::string def = "20";
  key->SetDefVal(def);
  std::string read = "15";  // as received from the device: no longer the initial value
  key->SetStringVal(read);
  auto list = MakeKey({CProfileKey::TYPE_UINT8, 1, "a;b;c", "", "000", 3});
  std::string one = "001";
  list->SetStringVal(one);
  for (CProfileKey* k : {key.get(), list.get()}) {
    CPanelpKey* row = Row(k, 1);
    bool result = false;
    {
      wxTestingModalHook noBox;  // a box would fail the test
      result = row->ApplyValues();
    }
    EXPECT_TRUE(result);
  }
  EXPECT_EQ(key->GetStringVal(), Pad16("15"));
  EXPECT_EQ(list->GetStringVal(), "001");
}

// The events go straight to the buttons' handlers. ProcessEvent() returns only after the handler
// has run, so each effect can be checked on the next line without pumping.
TEST_F(PanelpKeyTest, TxAndRxDoNothingWhileTheSessionIsBusy) {
  auto key = MakeKey({CProfileKey::TYPE_UINT8, 1, "a;b;c", "", "000"});
  CPanelpKey* row = Row(key.get());
  wxCommandEvent tx(wxEVT_BUTTON, CPanelpKey::idBotoTx);
  wxCommandEvent rx(wxEVT_BUTTON, CPanelpKey::idBotoRx);
  struct {
    const char* name;
    bool txOn, rxpKey;
  } busy[] = {{"operation", true, false}, {"single read", false, true}};
  // Either flag alone must block both buttons, so each is tried with the other off.
  for (const auto& b : busy) {
    pelmora_->txOn = b.txOn;
    pelmora_->rxpKey = b.rxpKey;
    // A marker. The session is never opened, so an attempt to send or read replaces this text, as
    // the idle half below confirms; finding it untouched means nothing was tried.
    pelmora_->lastError = "before";
    // Makes the list, at 2, disagree with the key, at "000". A Tx that took the value would change
    // the key, and an Rx that refreshed would move the list back to 0.
    row->GetFirstList()->SetSelection(2);
    row->GetTxButton()->GetEventHandler()->ProcessEvent(tx);
    EXPECT_EQ(key->GetStringVal(), "000") << b.name;  // not even taken from the list
    EXPECT_EQ(pelmora_->lastError, "before") << b.name;
    row->GetRxButton()->GetEventHandler()->ProcessEvent(rx);
    EXPECT_EQ(row->GetFirstList()->GetSelection(), 2) << b.name;  // no refresh either
    EXPECT_EQ(pelmora_->lastError, "before") << b.name;
  }
  // Idle (and offline): Tx stores the row and tries to send; Rx tries to read and refreshes.
  pelmora_->txOn = pelmora_->rxpKey = false;
  row->GetTxButton()->GetEventHandler()->ProcessEvent(tx);
  EXPECT_EQ(key->GetStringVal(), "002");
  EXPECT_NE(pelmora_->lastError, "before");
  pelmora_->lastError = "before";
  // Moved away from the stored "002" on purpose: the read fails offline, yet the row is still
  // refreshed from the key, which brings the selection back to 2.
  row->GetFirstList()->SetSelection(0);
  row->GetRxButton()->GetEventHandler()->ProcessEvent(rx);
  EXPECT_NE(pelmora_->lastError, "before");
  EXPECT_EQ(row->GetFirstList()->GetSelection(), 2);
}

TEST_F(PanelpKeyTest, EnterInAFieldNeverSends) {
  auto key = MakeKey({CProfileKey::TYPE_STRING, 0, "", "", "abc"});
  CPanelpKey* row = Row(key.get());
  auto other = MakeKey({CProfileKey::TYPE_UINT8, 1, "a;b", "", "000"});
  CPanelpKey* second = Row(other.get());
  guitest::Pump(100);
  // With a default button in the frame, Enter in a text field could press it, and that might be a
  // row's Tx.
  EXPECT_EQ(frame_->GetDefaultItem(), nullptr);
  // The simulated key goes to whichever window has the focus, so the field must have it before
  // Enter is pressed.
  row->GetTextField()->SetFocus();
  guitest::Pump(100);
  pelmora_->lastError = "before";
  guitest::PressKey(WXK_RETURN);
  guitest::Pump(200);
  EXPECT_EQ(pelmora_->lastError, "before");
  EXPECT_TRUE(row->GetTextField()->HasFocus());
  // The buttons' images are read once and shared by every row.
  EXPECT_TRUE(row->GetTxButton()->GetBitmapLabel().IsOk());
  // IsSameAs() compares the shared data behind the two bitmaps, not their pixels. Two separately
  // loaded copies of one image would fail here.
  EXPECT_TRUE(row->GetTxButton()->GetBitmapLabel().IsSameAs(second->GetTxButton()->GetBitmapLabel()));
  EXPECT_EQ(row->GetTxButton()->GetToolTipText(), wxS("Tx"));
  EXPECT_EQ(row->GetRxButton()->GetToolTipText(), wxS("Rx"));
}

// Puts one row of each kind into a single picture. Only the saving is checked; how the rows look
// is left to whoever opens the image.
TEST_F(PanelpKeyTest, Screenshot) {
  const std::string sixteen = "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15";
  auto text = MakeKey({CProfileKey::TYPE_STRING, 0, "", "", "Main office"});
  auto list = MakeKey({CProfileKey::TYPE_UINT8, 1, "A;B;C", "", "001", 1, "0020"});
  auto nib = MakeKey({CProfileKey::TYPE_NIBBLE2, 2, sixteen, sixteen, "35", 1, "0030"});
  auto bits = MakeKey({CProfileKey::TYPE_BITMASK, 0, "", "", "10000001", 1, "0040"});
  for (int i = 0; i < 8; ++i) bits->SetBitDescr(i, wxString::Format("zone %d", i + 1));
  for (CProfileKey* k : {text.get(), list.get(), nib.get(), bits.get()}) Row(k);
  frame_->SetSize(700, 420);
  frame_->Layout();
  guitest::Pump(200);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, wxS("PanelpKey")).empty());
}

// ---- against the simulated device ----

TEST_F(PanelpKeyTest, RxReadsAndTxWritesTheKeyOnTheDevice) {
  OpsSession o;
  // The pattern comes first and the two known bytes go over it; the other way round the pattern
  // would overwrite them.
  o.dev.device.SetRam(0, Pattern(0x1000));
  o.dev.device.SetRam(0x1A0, {0x02, 0x01});  // uint16 258
  ASSERT_TRUE(o.Open(CON_TCPIP, 4));
  CGroup* g = o.Group("G");
  CProfileKey* k = o.Key(g, CProfileKey::TYPE_UINT16, 0x1A0);
  k->SetWizz(CProfileKey::WizzList);
  k->SetWizzh("a;b;c;d");
  k->SetDescr(wxS("Entry delay"));
  // Built by hand because Row() ties its rows to pelmora_, while this one must use the connected
  // session o.s.
  auto* row = new CPanelpKey(frame_, wxID_ANY, &o.s, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, wxS("row"),
                             lang_.get());
  ASSERT_TRUE(row->SetpKey(k, "", "", 4, 0));
  sizer_->Add(row, 0, wxEXPAND);
  frame_->Layout();
  guitest::Pump(100);

  guitest::ClickOn(row->GetRxButton());
  // The answer arrives while events are being handled, so the test pumps until the list moves. The
  // list shows the first byte, 0x02 of 258 = 0x0102, hence entry 2.
  ASSERT_TRUE(guitest::PumpUntil([&] { return row->GetFirstList()->GetSelection() == 2; })) << o.s.GetLastError();
  EXPECT_EQ(k->GetStringVal(), "00258");

  // Entry 3 in the first byte; the second byte stays as the device had it.
  row->GetFirstList()->SetSelection(3);
  guitest::ClickOn(row->GetTxButton());
  // Waits on the device's memory and not on the row, whose list has shown entry 3 since before the
  // click.
  ASSERT_TRUE(guitest::PumpUntil([&] { return o.dev.device.ReadRam(0x1A0, 2) == sim::Bytes{0x03, 0x01}; }))
      << o.s.GetLastError();
  EXPECT_EQ(k->GetStringVal(), "00259");
  // Both flags must be down again after the exchange; one left set would make the row ignore every
  // later Tx and Rx.
  EXPECT_FALSE(o.s.IsTxOn());
  EXPECT_FALSE(o.s.IsRxpKey());
}

}  // namespace
