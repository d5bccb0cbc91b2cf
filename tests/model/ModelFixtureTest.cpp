// Small edge-case model files from tests/fixtures/model, loaded from a family folder of a
// temporary data folder exactly as the program loads its models.
#include "model/Model.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <sys/stat.h>

#include <string>

namespace {

// Loads small model files through CModel::Compile and checks texts, key levels, refused files and
// the handling of elements out of order. LoadFixture copies the named fixture into the second
// family folder, points the model at the temporary folder, sets name and version, and returns
// Compile's result, so a test may call it again on the same model. The last test stands outside
// the fixture and writes its own file to check how a model name becomes a file name.
class ModelFixture : public ::testing::Test {
 protected:
  bool LoadFixture(const std::string& name) {
    const std::string folder = dir_.path() + CModel::ModelFolders[1].folder;
    ::mkdir((dir_.path() + "/models").c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    const std::string bytes = TempDir::Read(std::string(PELMORA_FIXTURES_DIR) + "/model/" + name + "-100.xml");
    EXPECT_TRUE(TempDir::Write(folder + name + "-100.xml", bytes));
    model_.SetDataDir(dir_.path());
    model_.SetModel(wxString::FromUTF8(name));
    model_.SetVersion("100");
    return model_.Compile();
  }

  TempDir dir_;
  CModel model_;
};

TEST_F(ModelFixture, Latin1TextsArriveByteForByte) {
  ASSERT_TRUE(LoadFixture("Latin"));
  EXPECT_EQ(model_.GetDescr(), "Centrale d\xE9mo");
  EXPECT_EQ(model_.GetGroupById("G")->GetDescr(), "Zones \xE0 tester");
  CProfileKey* k = model_.GetpKeyById("NAME");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->GetStringVal(), "Caf\xE9" + std::string(12, ' '));
  // The fourth byte is the raw Latin-1 code: the value is held as one byte per character, not as
  // UTF-8.
  EXPECT_EQ(k->GetVal()[3], 0xE9);
}

TEST_F(ModelFixture, KeysBelowTheFifthLevelAreLost) {
  ASSERT_TRUE(LoadFixture("Deep"));
  ASSERT_NE(model_.GetpKeyById("OK"), nullptr);
  EXPECT_EQ(model_.GetpKeyById("OK")->GetStringVal(), "7");
  EXPECT_EQ(model_.GetpKeyById("SIXTH"), nullptr);
  EXPECT_EQ(model_.GetGroupById("I")->GetNumChildpKey(), 1);
}

TEST_F(ModelFixture, MalformedAndEmptyFilesFail) {
  wxLogNull quiet;
  EXPECT_FALSE(LoadFixture("Malformed"));
  // A file that fails to parse leaves no keys behind.
  EXPECT_EQ(model_.GetNumpKeys(), 0);
  EXPECT_FALSE(LoadFixture("Empty"));
}

TEST_F(ModelFixture, DisorderIsIgnoredAndReported) {
  ASSERT_TRUE(LoadFixture("Disorder"));
  EXPECT_EQ(model_.GetNumpKeys(), 0);
  EXPECT_EQ(model_.GetNumGr(), 2);  // G and S
  EXPECT_EQ(model_.GetGroupById("S")->GetFather(), model_.GetGroupById("G"));
  EXPECT_EQ(model_.GetNumGrFlashFile(), 0);
  // -1 is what a model without a usable event ring gives.
  EXPECT_EQ(model_.GetEventList()->GetMaxPunter(), -1);
  EXPECT_EQ(model_.GetWarnings().size(), 5u) << "key, subgrup, intgrup, slot, event ring";
}

}  // namespace

namespace {

// A model name with a Latin-1 letter names a UTF-8 file on disk.
TEST(ModelNames, AccentedModelNameFindsItsFile) {
  TempDir dir;
  const std::string folder = dir.path() + CModel::ModelFolders[0].folder;
  ::mkdir((dir.path() + "/models").c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  // The file is created under the UTF-8 bytes C3 B1, while the model name is set as decoded text;
  // the loader must turn it back into those bytes to find the file.
  ASSERT_TRUE(TempDir::Write(folder + "Se\xC3\xB1or-100.xml",
                             "<m><model id='x' versio='100'><descr>found</descr></model></m>"));
  CModel m;
  m.SetDataDir(dir.path());
  m.SetModel(wxString::FromUTF8("Se\xC3\xB1or"));
  m.SetVersion("100");
  ASSERT_TRUE(m.Compile());
  EXPECT_EQ(m.GetDescr(), "found");
}

}  // namespace
