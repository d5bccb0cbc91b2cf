// The model loader against real model files: the demo model shipped in data/models, and small
// files written into a temporary data folder for each order rule and each refusal.
#include "model/Model.h"

#include "core/Language.h"
#include "platform/ExeDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/log.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Loads model files with CModel::Compile and checks the tree of groups and keys, the flash files,
// the status and event settings and the warnings. ModelFiles makes a temporary data folder, and
// Put writes a file into one of its family folders; the ModelLoad tests mostly hand Load the body
// of a document, while the ModelCompile tests set data folder, model and version themselves.
// Compile finds the file by model name and version, so these are set before it. Misplaced elements
// load with a warning, whereas bad names, malformed text and files that are too long make Compile
// return false.
const char* const kHead = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// A data folder with the four family folders under models/.
class ModelFiles {
 public:
  // mkdir makes one level at a time, so models must exist before the family folders. The folder
  // names in the table begin and end with a slash, which is why path, folder and file name are
  // joined without one.
  ModelFiles() {
    ::mkdir((dir_.path() + "/models").c_str(), 0700);
    for (const auto& f : CModel::ModelFolders) ::mkdir((dir_.path() + f.folder).c_str(), 0700);
  }
  void Put(int family, const std::string& file, const std::string& body) {
    ASSERT_TRUE(TempDir::Write(dir_.path() + CModel::ModelFolders[family].folder + file, kHead + body));
  }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

class ModelLoad : public ::testing::Test {
 protected:
  // Writes the document as Test-100.xml in the first family folder and loads it.
  bool Load(const std::string& body) {
    files_.Put(0, "Test-100.xml", "<m>" + body + "</m>");
    model_.SetDataDir(files_.path());
    model_.SetModel("Test");
    model_.SetVersion("100");
    return model_.Compile();
  }
  CProfileKey* Key(const char* id) { return model_.GetpKeyById(id); }
  CGroup* Group(const char* id) { return model_.GetGroupById(id); }

