// The installation tree's shape by privilege level, upl, zone filter and status sections, and
// the panel chosen for each kind of item. Expected outlines are written by hand from the rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/files/MemoryTree.h"
#include "session/InstallTree.h"
#include "session/TreeCtrl.h"
#include "model/Model.h"
#include "session/FakeWorkPanel.h"

namespace {

// Groups: G1 (upl 1), ZONES (upl 0) with ZNA8, ZNA08, ZNA9 (and ZNA9's own subgroup), ADM
// (upl 3), ENG (upl 5) with ENGSUB (upl 0), and ZNA20 straight under the model. Flash groups FL1
// (upl 1) and FL4 (upl 4). A status group ZNA30 straight under the status item.
std::string ModelDoc(bool withStatus, bool beacons, bool events) {
  // The rows in TreeCase rest on what is left out here as much as on what is set: the zone
  // subgroups and most keys carry no upl, which counts as 0, so the lowest level tried still sees
  // them. K5 repeats the address pattern of its neighbours and differs only in its upl of 5.
  std::string d =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<modeldef>\n"
      "<model id=\"Tst\" versio=\"230\"><descr>Test model</descr><zones>16</zones></model>\n"
      "<grup id=\"G1\"><descr>General</descr><upl>1</upl>\n"
      " <pKey id=\"K1\"><type>uint8</type><address>0010</address><val>1</val><descr>K1</descr></pKey>\n"
      " <pKey id=\"sensorunits3\"><type>uint8</type><address>0011</address><val>1</val><descr>U3</descr></pKey>\n"
      " <pKey id=\"sensormaxmin5\"><type>uint8</type><address>0012</address><val>1</val><descr>M5</descr></pKey>\n"
      " <pKey id=\"sensorscale4\"><type>uint8</type><address>0013</address><val>1</val><descr>S4</descr></pKey>\n"
      " <pKey id=\"K5\"><type>uint8</type><address>0014</address><val>1</val><upl>5</upl><descr>K5</descr></pKey>\n"
      "</grup>\n"
      "<grup id=\"ZONES\"><descr>Zones</descr><upl>0</upl>\n"
      " <subgrup id=\"ZNA8\"><descr>Zone 8</descr></subgrup>\n"
      " <subgrup id=\"ZNA08\"><descr>Zone 08</descr></subgrup>\n"
      " <subgrup id=\"ZNA9\"><descr>Zone 9</descr>\n"
      "  <intgrup id=\"Z9RF\"><descr>Zone 9 radio</descr></intgrup>\n"
      " </subgrup>\n"
      "</grup>\n"
      "<grup id=\"ADM\"><descr>Admin</descr><upl>3</upl></grup>\n"
      "<grup id=\"ENG\"><descr>Engineer</descr><upl>5</upl>\n"
      " <subgrup id=\"ENGSUB\"><descr>Engineer sub</descr><upl>0</upl></subgrup>\n"
      "</grup>\n"
      "<grup id=\"ZNA20\"><descr>Zone 20 top</descr><upl>0</upl></grup>\n"
      "<grup-flash id=\"FL1\"><descr>Flash one</descr><upl>1</upl></grup-flash>\n"
      "<grup-flash id=\"FL4\"><descr>Flash four</descr><upl>4</upl></grup-flash>\n";
  // Leaving this section out takes the MSG_DEF_EVENTS item out of the tree, which the
  // NoStatusNoEvents row relies on.
  if (events)
    d += "<events><address>1F000</address><maxevents>64</maxevents><bytesevent>16</bytesevent>"
         "<type>mskev</type></events>\n";
  if (withStatus) {
    d += "<estat><steep>2000</steep><stlen>64</stlen>";
    // The marker lives inside the status section, so the beacons flag has no effect when
    // withStatus is false.
    if (!beacons) d += "<nobeacons>1</nobeacons>";
    // ZNA30 has a number above each zone count used in the rows, yet it is shown wherever the
    // status item is: the zone filter does not reach groups straight under that item.
    d += "<grup id=\"ZNA30\"><descr>Status zone 30</descr><upl>0</upl></grup></estat>\n";
  }
  d += "</modeldef>\n";
  return d;
}

// One row of the shape test: the rules given to the builder, the sections written into the model
// document, and the outline that must come out of them.
struct TreeCase {
  const char* name;
  int level;
  // The highest zone number still shown: with 8, ZNA8 and ZNA08 stay and ZNA9 goes, taking its
  // radio subgroup with it.
  int zones;
  // AGR adds the Agro item under the status item, so without a status section it changes nothing.
  const char* type;
  bool status, beacons, events;
  // Lines in the form MemoryTree::Outline writes, two blanks per level. Zone 8 sits at depth 3
  // (root, model, Zones, zone) and so starts with six blanks.
  std::vector<std::string> outline;
};

// Must stay above kCases: both are initialized at run time in the order they are written, and With
// reads this vector while kCases is being built.
const std::vector<std::string> kHead = {"Site", "  MSG_DEF_DATA", "  Test model"};

// Puts the three common lines in front of a row's own lines, so a row lists only what hangs below
// the model item.
std::vector<std::string> With(std::vector<std::string> body) {
  std::vector<std::string> out = kHead;
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A group appears once the level reaches its upl: Admin (3) is absent at level 1 and present at 3,
// Flash four (4) comes at 4. Raw mem and Verify also come in at level 4. Level 10 is not simply
// more than 5: it loses the status, event log, modem and COM items but keeps Verify. Zone 20 top
// stands in each row although 20 exceeds the zone count, because the filter acts on the subgroups
// and not on a group straight under the model.
const TreeCase kCases[] = {
    {"Level1", 1, 8, "RES", true, true, true,
     With({"    General", "    Zones", "      Zone 8", "      Zone 08", "    Zone 20 top", "    Flash one",
           "    MSG_DEF_STATE", "      MSG_DEF_GENERAL", "      BLE Devices", "      Status zone 30",
           "    MSG_DEF_EVENTS", "    VModem", "    VComPort"})},
    {"Level3", 3, 8, "RES", true, true, true,
     With({"    General", "    Zones", "      Zone 8", "      Zone 08", "    Admin", "    Zone 20 top", "    Flash one",
           "    MSG_DEF_STATE", "      MSG_DEF_GENERAL", "      BLE Devices", "      Status zone 30",
           "    MSG_DEF_EVENTS", "    VModem", "    VComPort"})},
    // upl 5 hides the engineer group together with its upl 0 subgroup.
    {"Level4", 4, 8, "RES", true, true, true,
     With({"    General", "    Zones", "      Zone 8", "      Zone 08", "    Admin", "    Zone 20 top", "    Flash one",
           "    Flash four", "    MSG_DEF_STATE", "      MSG_DEF_GENERAL", "      BLE Devices", "      Raw mem",
           "      Status zone 30", "    MSG_DEF_EVENTS", "    VModem", "    VComPort", "    Verify"})},
    {"Level5", 5, 8, "RES", true, true, true,
     With({"    General", "    Zones", "      Zone 8", "      Zone 08", "    Admin", "    Engineer", "      Engineer sub",
           "    Zone 20 top", "    Flash one", "    Flash four", "    MSG_DEF_STATE", "      MSG_DEF_GENERAL",
           "      BLE Devices", "      Raw mem", "      Status zone 30", "    MSG_DEF_EVENTS", "    VModem",
           "    VComPort", "    Verify"})},
    {"Level10", 10, 8, "RES", true, true, true,
     With({"    General", "    Zones", "      Zone 8", "      Zone 08", "    Admin", "    Engineer", "      Engineer sub",
           "    Zone 20 top", "    Flash one", "    Flash four", "    Verify"})},
    // Zone 9 shows its subtree once the count reaches 9; at 7, ZNA8 and ZNA08 go too.
    {"ZoneCount9", 1, 9, "RES", true, true, true,
     With({"    General", "    Zones", "      Zone 8", "      Zone 08", "      Zone 9", "        Zone 9 radio",
           "    Zone 20 top", "    Flash one", "    MSG_DEF_STATE", "      MSG_DEF_GENERAL", "      BLE Devices",
           "      Status zone 30", "    MSG_DEF_EVENTS", "    VModem", "    VComPort"})},
    {"ZoneCount7", 1, 7, "RES", true, true, true,
     With({"    General", "    Zones", "    Zone 20 top", "    Flash one", "    MSG_DEF_STATE",
           "      MSG_DEF_GENERAL", "      BLE Devices", "      Status zone 30", "    MSG_DEF_EVENTS", "    VModem",
           "    VComPort"})},
    {"AgroNoBeaconsLevel4", 4, 8, "AGR", true, false, true,
     With({"    General", "    Zones", "      Zone 8", "      Zone 08", "    Admin", "    Zone 20 top", "    Flash one",
           "    Flash four", "    MSG_DEF_STATE", "      MSG_DEF_GENERAL", "      Raw mem", "      Agro",
           "      Status zone 30", "    MSG_DEF_EVENTS", "    VModem", "    VComPort", "    Verify"})},
    // No status section: no status item, no sections, no status groups; no ring: no event log.
    {"NoStatusNoEvents", 1, 8, "AGR", false, true, false,
     With({"    General", "    Zones", "      Zone 8", "      Zone 08", "    Zone 20 top", "    Flash one",
           "    VModem", "    VComPort"})},
};

class TreeShape : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeShape, OutlineFollowsLevelZonesAndSections) {
  const TreeCase& c = GetParam();
  CModel model;
  // Stops the test here if the document does not compile, since an outline of a half-read model
  // would only give a misleading difference.
  ASSERT_TRUE(model.CompileDocument(ModelDoc(c.status, c.beacons, c.events)));
  MemoryTree tree;
  CTreeCtrl reg;
  // The registry gets the view before the fill, because it climbs item parents through it.
  reg.SetTreeCtrl(&tree);
  TreeRules rules;
  rules.privLevel = c.level;
  rules.zoneCount = c.zones;
  rules.instalType = c.type;
  CInstallTree builder(&tree, &reg, nullptr, rules);
  CData* data = reinterpret_cast<CData*>(&model);  // an opaque object: the tree only registers it
  builder.Fill("Site", data, &model);

