// Installation files: new, save, open, close on real files in a scoped folder; atomic saves that
// leave the old file as it was; unreadable files that close everything with their error texts;
// device records from the cloud. The session has no language table, so texts are their keys.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "core/Cipher.h"
#include "core/Helpers.h"
#include "session/files/FilesFixture.h"

namespace {

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<instalacio>\n\t<dades>\n\t\t<extpower>13.8</extpower>\n";

using Files = FilesFixture;

TEST_F(Files, NewSaveCloseOpenKeepsEveryValue) {
  ASSERT_TRUE(NewDemo());
  EXPECT_TRUE(session.isToSaveProfile());
  EXPECT_EQ(session.instalName, "Site A");
  Set("SN", "78563412");
  Set("CDD", "5");
  Set("6BC", "8");
  Set("6FA", "AB&CD");
  const std::string typed = Val("6FA");  // as the key holds it (padded to its length)
  std::string saved = typed;
  saved[2] = '_';
  Set("SERVER", "10.1.2.3");
  Set("OUT3", "513");
  std::map<std::string, std::string> before = Values();

  std::string path = dir.file("site.qvi");
  ASSERT_TRUE(session.SaveProfile(path)) << session.GetLastError();
  EXPECT_FALSE(session.isToSaveProfile());
  EXPECT_EQ(session.profile.GetFileName(), path);
  EXPECT_EQ(ListFiles(dir.path()), std::set<std::string>{"site.qvi"});  // no plain or temporary file
  // The open installation holds what the file holds; every initial value is the value.
  EXPECT_EQ(Val("6FA"), saved);
  CModel* m = session.profile.GetControlPanel();
  for (int i = 0; i < m->GetNumpKeys(); ++i)
    EXPECT_EQ(m->GetpKey(i)->GetStringIniVal(), m->GetpKey(i)->GetStringVal()) << m->GetpKey(i)->GetId();

  // On disk: enciphered lines ending CR LF; deciphered: the plain installation text.
  const std::string disk = TempDir::Read(path);
  EXPECT_EQ(disk.find("instalacio"), std::string::npos);
  EXPECT_EQ(disk.substr(disk.size() - 2), "\r\n");
  std::string plain;
  ASSERT_TRUE(UnCipherFileToText(path, plain, false));
  EXPECT_EQ(plain.rfind(kHeader, 0), 0u);
  EXPECT_NE(plain.find("\t\t<nominstal>Site A</nominstal>\n"), std::string::npos);
  EXPECT_NE(plain.find("\t<component id=\"0\" model=\"Alder4\" versio=\"230\">\n"), std::string::npos);
  EXPECT_NE(plain.find("\t\t<pKey id=\"CDD\">\n\t\t\t<val>5</val>\n\t\t</pKey>\n"), std::string::npos);
  EXPECT_NE(plain.find("\t\t\t<val>" + saved + "</val>\n"), std::string::npos);
  EXPECT_NE(plain.find("\t</component>\n</instalacio>\n"), std::string::npos);

  session.CloseProfile();
  ExpectClosed();
  session.devSN = "FFFFFFFF";

  ASSERT_TRUE(session.OpenProfile(path)) << session.GetLastError();
  std::map<std::string, std::string> after = Values();
  EXPECT_EQ(after["6FA"], typed);  // the file's '_' reads back as '&'
  after["6FA"] = before["6FA"];
  EXPECT_EQ(after, before);
  CData* d = session.profile.GetDataObj();
  EXPECT_EQ(d->getname(), "Site A");
  EXPECT_EQ(d->getcusname(), "Customer");
  EXPECT_EQ(d->gethost(), "10.0.0.5");
  EXPECT_EQ(d->getport(), 9000);
  EXPECT_EQ(d->getconType(), 2);
  EXPECT_EQ(session.instalName, "Site A");
  EXPECT_EQ(session.devSN, "12345678");  // the key's digit pairs reversed
  EXPECT_EQ(session.zoneCount, 8);
  EXPECT_FALSE(session.isToSaveProfile());
  EXPECT_EQ(session.profile.GetFileName(), path);
  EXPECT_EQ(tree.nodes[1].label, "Site A");
  EXPECT_TRUE(tree.Find("MDL_GR_ZONE2").IsOk());
  EXPECT_EQ(ListFiles(dir.path()), std::set<std::string>{"site.qvi"});

  // Saved and opened again, nothing moves: the file stays the same byte for byte.
  ASSERT_TRUE(session.SaveProfile());
  const std::string second = TempDir::Read(path);
  ASSERT_TRUE(session.OpenProfile(path));
  ASSERT_TRUE(session.SaveProfile());
  EXPECT_EQ(TempDir::Read(path), second);
}

TEST_F(Files, FileWithoutKeySNGivesFFFF) {
  // A component naming the model but listing no keys: key "SN" keeps the model's default.
  const std::string path = dir.file("nosn.qvi");
  ASSERT_TRUE(CipherTextToFile(std::string(kHeader) +
                                   "\t</dades>\n\t<component id=\"0\" model=\"Alder4\" versio=\"230\">\n"
                                   "\t\t<descr>Demo</descr>\n\t</component>\n</instalacio>",
                               path));
  std::string p = path;
  ASSERT_TRUE(session.OpenProfile(p)) << session.GetLastError();
  EXPECT_EQ(session.devSN, "FFFFFFFF");
  EXPECT_EQ(session.zoneCount, 16);
}

enum class Damage { ReadOnlyFile, FolderGone, FolderReadOnly, ParentIsAFile };

struct SaveCase {
  const char* name;
  Damage damage;
};

class FailedSave : public Files, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(FailedSave, KeepsTheOldFileAndTheChangesAndSaysWhy) {
  const std::string folder = dir.file("inst");
  std::filesystem::create_directory(folder);
  std::string path = folder + "/site.qvi";
  ASSERT_TRUE(NewDemo());
  Set("CDD", "4");
  ASSERT_TRUE(session.SaveProfile(path)) << session.GetLastError();
  const std::string original = TempDir::Read(path);
  const auto listing = ListFiles(folder);