  ModelFiles files_;
  CModel model_;
};

TEST(DemoModel, LoadsCleanlyWithTranslatedTexts) {
  CLanguage lang;
  // The language file lies beside the test program, and no data folder is set, so the model comes
  // from the place CModel uses by default.
  ASSERT_TRUE(lang.Load(wxString::FromUTF8(platform::ExecutableDir() + "/lang.xml")));
  CModel m(&lang);
  m.SetModel("Alder4");
  m.SetVersion("230");
  ASSERT_TRUE(m.Compile());
  EXPECT_TRUE(m.GetWarnings().empty()) << m.GetWarnings().front();
  EXPECT_EQ(m.GetModel(), "Alder4");
  EXPECT_EQ(m.GetVersio(), "230");
  EXPECT_EQ(m.GetDescr(), "Alder4 communicator");
  for (const char* id : {"SN", "400", "426", "6BC", "6FA", "HOUR", "CDD", "AppID"}) {
    CProfileKey* k = m.GetpKeyById(id);
    ASSERT_NE(k, nullptr) << id;
    EXPECT_TRUE(k->IsTyped()) << id;
    // A description still beginning with MDL_ is a text key that was not translated.
    EXPECT_NE(k->GetDescr().substr(0, 4), "MDL_") << id << " description not translated";
  }
  EXPECT_EQ(m.GetpKeyById("6FA")->GetStringVal().size(), 16u);
  EXPECT_EQ(m.GetpKeyById("6BC")->GetStringVal(), "16");
  ASSERT_NE(m.GetGroupById("ZNA1"), nullptr);
  ASSERT_NE(m.GetGroupById("ZNA2"), nullptr);
  EXPECT_EQ(m.GetGroupById("ZNA1")->GetFather(), m.GetGroupById("ZONES"));
  EXPECT_EQ(m.GetGroupById("ZNA1RF")->GetFather(), m.GetGroupById("ZNA1"));
  EXPECT_TRUE(m.GetGroupById("OUTS")->FollowpKeys());
  EXPECT_EQ(m.GetGroupById("OUTS")->GetDistancia(), 4);
  EXPECT_TRUE(m.GetGroupById("POWER")->DontRx());
  EXPECT_TRUE(m.GetGroupById("FACTORY")->DontSend());
  EXPECT_GT(m.GetGroupById("FACTORY")->GetUpl(), 1);
  EXPECT_GT(m.GetpKeyById("6FA")->GetUpl(), 1);
  ASSERT_NE(m.GetFlashFileGrById("Update Firmware"), nullptr);
  EXPECT_EQ(m.GetFlashFileGrById("Update Firmware")->GetFile(0)->GetFileExt(), "bin");
  ASSERT_NE(m.GetFlashFileGrById("BLE Firmware"), nullptr);
  EXPECT_TRUE(m.HasStatus());
  EXPECT_EQ(m.GetStatusGroup()->GetChildGroup(0), m.GetGroupById("STATUS"));
  for (int b = 0; b < 5; ++b) EXPECT_FALSE(m.GetStatus()->GetStEeprom(b).empty()) << b;
  EXPECT_TRUE(m.GetEventList()->IsRingUsable());
  EXPECT_EQ(m.GetNumZones(), 16);
  EXPECT_EQ(m.GetpKeyById("Z1OPT")->GetBitDescr(0), wxString("1.-Chime"));
}

TEST_F(ModelLoad, RepeatedKeyIdReusesTheKey) {
  ASSERT_TRUE(Load(
      "<model id='T' versio='100'><descr>d</descr></model>"
      "<grup id='A'><descr>A</descr><pKey id='K'><type>uint8</type><val>1</val></pKey></grup>"
      "<grup id='B'><descr>B</descr><pKey id='K'><val>2</val></pKey><pKey id='K'><descr>twice</descr></pKey></grup>"));
  // A later element with a known id does not make a second key: its children go to the one that
  // exists, and the group gets one more reference to it.
  EXPECT_EQ(model_.GetNumpKeys(), 1);
  CProfileKey* k = Key("K");
  EXPECT_EQ(Group("A")->GetChildpKey(0), k);
  EXPECT_EQ(Group("B")->GetNumChildpKey(), 2) << "the same group names it twice";
  EXPECT_EQ(k->GetDefVal(), "2");
  EXPECT_EQ(k->GetDescr(), wxString("twice"));
}

TEST_F(ModelLoad, LeavesGoToTheNodeReadLast) {
  ASSERT_TRUE(Load(
      "<model id='T' versio='100'><descr>d</descr></model>"
      "<grup id='G'><upl>2</upl><pKey id='K'><type>uint8</type></pKey><descr>late</descr></grup>"
      "<grup id='H'><descr>H</descr><pKey id='EMPTY'/><pKey id='L'><type>int8</type></pKey></grup>"));
  EXPECT_EQ(Key("K")->GetDescr(), wxString("late")) << "a descr after the keys belongs to the last key";
  EXPECT_EQ(Group("G")->GetDescr(), "");
  // upl came before the key and so went to the group; the descr after the key did not.
  EXPECT_EQ(Group("G")->GetUpl(), 2);
  EXPECT_EQ(Key("EMPTY"), nullptr) << "a pKey without children is a leaf";
  EXPECT_EQ(Group("H")->GetNumChildpKey(), 1);
}

TEST_F(ModelLoad, GroupsArePlacedByNameAndStatusLastsToTheEnd) {
  ASSERT_TRUE(Load(
      "<model id='T' versio='100'><descr>d</descr></model>"
      "<grup id='G1'><descr>x</descr></grup>"
      "<grup id='G2'><descr>x</descr><subgrup id='S1'><descr>x</descr><intgrup id='I1'><descr>x</descr></intgrup></subgrup></grup>"
      "<subgrup id='S2'><descr>x</descr></subgrup>"  // under the root's last group, whatever the nesting
      "<estat><steep>10</steep></estat>"
      "<grup id='AFTER'><descr>x</descr></grup>"));
  EXPECT_EQ(Group("S1")->GetFather(), Group("G2"));
  EXPECT_EQ(Group("I1")->GetFather(), Group("S1"));
  EXPECT_EQ(Group("S2")->GetFather(), Group("G2"));
  // These are G1 and G2; AFTER comes behind estat and is placed in the status tree, which takes
  // the groups up to the end of the document.
  EXPECT_EQ(model_.GetFatherGroup()->GetNumChildGroup(), 2);
  EXPECT_EQ(Group("AFTER")->GetFather(), model_.GetStatusGroup());
  EXPECT_TRUE(model_.HasStatus());
}

TEST_F(ModelLoad, GroupAttributesAndStride) {
  struct Row {
    const char* attr;
    int stride;
  };
  // A missing, empty, zero or negative distancia gives 0; a positive one is taken.
  for (Row r : {Row{"", 0}, Row{"distancia=''", 0}, Row{"distancia='0'", 0}, Row{"distancia='-5'", 0},
                Row{"distancia='8'", 8}}) {
    CModel m;
    ModelFiles files;
    files.Put(0, "T-100.xml", std::string("<m><model id='T' versio='100'><descr>d</descr></model><grup id='G' ") +
                                  r.attr + " caract='seguits' type='bits'><descr>x</descr></grup></m>");
    m.SetDataDir(files.path());
    m.SetModel("T");
    m.SetVersion("100");
    ASSERT_TRUE(m.Compile());
    CGroup* g = m.GetGroupById("G");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetDistancia(), r.stride) << r.attr;
    EXPECT_TRUE(g->FollowpKeys());
    EXPECT_TRUE(g->IsBitGroup());
  }
}

