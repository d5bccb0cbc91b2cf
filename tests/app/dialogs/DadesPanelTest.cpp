// The installation-data panel: models listed from a temporary models tree (sorted by name,
// missing and empty family folders), the round trip of every field, the connection list's codes
// (the transport's), stored codes and types no item stands for, the read-only mode of the work
// panel, and the work panel host's builder.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/DadesPanel.h"
#include "app/WorkPanel.h"
#include "model/Data.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

namespace {

// Drives the installation-data panel through its own controls and checks what it writes to a CData
// object and to two strings, the model and the version. The fixture builds a small models tree and
// a shown frame, then each test builds a panel on them, picks items or types text, and calls
// ApplyValues to store the fields or UpdateValues to show the data again. Picks act at once
// through events, while typed text counts only when ApplyValues reads it. The models folder is set
// on the class, not on a panel, so it must be set before a panel is built.
std::vector<wxString> Items(wxChoice* c) {
  std::vector<wxString> out;
  for (unsigned i = 0; i < c->GetCount(); ++i) out.push_back(c->GetString(i));
  return out;
}

// What the user does with a choice: select an item and the choice tells its owner.
void Choose(wxChoice* c, int item) {
  // SetSelection sends no event, so the event is built by hand. ProcessEvent runs the handlers
  // before it returns, and a test can check the result right after.
  c->SetSelection(item);
  wxCommandEvent ev(wxEVT_CHOICE, c->GetId());
  ev.SetEventObject(c);
  ev.SetInt(item);
  ev.SetString(c->GetString(item));
  c->GetEventHandler()->ProcessEvent(ev);
}

// ChangeValue sends no text event, so the panel learns of the new text only when it reads the
// field.
void Type(wxTextCtrl* t, const wxString& text) { t->ChangeValue(text); }

// googletest builds a new fixture for each test, so the tree, the frame and both strings start
// afresh. The models folder is the exception, being static, and TearDown has to reset it.
class DadesPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Families as the list names them; files created out of name order on purpose.
    Touch("R4 DUAL", {"B-230.xml", "A-240.xml", "A-230.xml", "notes.txt"});
    // Odd names on purpose: two dashes, a version of one character, and nothing before the dash.
    Touch("R4 SENSE", {"A-B-230.xml", "A-2.xml", "-230.xml"});
    Touch("RISER", {"readme.txt"});  // a folder without model files; "R5 DUAL" has no folder
    DadesPanel::SetModelsFolder(wxString::FromUTF8(dir_.file("models")));
    frame_ = new wxFrame(nullptr, wxID_ANY, "panel", wxPoint(0, 0), wxSize(900, 600));
    frame_->Show();
  }
  void TearDown() override {
    DadesPanel::SetModelsFolder(wxString());
    // Destroy only queues a top-level window for deletion, and its child panels go with it.
    // Pumping events lets that happen before the next test.
    frame_->Destroy();
    guitest::Pump(10);
  }
  // Returns void because the ASSERT macros need it. The full-path flag also creates the "models"
  // folder on the first call.
  void Touch(const std::string& family, const std::vector<std::string>& files) {
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(dir_.file("models/" + family)), wxS_DIR_DEFAULT,
                                  wxPATH_MKDIR_FULL));
    for (const std::string& f : files) ASSERT_TRUE(TempDir::Write(dir_.file("models/" + family + "/" + f), "<x/>"));
  }
  // Set model_ and version_ before calling this: an empty model_ gives a new installation with
  // open lists, a filled one gives locked lists. The panel keeps their addresses and writes its
  // choices there.
  DadesPanel* Make(CData* data) {
    panel_ = new DadesPanel(frame_, wxID_ANY, wxDefaultPosition, wxDefaultSize, &model_, &version_, nullptr, data);
    return panel_;
  }

  TempDir dir_;
  wxFrame* frame_ = nullptr;
  DadesPanel* panel_ = nullptr;
  wxString model_, version_;
};