  // One comparison covers labels, order and depth: the indentation is counted from the parent
  // links, so an item hung at the wrong level shows up as a changed line.
  EXPECT_EQ(tree.Outline(), c.outline);
  // Every item is registered, the root as root, and the root is expanded.
  EXPECT_EQ(reg.Count(), static_cast<int>(tree.nodes.size() - 1));
  // Index 0 is the unused slot in MemoryTree, so the first item added, the root, has id 1. The
  // same slot explains the minus one in the count above.
  EXPECT_EQ(reg.GetRoot(), MemoryTree::Id(1));
  EXPECT_EQ(tree.expanded, std::vector<size_t>{1});
  EXPECT_EQ(reg.GetData(tree.Find("MSG_DEF_DATA")), data);
  EXPECT_EQ(reg.GetModel(tree.Find("Test model")), &model);
}

// The row's name becomes the end of the test's name, so names must be unique and made of letters
// and digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, TreeShape, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

// A built tree over the test model, for the icon, log and panel tests.
class TreeFixture : public ::testing::Test {
 protected:
  // A failed assertion here leaves only this helper, not the calling test, which then goes on with
  // an empty tree and fails at its own checks. The builder is local; what it made stays in the
  // fixture's tree, registry and log.
  void Build(int level, int zones, const char* type = "RES") {
    ASSERT_TRUE(model.CompileDocument(ModelDoc(true, true, true)));
    reg.SetTreeCtrl(&tree);
    TreeRules rules;
    rules.privLevel = level;
    rules.zoneCount = zones;
    rules.instalType = type;
    CInstallTree builder(&tree, &reg, nullptr, rules);
    builder.Fill("Site", data, &model);
    log = builder.TakeLog();
  }
  // The context points into the fixture, so what ChoosePanel writes is read back from modelText,
  // versionText and statusShown. Level and zone count are passed again because the key rows are
  // filtered when an item is chosen, not when the tree is filled. instalData is left for the test
  // that needs it.
  PanelChoice Ctx(int level, int zones) {
    PanelChoice ctx;
    ctx.panel = &panel;
    ctx.registry = &reg;
    ctx.view = &tree;
    ctx.controlPanel = &model;
    ctx.privLevel = level;
    ctx.zoneCount = zones;
    ctx.modelText = &modelText;
    ctx.versionText = &versionText;
    ctx.statusPanelShown = &statusShown;
    // The argument is ignored because the data pointer is opaque here and must not be read
    // through. The lambda holds this, so a context must not outlive its fixture.
    ctx.dataName = [this](CData*) { return wxString(editedName); };
    return ctx;
  }