TEST_F(ModelLoad, BitDescriptionsKeepTheirPositions) {
  ASSERT_TRUE(Load(
      "<model id='T' versio='100'><descr>d</descr></model>"
      "<grup id='G'><descr>x</descr><subgrup id='S'><descr>x</descr>"
      "<pKey id='K'><type>bitmask</type><bitdescr>a;;c;d;e;f;g;h;i</bitdescr></pKey>"
      "<pKey id='L'><type>bitmask</type></pKey></subgrup></grup>"
      "<grup id='G2'><descr>x</descr><subgrup id='S2'><bitdescr>p;q</bitdescr><descr>x</descr></subgrup></grup>"));
  CProfileKey* k = Key("K");
  EXPECT_EQ(k->GetBitDescr(0), wxString("1.-a"));
  // An empty piece still takes its position; dropping it would move c and the pieces after it one
  // bit down.
  EXPECT_EQ(k->GetBitDescr(1), wxString("2.-"));
  EXPECT_EQ(k->GetBitDescr(2), wxString("3.-c"));
  EXPECT_EQ(k->GetBitDescr(7), wxString("8.-h")) << "the ninth piece is refused";
  // A bitdescr under a subgrup goes to the key read last, not to the group.
  EXPECT_EQ(Key("L")->GetBitDescr(1), wxString("2.-q"));
  EXPECT_TRUE(Group("S2")->GetBitDescr(0).empty());
}

TEST_F(ModelLoad, ModelLeavesEventsAndStatus) {
  ASSERT_TRUE(Load(
      "<model id='Other' versio='9Z9'><descr>d</descr><zones>-1</zones><users>5</users><arees>3</arees>"
      "<outputs>6</outputs><sizeofMsk>2048</sizeofMsk></model>"
      "<events><address>1F000</address><maxevents>100</maxevents><bytesevent>16</bytesevent><type>plain</type></events>"
      "<estat><nobeacons/><zeep>2000</zeep><zlen>96</zlen></estat>"));
  // The file was found as Test-100, but its model element names itself, and its id and versio
  // replace the name and version that were set.
  EXPECT_EQ(model_.GetModel(), "Other");
  EXPECT_EQ(model_.GetVersio(), "9Z9");
  EXPECT_EQ(model_.GetNumZones(), 0) << "a negative zone count is not taken by the model";
  EXPECT_EQ(model_.GetStatus()->GetNumZones(), -1) << "but is passed to the status image";
  EXPECT_EQ(model_.GetNumUsers(), 5);
  EXPECT_EQ(model_.GetStatus()->GetNumAreas(), 3);
  EXPECT_EQ(model_.GetNumSortides(), 6);
  EXPECT_EQ(model_.GetsizeofMsk(), 2048);
  const CEventList* ev = model_.GetEventList();
  EXPECT_EQ(ev->GetDirFlash(), "1F000");
  EXPECT_EQ(ev->GetMaxPunter(), 100);
  EXPECT_FALSE(ev->GetTypeEvents());
  EXPECT_FALSE(model_.GetStatus()->HasBeacons());
  EXPECT_EQ(model_.GetStatus()->GetStEeprom(1), "2000");
  EXPECT_EQ(model_.GetStatus()->GetStMemLen(1), 96);

  unsigned char rec[13] = {0x40, 2, 0x30, 1, 1, 20, 1, 22, 2, 0x21, 1, 1, 21};
  CDevice dev;
  dev.Construct(rec, 13);
  model_.SetDevice(dev);
  // Setting the device replaces the limit of 100 from the file by 0x1F000, the ring's address text
  // read as a hexadecimal number.
  EXPECT_EQ(model_.GetEventList()->GetMaxPunter(), 0x1F000);
  EXPECT_EQ(model_.GetDevice().GetVersion(), "2.30");
}