  Set("CDD", "6");
  switch (GetParam().damage) {
    case Damage::ReadOnlyFile:
      ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
      break;
    case Damage::FolderGone:
      std::filesystem::remove_all(folder);
      break;
    case Damage::FolderReadOnly:
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
      if (::access(folder.c_str(), W_OK) == 0) {
        ::chmod(folder.c_str(), 0755);
        GTEST_SKIP() << "a read-only folder is writable for this user (root)";
      }
      break;
    case Damage::ParentIsAFile:
      path = path + "/below.qvi";  // a file standing where a folder should be
      break;
  }
  EXPECT_FALSE(session.SaveProfile(path));
  const std::string error = session.GetLastError();
  EXPECT_EQ(error.rfind("MSG_ERROR_WRITE_FILE" + path, 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("MSG_ERROR_WRITE_FILE" + path).size()) << "no reason given";
  EXPECT_TRUE(session.isToSaveProfile());
  EXPECT_NE(Key("CDD")->GetStringIniVal(), "6");  // not taken as saved

  if (GetParam().damage == Damage::FolderGone) {
    EXPECT_FALSE(std::filesystem::exists(folder));
  } else {
    const std::string kept = folder + "/site.qvi";
    EXPECT_EQ(TempDir::Read(kept), original);
    EXPECT_EQ(ListFiles(folder), listing);
    EXPECT_EQ(session.profile.GetFileName(), kept);  // a failed "save as" keeps the old name
  }
  ::chmod(folder.c_str(), 0755);
  ::chmod((folder + "/site.qvi").c_str(), 0644);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSave,
                         ::testing::Values(SaveCase{"ReadOnlyFile", Damage::ReadOnlyFile},
                                           SaveCase{"FolderGone", Damage::FolderGone},
                                           SaveCase{"FolderReadOnly", Damage::FolderReadOnly},
                                           SaveCase{"ParentIsAFile", Damage::ParentIsAFile}),
                         [](const ::testing::TestParamInfo<SaveCase>& i) { return std::string(i.param.name); });

struct BadFile {
  const char* name;
  bool encipher;         // the content is enciphered into the file (else written as it is)
  const char* content;   // null: no file at all
  const char* expected;  // the error; "@" stands for the file's path
};

class UnreadableFile : public Files, public ::testing::WithParamInterface<BadFile> {};

TEST_P(UnreadableFile, GivesItsTextAndClosesEverything) {
  const BadFile& c = GetParam();
  // An installation is open first: a failed open closes it.
  ASSERT_TRUE(NewDemo());
  ASSERT_GT(tree.nodes.size(), 1u);
  session.lastFlashFile = "fw.bin";
  session.resumeBlock = 7;

  std::string path = dir.file("bad.qvi");
  if (c.content) {
    if (c.encipher) ASSERT_TRUE(CipherTextToFile(c.content, path));
    else ASSERT_TRUE(TempDir::Write(path, c.content));
  }
  panel.calls.clear();
  EXPECT_FALSE(session.OpenProfile(path));
  std::string expected = c.expected;
  if (expected.back() == '@') expected = expected.substr(0, expected.size() - 1) + path;
  EXPECT_EQ(session.GetLastError(), expected);
  ExpectClosed();
  EXPECT_NE(std::find(panel.calls.begin(), panel.calls.end(), "Clear"), panel.calls.end());
  EXPECT_TRUE(session.lastFlashFile.empty());
  EXPECT_EQ(session.resumeBlock, 0);
  EXPECT_EQ(ListFiles(dir.path()), c.content ? std::set<std::string>{"bad.qvi"} : std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFile,
    ::testing::Values(
        // Missing, and what is no installation (damaged, or another site's key), are told apart.
        BadFile{"Missing", false, nullptr, "MSG_ERROR_FILE_NOTFOUND@"},
        BadFile{"Garbage", false, "\x01\x02 not an installation\r\n\xff\xfe\r\n", "MSG_ERROR_INST_DAMAGED@"},
        BadFile{"NotXml", true, "hello\nthis is no XML document", "MSG_ERROR_INST_DAMAGED@"},
        BadFile{"MissingVersion", true,
                "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<instalacio>\n"
                "\t<component id=\"0\" model=\"Alder4\">\n\t\t<descr>Demo</descr>\n\t</component>\n</instalacio>",
                "MSG_ERROR_INST_CREATEMODELAlder4-"},
        BadFile{"UnknownModel", true,
                "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<instalacio>\n"
                "\t<component id=\"0\" model=\"Nope\" versio=\"230\">\n\t\t<descr>Demo</descr>\n\t</component>\n</instalacio>",
                "MSG_ERROR_INST_CREATEMODELNope-230"}),
    [](const ::testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

// An installation file whose lines were moved about: every line still passes its own check and
// the text is still an installation, so only the number each line carries tells. Such a file
// is refused as damaged, and nothing of it is taken (with the lines of the values of keys SN and
// AppID exchanged it used to open without a word, key SN reading 0A01FFFF instead of 78563412).
enum class Moved { Exchanged, Missing, Repeated, NumberNotDigits };

struct MovedCase {
  const char* name;
  Moved how;
};

class MovedLines : public Files, public ::testing::WithParamInterface<MovedCase> {};

TEST_P(MovedLines, RefuseTheFileAsDamagedAndTakeNothingOfIt) {
  ASSERT_TRUE(NewDemo());
  Set("SN", "78563412");
  std::string path = dir.file("site.qvi");
  ASSERT_TRUE(session.SaveProfile(path)) << session.GetLastError();
  ASSERT_TRUE(session.OpenProfile(path)) << session.GetLastError();
  ASSERT_EQ(session.devSN, "12345678");

  // The enciphered lines, and the ones holding the values of keys SN and AppID.
  const std::string saved = TempDir::Read(path);
  std::vector<std::string> lines;
  for (size_t pos = 0, end; (end = saved.find("\r\n", pos)) != std::string::npos; pos = end + 2)
    lines.push_back(saved.substr(pos, end - pos));
  auto plainOf = [&](size_t i) {
    std::string value;
    EXPECT_EQ(UnCipherTagBytes(lines[i], CalcAppAes(), value), TagCheck::Ok);
    return value;
  };
  auto valueLineOf = [&](const std::string& id) {
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      if (plainOf(i).find("<pKey id=\"" + id + "\">") != std::string::npos) return i + 1;
    ADD_FAILURE() << "no key " << id;
    return size_t{0};
  };
  const size_t sn = valueLineOf("SN"), appId = valueLineOf("AppID");
  ASSERT_NE(plainOf(sn).find("<val>78563412</val>"), std::string::npos);
  switch (GetParam().how) {
    case Moved::Exchanged:
      std::swap(lines[sn], lines[appId]);
      break;
    case Moved::Missing:
      lines.erase(lines.begin() + static_cast<long>(sn));
      break;
    case Moved::Repeated:
      lines.insert(lines.begin() + static_cast<long>(sn), lines[sn]);
      break;
    case Moved::NumberNotDigits: {
      std::string numbered = plainOf(sn);
      numbered.replace(0, 5, "+" + numbered.substr(1, 4));  // the same number with a sign
      ASSERT_TRUE(CipherTagBytes(numbered, CalcAppAes(), lines[sn]));
      break;
    }
  }
  std::string damaged;
  for (const std::string& l : lines) damaged += l + "\r\n";
  ASSERT_TRUE(TempDir::Write(path, damaged));

  EXPECT_FALSE(session.OpenProfile(path));
  EXPECT_EQ(session.GetLastError(), "MSG_ERROR_INST_DAMAGED" + path);
  ExpectClosed();
  EXPECT_EQ(session.devSN, "FFFFFFFF");
  EXPECT_EQ(TempDir::Read(path), damaged) << "the file is left as it is";
  EXPECT_EQ(ListFiles(dir.path()), std::set<std::string>{"site.qvi"});
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedLines,
                         ::testing::Values(MovedCase{"Exchanged", Moved::Exchanged}, MovedCase{"Missing", Moved::Missing},
                                           MovedCase{"Repeated", Moved::Repeated},
                                           MovedCase{"NumberNotDigits", Moved::NumberNotDigits}),
                         [](const ::testing::TestParamInfo<MovedCase>& i) { return std::string(i.param.name); });

TEST_F(Files, InstallationFilesAreWrittenOwnerOnlyAndInterruptedSavesCleaned) {
  ASSERT_TRUE(NewDemo());
  std::string path = dir.file("site.qvi");
  // A file that another program left readable for everyone, and what a killed save left beside it.
  ASSERT_TRUE(TempDir::Write(path, "old"));
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(TempDir::Write(dir.file(".site.qvi.tmp-k1LLed"), "half"));
  ASSERT_TRUE(session.SaveProfile(path)) << session.GetLastError();
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ListFiles(dir.path()), std::set<std::string>{"site.qvi"});
  std::string other = dir.file("new.qvi");
  ASSERT_TRUE(session.SaveProfile(other));
  ASSERT_EQ(stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Files, AnInstallationFileAboveSixteenMegabytesIsRefusedUnread) {
  ASSERT_TRUE(NewDemo());
  std::string path = dir.file("huge.qvi");
  ASSERT_TRUE(TempDir::Write(path, ""));
  ASSERT_EQ(truncate(path.c_str(), (off_t{16} << 20) + 1), 0);  // a sparse file: nothing to write
  EXPECT_FALSE(session.OpenProfile(path));
  EXPECT_EQ(session.GetLastError(), "MSG_ERROR_READ_FILE" + path + " (larger than 16 MB, far beyond any real one)");
  ExpectClosed();
  EXPECT_EQ(ListFiles(dir.path()), std::set<std::string>{"huge.qvi"});
}

TEST_F(Files, NewInstallationOfAnUnknownModelClosesEverythingAndNamesIt) {
  CData d;
  EXPECT_FALSE(session.NewInstal("Nope", "230", &d));
  EXPECT_EQ(session.GetLastError(), "MSG_ERROR_INST_CREATEMODELNope-230");
  ExpectClosed();
}

TEST_F(Files, NewInstallationWithoutModelHoldsDataOnly) {
  CData d;
  d.setname("Only data");
  ASSERT_TRUE(session.NewInstal("", "", &d));
  EXPECT_EQ(session.profile.GetControlPanel()->GetNumpKeys(), 0);
  EXPECT_EQ(session.profile.GetDataObj()->getname(), "Only data");
  EXPECT_TRUE(session.isToSaveProfile());
  EXPECT_EQ(tree.nodes[1].label, "Only data");
  EXPECT_TRUE(tree.Find("MSG_DEF_DATA").IsOk());
  EXPECT_FALSE(tree.Find("MSG_DEF_STATE").IsOk());
  EXPECT_FALSE(tree.Find("MSG_DEF_EVENTS").IsOk());
}

// ------------------------------------------------------------------------------------------------
// Device records from the cloud

std::string Record(const std::string& serial, bool withStatus) {
  std::string r = "{\"tdevice\":64,";
  if (withStatus) r += "\"status\":{\"techSt0\":{\"fwvh\":2,\"fwvl\":48}},";
  r += "\"codis\":{\"CDD\":\"7\",\"6BC\":4,\"6FA\":\"A_B\"},"
       "\"dades\":{\"name\":\"Cloud site\",\"type\":\"AGR\",\"conType\":\"1\",\"port\":\"1234\"}";
  if (!serial.empty()) r += "," + serial;
  return r + "}";
}

struct RecordCase {
  const char* name;
  std::string record;
  const char* version;
  const char* serial;
};

class CloudRecord : public Files, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(CloudRecord, OpensWithItsSerialNumberAndConnectionTypeThree) {
  const RecordCase& c = GetParam();
  session.config.SetConnectionType(0);
  ASSERT_TRUE(session.OpenProfileCloud(wxString::FromUTF8(c.record), c.version)) << session.GetLastError();
  EXPECT_EQ(session.devSN, c.serial);  // as the record gives it, not reversed
  EXPECT_EQ(session.profile.GetControlPanel()->GetVersio(), "230");
  EXPECT_EQ(Val("CDD"), "7");
  EXPECT_EQ(Val("6FA").substr(0, 4), "A_B ");  // records carry no '_' substitution
  EXPECT_EQ(session.zoneCount, 4);
  EXPECT_EQ(session.instalName, "Cloud site");
  EXPECT_EQ(session.config.GetConnectionType(), 3);
  EXPECT_EQ(session.profile.GetDataObj()->getconType(), 3);
  EXPECT_FALSE(session.isToSaveProfile());
  EXPECT_TRUE(session.profile.GetFileName().empty());
  EXPECT_EQ(tree.nodes[1].label, "Cloud site");
  EXPECT_TRUE(tree.Find("Agro").IsOk());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloudRecord,
    ::testing::Values(RecordCase{"UpperSN", Record("\"SN\":\"11223344\"", true), "", "11223344"},
                      RecordCase{"NullSNTakesLowerSn", Record("\"SN\":\"null\",\"sn\":\"55667788\"", true), "",
                                 "55667788"},
                      RecordCase{"EmptySNTakesLowerSn", Record("\"SN\":\"\",\"sn\":\"99AABBCC\"", true), "",
                                 "99AABBCC"},
                      RecordCase{"NeitherGivesNull", Record("", true), "", "null"},
                      // "000" is read as 230: the record needs no version of its own.
                      RecordCase{"Version000", Record("\"sn\":\"01020304\"", false), "000", "01020304"}),
    [](const ::testing::TestParamInfo<RecordCase>& i) { return std::string(i.param.name); });

TEST_F(Files, RecordWithoutVersionIsBadJsonAndClosesEverything) {
  ASSERT_TRUE(NewDemo());
  EXPECT_FALSE(session.OpenProfileCloud(wxString::FromUTF8(Record("\"SN\":\"1\"", false)), ""));
  EXPECT_EQ(session.GetLastError(), "BAD JSON");
  ExpectClosed();
}

TEST_F(Files, TextThatIsNoJsonCountsItsErrorsInABox) {
  for (const char* text : {"{\"tdevice\": 64, oops", ""}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(NewDemo());
    session.lastError = "before";
    ui.calls.clear();
    EXPECT_FALSE(session.OpenProfileCloud(wxString::FromUTF8(text), "230"));
    EXPECT_EQ(session.GetLastError(), "before");
    const ScriptedUi::Call* box = ui.Last("Inform");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, "Message");
    EXPECT_TRUE(box->text.StartsWith("Errors :"));
    long n = 0;
    EXPECT_TRUE(box->text.Mid(8).ToLong(&n));
    EXPECT_GE(n, 1);
    ExpectClosed();
  }
}

}  // namespace