  CModel model;
  MemoryTree tree;
  CTreeCtrl reg;
  FakeWorkPanel panel;
  CData* data = reinterpret_cast<CData*>(&tree);  // opaque: only registered and handed on
  std::vector<std::string> log;
  wxString modelText, versionText;
  bool statusShown = false;
  std::string editedName = "Edited site";
};

TEST_F(TreeFixture, IconsByItemKind) {
  // Level 4 is the lowest that has Flash four, Raw mem and Verify in the tree, all of which are
  // looked up below.
  Build(4, 8);
  auto icons = [&](const char* label) {
    const auto& n = tree.nodes[MemoryTree::Index(tree.Find(label))];
    return std::make_pair(n.image, n.selImage);
  };
  // home 2, data 4, chip 3, folder 0/1, status 6, events 5, verify 7, modem 8, COM 9.
  EXPECT_EQ(icons("Site"), std::make_pair(2, -1));
  EXPECT_EQ(icons("MSG_DEF_DATA"), std::make_pair(4, -1));
  EXPECT_EQ(icons("Test model"), std::make_pair(3, -1));
  // Only folder items have a second image for the selected state; the other kinds carry -1 there.
  EXPECT_EQ(icons("General"), std::make_pair(0, 1));
  EXPECT_EQ(icons("Flash four"), std::make_pair(0, 1));
  EXPECT_EQ(icons("MSG_DEF_STATE"), std::make_pair(6, -1));
  EXPECT_EQ(icons("Raw mem"), std::make_pair(0, 1));
  EXPECT_EQ(icons("MSG_DEF_EVENTS"), std::make_pair(5, -1));
  EXPECT_EQ(icons("Verify"), std::make_pair(7, -1));
  EXPECT_EQ(icons("VModem"), std::make_pair(8, -1));
  EXPECT_EQ(icons("VComPort"), std::make_pair(9, -1));
}

TEST_F(TreeFixture, LogLinesOfOneFillComeTogetherInOrder) {
  // Hidden groups must leave no line: at level 4 with 8 zones, neither Engineer nor Zone 9 is in
  // the list. The fixed items, such as the event log and Verify, are not logged either, and a
  // status group uses the same prefix as an ordinary one.
  Build(4, 8);
  const std::vector<std::string> expected = {"grup: General", "grup: Zones",         "grup: Zone 8",
                                             "grup: Zone 08", "grup: Admin",         "grup: Zone 20 top",
                                             "flashGr: Flash one", "flashGr: Flash four", "grup: Status zone 30"};
  EXPECT_EQ(log, expected);
}

TEST_F(TreeFixture, RefillReplacesTheWholeTree) {
  Build(4, 8);
  // The level 4 fill makes 20 items, so this is 21 with the unused slot.
  const size_t first = tree.nodes.size();
  TreeRules rules;
  rules.privLevel = 1;
  // zoneCount and instalType keep their defaults, so the test asks only for fewer nodes than
  // before. Level 1 drops Admin, Flash four, Raw mem and Verify; items appended to the old tree
  // would raise the count instead.
  CInstallTree again(&tree, &reg, nullptr, rules);
  again.Fill("Other", data, &model);
  EXPECT_LT(tree.nodes.size(), first);
  EXPECT_EQ(tree.nodes[1].label, "Other");
  // The registry must forget the old items as well, or its count would exceed the tree's.
  EXPECT_EQ(reg.Count(), static_cast<int>(tree.nodes.size() - 1));
}

TEST_F(TreeFixture, GroupRowsFollowUplAndSensorFilter) {
  Build(1, 4);
  // The same level and zone count as in Build, so tree and rows follow one set of rules.
  ChoosePanel(Ctx(1, 4), tree.Find("General"));
  // K1 (upl 0), sensorunits3 (3 <= 4), sensorscale4 (4 <= 4); sensormaxmin5 and K5 (upl 5) not.
  const std::vector<std::string> expected = {"ApplyValues", "GetData", "Clear", "SetTitle General",
                                             "GenPanelpKey flags=0 level=1", "GenPanelpKey flags=0 level=1",
                                             "GenPanelpKey flags=0 level=1"};
  // The recorded row calls do not name their key, so this checks how many rows pass the filters;
  // the test below checks which sensor names are hidden.
  EXPECT_EQ(panel.calls, expected);
}

// A sensor key is hidden when its number is greater than the zone count, so one equal to the count
// stays: 4 is shown with 4 zones, 5 is not.
TEST_F(TreeFixture, SensorFilterReadsTheNumberAfterThePrefix) {
  EXPECT_FALSE(CInstallTree::SensorHidden("sensorunits3", 4));
  EXPECT_TRUE(CInstallTree::SensorHidden("sensorunits5", 4));
  EXPECT_TRUE(CInstallTree::SensorHidden("sensormaxmin5", 4));
  EXPECT_FALSE(CInstallTree::SensorHidden("sensormaxmin4", 4));
  EXPECT_FALSE(CInstallTree::SensorHidden("sensorscale4", 4));
  EXPECT_FALSE(CInstallTree::SensorHidden("sensorunits", 4));  // no number reads 0
  // Without one of the sensor prefixes the number does not matter, even though 12 is above 4.
  EXPECT_FALSE(CInstallTree::SensorHidden("other12", 4));
  // The leading zero is harmless: 08 reads as 8, and 8 is not above 8.
  EXPECT_FALSE(CInstallTree::ZoneHidden("ZNA08", 8));
  EXPECT_TRUE(CInstallTree::ZoneHidden("ZNA9", 8));
  // The number is read from the fourth character on, wherever "ZNA" stands: "A9" reads 0.
  EXPECT_FALSE(CInstallTree::ZoneHidden("xZNA9", 0));
  // Reading stops at the first character that is no digit, so this is zone 9.
  EXPECT_TRUE(CInstallTree::ZoneHidden("ZNA9x", 8));
  // No digits read as 0, which is not above a count of 0, so such a name is shown even with no
  // zones.
  EXPECT_FALSE(CInstallTree::ZoneHidden("ZNAx", 0));
}

struct PanelCase {
  const char* label;
  std::vector<std::string> after;  // calls after ApplyValues, GetData, Clear
  bool statusShown;
};

TEST_F(TreeFixture, PanelChosenByItemKind) {
  // Level 5 so that Raw mem and Verify exist; the default RES type makes no Agro item, whose panel
  // has its own test below.
  Build(5, 8);
  model.SetModel("Tst");
  // The title is not always the item's label: the model item shows the model's name, and Raw mem
  // shows MEM. Admin has no keys, so it gets a title and no rows.
  const std::vector<PanelCase> cases = {
      {"MSG_DEF_DATA", {"SetTitle MSG_DEF_DATA", "GenPanelDades model=Tst version=230"}, false},
      {"Test model", {"SetTitle Tst"}, false},
      {"MSG_DEF_STATE", {"SetTitle MSG_DEF_STATE", "GenPanelStatus version=230 model=Tst"}, true},
      {"MSG_DEF_GENERAL", {"SetTitle MSG_DEF_CompileL", "GenPanelStatus version=230 model=Tst"}, true},
      {"BLE Devices", {"SetTitle BEACONS", "GenPanelBeacons"}, false},
      {"Raw mem", {"SetTitle MEM", "GenPanelMem"}, false},
      {"MSG_DEF_EVENTS", {"SetTitle MSG_DEF_EVENTS", "GenPanelEvents version=230 model=Tst"}, false},
      {"Verify", {"SetTitle VERIFY", "GenPanelVerify"}, false},
      {"VModem", {"SetTitle Virtual Modem", "GenPanelVModem"}, false},
      {"VComPort", {"SetTitle Virtual Comport", "GenPanelVCOM"}, false},
      {"Flash four", {"SetTitle Flash four", "GenPanelFlashFileGr"}, false},
      {"Admin", {"SetTitle Admin"}, false},
      {"Site", {"Clear"}, false},
  };
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(c.label);
    panel.calls.clear();
    // Starts from the opposite of the expected value, so the check passes only if ChoosePanel
    // writes the flag, both when it sets it and when it clears it.
    statusShown = !c.statusShown;
    EXPECT_EQ(ChoosePanel(Ctx(5, 8), tree.Find(c.label)), &model);
    std::vector<std::string> expected = {"ApplyValues", "GetData", "Clear"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(panel.calls, expected);
    EXPECT_EQ(statusShown, c.statusShown);
  }
  // The data panel got the controller's two texts, filled with the model's name and version.
  EXPECT_EQ(modelText, "Tst");
  EXPECT_EQ(versionText, "230");
}

TEST_F(TreeFixture, EditedNameShowsOnTheRootAndTheAgroPanelGetsTheInstallationsData) {
  Build(4, 8, "AGR");
  ChoosePanel(Ctx(4, 8), tree.Find("MSG_DEF_DATA"));
  // dataName would already give the edited name, but it is used only when a data panel is being
  // left.
  EXPECT_EQ(tree.nodes[1].label, "Site");  // nothing was edited yet: no data panel was shown
  ASSERT_EQ(panel.data, data);

  // Leaving the data panel: the root takes the edited name, the agro panel the installation's data.
  struct AgroSpy : FakeWorkPanel {
    // An address that is neither null nor the expected data, so the check fails both when the
    // panel is not generated and when it is handed null. It is only compared, never read through.
    CData* agroData = reinterpret_cast<CData*>(1);
    bool GenPanelAgro(CData* d, Cpelmora*, std::string, std::string, CGroup*) override {
      agroData = d;
      return true;
    }
  } spy;
  spy.data = data;  // the data panel is showing
  PanelChoice ctx = Ctx(4, 8);
  ctx.panel = &spy;
  // This is where the agro panel's data comes from, whichever panel was showing before.
  ctx.instalData = data;
  ChoosePanel(ctx, tree.Find("Agro"));
  EXPECT_EQ(tree.nodes[1].label, "Edited site");
  EXPECT_EQ(spy.agroData, data);

  // From any other panel (here the agro panel itself, which shows no data) it gets the same.
  spy.agroData = nullptr;
  ChoosePanel(ctx, tree.Find("Agro"));
  EXPECT_EQ(spy.agroData, data);
  ChoosePanel(ctx, tree.Find("General"));
  ChoosePanel(ctx, tree.Find("Agro"));
  EXPECT_EQ(spy.agroData, data);
}

TEST_F(TreeFixture, UnknownItemLeavesThePanelEmpty) {
  Build(1, 8);
  // Id 999 lies far beyond the items of this tree, so it matches no kind of item. The usual three
  // calls still come first; the second Clear stands in place of a title and a panel.
  ChoosePanel(Ctx(1, 8), MemoryTree::Id(999));
  const std::vector<std::string> expected = {"ApplyValues", "GetData", "Clear", "Clear"};
  EXPECT_EQ(panel.calls, expected);
}

}  // namespace