TEST_F(ModelLoad, TypeBeforeValNormalisesTheDefault) {
  ASSERT_TRUE(Load(
      "<model id='T' versio='100'><descr>d</descr></model><grup id='G'><descr>x</descr>"
      "<pKey id='A'><type>uint16</type><val>300</val></pKey>"
      "<pKey id='B'><val>300</val><type>uint16</type></pKey>"
      "<pKey id='C'><type>no-such-type</type><val>A5</val></pKey></grup>"));
  // A has its type before its val, so 300 is normalised as a number and stays 300.
  EXPECT_EQ(Key("A")->GetDefVal(), "300");
  EXPECT_EQ(Key("B")->GetDefVal(), "00000000") << "normalised as a bitmask: the type came later";
  // An unknown type name leaves type 0, and the value is handled as a bitmask: A5 becomes 1010
  // 0101.
  EXPECT_EQ(Key("C")->GetTypeConData(), 0);
  EXPECT_EQ(Key("C")->GetStringVal(), "10100101");
}

TEST_F(ModelLoad, EventRingsThatCannotBeReadAreRefused) {
  // Refused are event sizes of 8 and 64 bytes, and a maximum that is 0 or missing; 16 bytes with a
  // maximum of 100 loads in ModelLeavesEventsAndStatus.
  for (const char* ring : {"<maxevents>10</maxevents><bytesevent>8</bytesevent>",
                           "<maxevents>10</maxevents><bytesevent>64</bytesevent>",
                           "<maxevents>0</maxevents><bytesevent>16</bytesevent>",
                           "<bytesevent>16</bytesevent>"}) {
    SCOPED_TRACE(ring);
    CModel m;
    ModelFiles files;
    files.Put(0, "T-100.xml", std::string("<m><model id='T' versio='100'><descr>d</descr></model><events>") + ring +
                                  "</events></m>");
    m.SetDataDir(files.path());
    m.SetModel("T");
    m.SetVersion("100");
    ASSERT_TRUE(m.Compile());
    EXPECT_EQ(m.GetEventList()->GetMaxPunter(), -1);
    EXPECT_FALSE(m.GetWarnings().empty());
    CDevice dev;
    // An empty record makes a device too. In ModelLeavesEventsAndStatus SetDevice gives a usable
    // ring a new limit; a refused one must stay at -1.
    dev.Construct(nullptr, 0);
    m.SetDevice(dev);
    EXPECT_EQ(m.GetEventList()->GetMaxPunter(), -1) << "the device does not bring a refused ring back";
  }
}

TEST_F(ModelLoad, OrderViolationsAreIgnoredWithoutACrash) {
  ASSERT_TRUE(Load(
      "<pKey id='EARLY'><type>uint8</type><descr>x</descr></pKey>"
      "<model id='T' versio='100'><descr>d</descr></model>"
      "<subgrup id='S0'><descr>orphan</descr></subgrup>"
      "<grup id='G'><descr>g</descr></grup>"
      "<intgrup id='I0'><descr>orphan</descr><pKey id='K0'><type>uint8</type></pKey></intgrup>"
      "<subgrup id='S'><bitdescr>a;b</bitdescr><descr>s</descr></subgrup>"
      "<fitxer id='F0'><index>1</index></fitxer>"
      "<grup-flash id='FG'><descr>f</descr><addrbase>xyz</addrbase></grup-flash>"
      "<fitxer id='F1'><long>-1</long><index>2</index></fitxer>"));
  // EARLY stands before any group and is dropped, not kept for a group that comes later.
  EXPECT_EQ(Key("EARLY"), nullptr);
  EXPECT_EQ(Group("S0"), nullptr);
  EXPECT_EQ(Group("I0"), nullptr);
  // K0 goes with its group: I0 has no subgrup to belong to, and its key must not fall to G.
  EXPECT_EQ(Key("K0"), nullptr);
  // The orphans' descriptions must not land on G, the group they stand next to.
  EXPECT_EQ(Group("G")->GetDescr(), "g");
  // When S reads its bitdescr no key has been taken yet, so the text has no key to go to and is
  // ignored.
  EXPECT_EQ(Group("S")->GetFather(), Group("G"));
  CFlashFileGr* fg = model_.GetFlashFileGrById("FG");
  ASSERT_NE(fg, nullptr);
  EXPECT_EQ(fg->GetAddress(), "");
  // F0 comes before any flash group and is lost, leaving F1 as the one file; its negative length
  // is taken as 0.
  ASSERT_EQ(fg->GetNumFiles(), 1);
  EXPECT_EQ(fg->GetFile(0)->GetLon(), 0);
  EXPECT_EQ(fg->GetFile(0)->GetIndex(), 2);
  EXPECT_GE(model_.GetWarnings().size(), 4u);
}