TEST_F(DadesPanelTest, NewInstallationListsTheFirstFamilysModelsByName) {
  CData data;
  version_ = "untouched";
  DadesPanel* p = Make(&data);
  EXPECT_TRUE(p->GetFamilyChoice()->IsEnabled());
  EXPECT_EQ(Items(p->GetFamilyChoice()), (std::vector<wxString>{"R4 DUAL", "R4 SENSE", "R5 DUAL", "RISER"}));
  EXPECT_EQ(p->GetFamilyChoice()->GetSelection(), 0);
  EXPECT_EQ(Items(p->GetModelChoice()), (std::vector<wxString>{"A", "B"}));
  EXPECT_EQ(p->GetModelChoice()->GetStringSelection(), "A");
  // Both of A's versions; the last listed is selected.
  EXPECT_EQ(Items(p->GetVersionChoice()), (std::vector<wxString>{"230", "240"}));
  EXPECT_EQ(p->GetVersionChoice()->GetStringSelection(), "240");
  EXPECT_EQ(model_, "A");
  // Building the panel has already written "A" to model_, but version_ changes only on a pick or
  // on ApplyValues.
  EXPECT_EQ(version_, "untouched") << "listing writes no version";

  // Picking another model lists its versions anew: B has one file, so "240" goes away.
  Choose(p->GetModelChoice(), 1);
  EXPECT_EQ(Items(p->GetVersionChoice()), (std::vector<wxString>{"230"}));
  EXPECT_EQ(model_, "B");
  Choose(p->GetVersionChoice(), 0);
  EXPECT_EQ(version_, "230");
}

TEST_F(DadesPanelTest, FileNamesGiveModelBeforeTheFirstDashAndThreeVersionCharacters) {
  CData data;
  DadesPanel* p = Make(&data);
  Choose(p->GetFamilyChoice(), 1);  // R4 SENSE: "-230.xml", "A-2.xml", "A-B-230.xml"
  EXPECT_EQ(Items(p->GetModelChoice()), (std::vector<wxString>{"", "A"}));
  EXPECT_EQ(Items(p->GetVersionChoice()), (std::vector<wxString>{"230"}));
  EXPECT_EQ(model_, "");
  Choose(p->GetModelChoice(), 1);
  // "A-2.xml" gives "2.x", as the three characters after the dash run into the extension.
  // "A-B-230.xml" is cut at its first dash and gives "B-2".
  EXPECT_EQ(Items(p->GetVersionChoice()), (std::vector<wxString>{"2.x", "B-2"}));
  EXPECT_EQ(p->GetVersionChoice()->GetStringSelection(), "B-2");
}

TEST_F(DadesPanelTest, AFamilyWithoutModelFilesKeepsWhatWasShown) {
  CData data;
  DadesPanel* p = Make(&data);
  // The second round starts from what the first left, so the lists of "R4 DUAL" must survive both
  // picks.
  for (int family : {2, 3}) {  // R5 DUAL: no folder; RISER: no model file
    Choose(p->GetFamilyChoice(), family);
    EXPECT_EQ(Items(p->GetModelChoice()), (std::vector<wxString>{"A", "B"})) << family;
    EXPECT_EQ(Items(p->GetVersionChoice()), (std::vector<wxString>{"230", "240"})) << family;
    EXPECT_EQ(model_, "A");
  }
  // A models folder that is missing altogether gives empty lists, and OK empty texts.
  DadesPanel::SetModelsFolder(wxString::FromUTF8(dir_.file("nothing-here")));
  // The first panel left "A" here, which would make the next one open as an existing installation.
  model_ = "";
  DadesPanel* empty = new DadesPanel(frame_, wxID_ANY, wxDefaultPosition, wxDefaultSize, &model_, &version_, nullptr,
                                     &data);
  EXPECT_EQ(empty->GetModelChoice()->GetCount(), 0u);
  EXPECT_TRUE(empty->ApplyValues());
  EXPECT_EQ(model_, "");
  EXPECT_EQ(version_, "");
}