TEST(ModelCompile, FamilyFoldersInTableOrder) {
  ModelFiles files;
  // The third folder is written first, so finding the file in the first shows that the table's
  // order decides and not the order of writing.
  files.Put(2, "Alder4-230.xml", "<m><model id='Alder4' versio='230'><descr>third</descr></model></m>");
  files.Put(0, "Alder4-230.xml", "<m><model id='Alder4' versio='230'><descr>first</descr></model></m>");
  files.Put(3, "Maple4B-101.xml", "<m><model id='Maple4B' versio='101'><descr>riser</descr></model></m>");
  CModel m;
  m.SetDataDir(files.path());
  m.SetModel("Alder4");
  m.SetVersion("230");
  ASSERT_TRUE(m.Compile());
  EXPECT_EQ(m.GetDescr(), "first");
  // Clear drops the model but keeps the data folder, which is not set again before the next
  // Compile.
  m.Clear();
  m.SetModel("Maple4B");
  m.SetVersion("101");
  ASSERT_TRUE(m.Compile());
  EXPECT_EQ(m.GetDescr(), "riser");
  m.Clear();
  m.SetModel("alder4");  // no case folding
  m.SetVersion("230");
  EXPECT_FALSE(m.Compile());
}

TEST(ModelCompile, UnsafeOrMissingNamesFailAndChangeNothing) {
  ModelFiles files;
  files.Put(0, "Alder4-230.xml", "<m><model id='Alder4' versio='230'><descr>d</descr></model></m>");
  // Files an unchecked name would reach.
  files.Put(0, "x-230.xml", "<m><model id='x' versio='230'><descr>escaped</descr></model></m>");
  // A name must not lead out of the family folder: separators of both kinds, a bare "..", a tab
  // and a NUL are refused. "2.3" and "../" have the three characters of a valid version, so a
  // check of the length alone would pass them.
  const std::pair<wxString, wxString> cases[] = {
      {"Alder4", ""},
      {"", "230"},
      {"../R4 DUAL/Alder4", "230"},
      {"..", "230"},
      {"sub/Alder4", "230"},
      {"sub\\Alder4", "230"},
      {wxString("Ald\ter4"), "230"},
      {wxString("Alder4", 7), "230"},  // with a NUL
      {"Alder4", "23"},
      {"Alder4", "2301"},
      {"Alder4", "2.3"},
      {"Alder4", "../"},
      {"Missing", "230"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first.utf8_str()) + " / " + std::string(c.second.utf8_str()));
    CModel m;
    m.SetDataDir(files.path());
    m.SetModel(c.first);
    m.SetVersion(c.second);
    EXPECT_FALSE(m.Compile());
    // The name that was set stays after a failure, but no key or description is loaded.
    EXPECT_EQ(m.GetModel(), c.first);
    EXPECT_EQ(m.GetNumpKeys(), 0);
    EXPECT_EQ(m.GetDescr(), "");
  }
}

TEST(ModelCompile, MalformedFileFails) {
  wxLogNull quiet;  // the toolkit logs the parse error
  ModelFiles files;
  // The model element is complete, but grup is never closed, and the break after good content
  // still fails the load.
  files.Put(0, "Bad-100.xml", "<m><model id='Bad' versio='100'><descr>d</descr></model><grup>");
  CModel m;
  m.SetDataDir(files.path());
  m.SetModel("Bad");
  m.SetVersion("100");
  EXPECT_FALSE(m.Compile());
}

TEST(ModelCompile, AFileAboveSixteenMegabytesIsRefusedUnread) {
  // A well-formed model with a comment that makes it one byte too long: refused before it is
  // read, with the reason in the log; the same model without the padding loads.
  ModelFiles files;
  const std::string body = "<m><model id='Big' versio='100'><descr>d</descr></model><!--";
  files.Put(0, "Big-100.xml", body + "-->x</m>");
  const std::string path = files.path() + CModel::ModelFolders[0].folder + "Big-100.xml";
  // The last 8 characters are the end of the comment, the x and the closing tag; at is where
  // padding can go in without leaving the comment.
  const size_t at = TempDir::Read(path).size() - 8;
  const size_t limit = size_t{16} << 20;
  for (size_t size : {limit, limit + 1}) {
    SCOPED_TRACE(size);
    std::string doc = TempDir::Read(path).substr(0, at);
    // Padding is size minus start minus the 8 of the ending, so the total is exactly 16777216
    // bytes in the first pass and one more in the second.
    std::string padded = doc + std::string(size - doc.size() - 8, ' ') + "-->x</m>";
    ASSERT_EQ(padded.size(), size);
    ASSERT_TRUE(TempDir::Write(path, padded));
    std::vector<wxString> errors;
    struct Capture : wxLog {
      std::vector<wxString>* into;
      void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        // In wxWidgets a lower level is more severe, so this takes errors and fatal errors and
        // leaves out warnings and messages.
        if (level <= wxLOG_Error) into->push_back(msg);
      }
    } capture;
    capture.into = &errors;
    // The log target is global and capture lives in this pass of the loop. The old target is put
    // back right after Compile, before a failed ASSERT can leave the function with the log
    // pointing at a dead object.
    wxLog* previous = wxLog::SetActiveTarget(&capture);
    CModel m;
    m.SetDataDir(files.path());
    m.SetModel("Big");
    m.SetVersion("100");
    const bool ok = m.Compile();
    wxLog::SetActiveTarget(previous);
    if (size == limit) {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(errors.empty());
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(m.GetDescr(), "");
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], wxString::FromUTF8("The file was not read: " + path +
                                              " is larger than 16 MB, far beyond any real one"));
    }
  }
}

TEST(ModelCompile, ClearForgetsTheStatusAndEventsOfThePreviousModel) {
  ModelFiles files;
  files.Put(0, "Full-100.xml",
            "<m><model id='Full' versio='100'><descr>d</descr><users>4</users><sizeofMsk>99</sizeofMsk></model>"
            "<grup id='G'><descr>g</descr><pKey id='K'><type>uint8</type></pKey></grup>"
            "<events><maxevents>10</maxevents><bytesevent>16</bytesevent><address>100</address></events>"
            "<estat><nobeacons/><zeep>10</zeep><zlen>12</zlen></estat></m>");
  // Bare has no status, events or counts, so any such value found after loading it would be left
  // from Full.
  files.Put(0, "Bare-100.xml", "<m><model id='Bare' versio='100'><descr>b</descr></model></m>");
  CModel m;
  m.SetDataDir(files.path());
  m.SetModel("Full");
  m.SetVersion("100");
  ASSERT_TRUE(m.Compile());
  ASSERT_TRUE(m.HasStatus());
  m.Clear();
  EXPECT_EQ(m.GetNumpKeys(), 0);
  EXPECT_EQ(m.GetFatherGroup()->GetChildNum(), 0);
  m.SetModel("Bare");
  m.SetVersion("100");
  ASSERT_TRUE(m.Compile());
  EXPECT_FALSE(m.HasStatus());
  // Beacons are there unless a file says nobeacons, as Full did; Clear must bring this default
  // back.
  EXPECT_TRUE(m.GetStatus()->HasBeacons());
  EXPECT_EQ(m.GetStatus()->GetStEeprom(1), "");
  EXPECT_EQ(m.GetEventList()->GetMaxPunter(), -1);
  EXPECT_EQ(m.GetEventList()->GetDirFlash(), "");
  EXPECT_EQ(m.GetNumUsers(), 0);
  EXPECT_EQ(m.GetsizeofMsk(), 0);
}

TEST(ModelCompile, ChangesCountOnlyTheParameterTree) {
  ModelFiles files;
  files.Put(0, "T-100.xml",
            "<m><model id='T' versio='100'><descr>d</descr></model>"
            "<grup id='G'><descr>g</descr><pKey id='K'><type>uint8</type></pKey></grup>"
            "<estat><grup id='S'><descr>s</descr><pKey id='R'><type>uint8</type></pKey></grup></estat></m>");
  CModel m;
  m.SetDataDir(files.path());
  m.SetModel("T");
  m.SetVersion("100");
  ASSERT_TRUE(m.Compile());
  // Start from no changes in either tree: clearing the model's mark and clearing the status
  // group's are separate calls.
  m.ClrChanges();
  m.GetStatusGroup()->ClrChanges();
  std::string v = "5";
  m.GetpKeyById("R")->SetStringVal(v);
  // R lies in the status tree, whose values do not count as an edit of the parameters; K lies
  // under a grup before estat and does.
  EXPECT_FALSE(m.GetChanges());
  m.GetpKeyById("K")->SetStringVal(v);
  EXPECT_TRUE(m.GetChanges());
}

}  // namespace