TEST_F(DadesPanelTest, EveryFieldRoundTripsAndUnknownCodesAreKept) {
  CData data;
  data.setname("Planta 2");
  data.settype("XYZ");  // no item stands for it
  // Each hex escape ends at the first character that is not a hex digit, here the blank and the
  // "o", so both stand for one byte.
  data.setcusname("Caf\xe9 Ni\xf1o");  // Latin-1 bytes
  data.setaddress("Carrer Major 1");
  data.setphone("+34 600 000 000");
  data.setemail("site@example.com");
  data.setrule("EN50136-2");
  data.setphonePstn("933000000");
  data.setphoneCsd("600111222");
  data.sethost("10.0.0.7");
  data.setport(5021);
  data.setSimSolution("M2M plan");
  data.setextPower("230 Vac");
  data.setconType(7);  // a code the list cannot show
  data.settBatt(9);
  // Copied before the panel exists, because ApplyValues writes into data itself and would leave
  // nothing to compare with.
  const CData before = data;

  DadesPanel* p = Make(&data);
  EXPECT_EQ(p->GetInstalName()->GetValue(), "Planta 2");
  EXPECT_EQ(p->GetCustomerName()->GetValue(), wxString::FromUTF8("Café Niño"));
  EXPECT_EQ(p->GetPort()->GetValue(), "5021");
  EXPECT_EQ(p->GetHost()->GetValue(), "10.0.0.7");
  EXPECT_EQ(p->GetExtPower()->GetValue(), "230 Vac");
  EXPECT_EQ(p->GetConnectionChoice()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(p->GetBatteryChoice()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(p->GetTypeChoice()->GetSelection(), wxNOT_FOUND);

  // With no item selected, ApplyValues must leave the stored code alone; writing the selection
  // would turn 7 into -1.
  ASSERT_TRUE(p->ApplyValues());
  EXPECT_EQ(data.getname(), before.getname());
  EXPECT_EQ(data.gettype(), "XYZ");
  EXPECT_EQ(data.getcusname(), before.getcusname());
  EXPECT_EQ(data.getaddress(), before.getaddress());
  EXPECT_EQ(data.getphone(), before.getphone());
  EXPECT_EQ(data.getemail(), before.getemail());
  EXPECT_EQ(data.getrule(), before.getrule());
  EXPECT_EQ(data.getphonePstn(), before.getphonePstn());
  EXPECT_EQ(data.getphoneCsd(), before.getphoneCsd());
  EXPECT_EQ(data.gethost(), before.gethost());
  EXPECT_EQ(data.getport(), 5021);
  EXPECT_EQ(data.getSimSolution(), before.getSimSolution());
  EXPECT_EQ(data.getextPower(), before.getextPower());
  EXPECT_EQ(data.getconType(), 7);
  EXPECT_EQ(data.gettBatt(), 9);

  // Once the user picks items they are stored.
  Choose(p->GetConnectionChoice(), 3);
  Choose(p->GetBatteryChoice(), 2);
  Choose(p->GetTypeChoice(), 3);
  ASSERT_TRUE(p->ApplyValues());
  // The connection code is not the item's position: item 3, "TCP-IP", is stored as 2. For the
  // battery, item 2 is stored as 2.
  EXPECT_EQ(data.getconType(), 2);
  EXPECT_EQ(data.gettBatt(), 2);
  EXPECT_EQ(data.gettype(), "AGR");
}

TEST_F(DadesPanelTest, ConnectionItemsStoreTheTransportsCodes) {
  // In list order. From the third item on, position and code differ: "CSD" is item 2 with code 4,
  // "CLOUD" item 4 with code 3.
  struct Case {
    const char* item;
    int code;
  } cases[] = {{"USB", 0}, {"RS485", 1}, {"CSD", 4}, {"TCP-IP", 2}, {"CLOUD", 3}};
  CData data;
  DadesPanel* p = Make(&data);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(p->GetConnectionChoice()->GetString(i), cases[i].item);
    Choose(p->GetConnectionChoice(), i);
    ASSERT_TRUE(p->ApplyValues());
    EXPECT_EQ(data.getconType(), cases[i].code) << cases[i].item;
    // And a stored code shows its item.
    p->GetConnectionChoice()->SetSelection(wxNOT_FOUND);
    // The selection was cleared just before, so the item can come back only from the stored code.
    ASSERT_TRUE(p->UpdateValues());
    EXPECT_EQ(p->GetConnectionChoice()->GetStringSelection(), cases[i].item) << cases[i].code;
  }
}

TEST_F(DadesPanelTest, ListItemsAndEmptyTextsAreStoredAsAFreshInstallationExpects) {
  CData data;  // fresh: one blank in the name, empty rule, "RES"
  DadesPanel* p = Make(&data);
  EXPECT_EQ(p->GetInstalName()->GetValue(), " ");
  EXPECT_EQ(p->GetRule()->GetValue(), "") << "the data's rule, not the field's initial text";
  EXPECT_EQ(p->GetTypeChoice()->GetStringSelection(), "RES");

  data.settype("GPS");
  ASSERT_TRUE(p->UpdateValues());
  // Two items store "GPS", so the text alone cannot tell which was picked, and the lower position
  // is shown.
  EXPECT_EQ(p->GetTypeChoice()->GetSelection(), 4) << "the first of the two GPS items";

  // The lambdas capture nothing and so convert to plain function pointers, which lets one table
  // read different fields.
  struct Case {
    wxTextCtrl* field;
    const char* typed;
    std::string (*stored)(CData&);
    const char* expected;
  } cases[] = {
      {p->GetInstalName(), "", [](CData& d) { return d.getname(); }, "-"},
      {p->GetInstalName(), " ", [](CData& d) { return d.getname(); }, " "},
      {p->GetRule(), "", [](CData& d) { return d.getrule(); }, "-"},
      {p->GetEmail(), "", [](CData& d) { return d.getemail(); }, "-"},
      {p->GetPstnPhone(), "", [](CData& d) { return d.getphonePstn(); }, ""},
      {p->GetHost(), "", [](CData& d) { return d.gethost(); }, ""},
      {p->GetExtPower(), "", [](CData& d) { return d.getextPower(); }, ""},
      // A character the file cannot hold is kept as its character reference, never dropped.
      {p->GetCustomerName(), "5 \xe2\x82\xac", [](CData& d) { return d.getcusname(); }, "5 &#8364;"},
  };
  // All cases share one panel and one data object, so earlier values stay. An empty name, rule or
  // email becomes "-", while a blank is kept, and the PSTN phone, host and external power stay
  // empty. The euro sign, U+20AC, is 8364 in decimal.
  for (const Case& c : cases) {
    Type(c.field, wxString::FromUTF8(c.typed));
    ASSERT_TRUE(p->ApplyValues());
    EXPECT_EQ(c.stored(data), c.expected) << "typed '" << c.typed << "'";
  }
  Type(p->GetPort(), "");
  ASSERT_TRUE(p->ApplyValues());
  // An empty port field is stored as the number 0.
  EXPECT_EQ(data.getport(), 0);
  Choose(p->GetBatteryChoice(), 2);  // "LiPo 7.4V"
  ASSERT_TRUE(p->ApplyValues());
  EXPECT_EQ(data.gettBatt(), 2);

  // Without data nothing is shown or applied.
  p->UnSetDades();
  Type(p->GetInstalName(), "ignored");
  EXPECT_FALSE(p->ApplyValues());
  EXPECT_FALSE(p->UpdateValues());
  // The blank is from the second case of the table, the last name applied while the panel still
  // had its data.
  EXPECT_EQ(data.getname(), " ");
}

TEST_F(DadesPanelTest, AnExistingInstallationShowsItsModelReadOnly) {
  CData data;
  model_ = "Alder4";
  version_ = "230";
  DadesPanel* p = Make(&data);
  EXPECT_FALSE(p->GetFamilyChoice()->IsEnabled());
  EXPECT_EQ(p->GetFamilyChoice()->GetStringSelection(), "R4 DUAL");
  EXPECT_FALSE(p->GetModelChoice()->IsEnabled());
  EXPECT_FALSE(p->GetVersionChoice()->IsEnabled());
  // No file in the temporary tree is named after "Alder4", so this item comes from model_ and not
  // from the folder.
  EXPECT_EQ(Items(p->GetModelChoice()), (std::vector<wxString>{"Alder4"}));
  EXPECT_EQ(p->GetVersionChoice()->GetStringSelection(), "230");
  // Both are emptied so that the values checked next can only have been written by ApplyValues.
  model_ = version_ = "";
  ASSERT_TRUE(p->ApplyValues());
  EXPECT_EQ(model_, "Alder4");
  EXPECT_EQ(version_, "230");
}

TEST_F(DadesPanelTest, WorkPanelHostsThePanelAndFansOutToIt) {
  // The frame is the host's parent and deletes it in TearDown.
  auto* host = new CWorkPanel(frame_, nullptr, wxID_ANY, wxDefaultPosition, wxSize(880, 560));
  frame_->Layout();
  CData data;
  data.setname("Depot");
  model_ = "Alder4";
  version_ = "230";
  host->SetTitle("Installation data");
  ASSERT_TRUE(host->GenPanelDades(&data, &model_, &version_));
  host->FlushLayout();
  // The cast gives null if the host holds another kind of panel under this key, and the assertion
  // then ends the test before the pointer is used.
  auto* panel = dynamic_cast<DadesPanel*>(host->GetPanel(CWorkPanel::K_DADES));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(host->GetData(), &data);
  EXPECT_EQ(panel->GetInstalName()->GetValue(), "Depot");

  Type(panel->GetInstalName(), "Depot North");
  host->ApplyValues();
  EXPECT_EQ(data.getname(), "Depot North");
  // Changed behind the panel's back, so the field can show it only if the host passes UpdateValues
  // on.
  data.setname("From elsewhere");
  host->UpdateValues();
  EXPECT_EQ(panel->GetInstalName()->GetValue(), "From elsewhere");

  // Gives the window time to paint before its picture is taken.
  guitest::Pump(100);
  EXPECT_FALSE(guitest::SaveScreenshot(frame_, "dades-panel").empty());
  host->Clear();
  EXPECT_EQ(host->GetData(), nullptr);
}

}  // namespace
