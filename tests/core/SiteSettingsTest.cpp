// The site settings file: written with the defaults at the first start, read whole or refused
// with the file, the line and the fault named, never silently replaced by the defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>

#include <map>
#include <string>

#include "core/Cipher.h"
#include "core/SiteSettings.h"
#include "platform/ExeDir.h"
#include "support/TempDir.h"

namespace {

class SiteSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { SetSiteSettings(SiteSettings::Defaults()); }
  TempDir dir_;
};

TEST_F(SiteSettingsTest, FirstStartWritesTheDefaultsOwnerOnlyAndReadsThemBack) {
  std::string error, warning;
  ASSERT_TRUE(InitSiteSettings(dir_.path(), &error, &warning)) << error;
  EXPECT_EQ(warning, "");
  std::string path = dir_.file("site.cfg");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = TempDir::Read(path);
  EXPECT_NE(text.find("\r\nAppAesKey=5E2A91C07B3D48F6\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\neng.defpass=instal\r\n"), std::string::npos);
  SiteSettings back = SiteSettings::Defaults();
  back.appAesKey = "X";
  ASSERT_TRUE(back.Load(path, &error));
  EXPECT_EQ(back.Text(), SiteSettings::Defaults().Text());
  EXPECT_EQ(GetSiteSettings().Text(), SiteSettings::Defaults().Text());
  // The second start reads what the first one wrote and leaves it alone.
  ASSERT_TRUE(InitSiteSettings(dir_.path(), &error, &warning)) << error;
  EXPECT_EQ(TempDir::Read(path), text);
}

TEST_F(SiteSettingsTest, DocumentedDefaults) {
  // The values a site without its own file runs with, as the README's table gives them.
  SiteSettings d = SiteSettings::Defaults();
  EXPECT_EQ(d.appAesKey, "5E2A91C07B3D48F6");
  EXPECT_EQ(d.legacyAppAesKey, "Qm7rT2vX9pL4sW8k");
  EXPECT_EQ(d.engineerPassword, "pelm5eng");
  EXPECT_EQ(d.installerCode, "8642");
  const std::map<std::string, std::string> eng = {
      {"code", "eng4code"}, {"produccion", "prod2026"}, {"admin", "admin123"},  {"master", "master1"},
      {"instal", "instal"}, {"flash", "flash123"},      {"defuser", "installer"}, {"defpass", "instal"}};
  EXPECT_EQ(d.engDefaults, eng);
}

TEST_F(SiteSettingsTest, EditedFileIsTaken) {
  std::string path = dir_.file("site.cfg");
  ASSERT_TRUE(TempDir::Write(path, "# local\n\n  # indented comment\nAppAesKey=00112233445566FF\n"
                                   " EngineerPassword =s3cret=x \r\neng.instal=1111\n"));
  std::string error;
  ASSERT_TRUE(InitSiteSettings(dir_.path(), &error)) << error;
  SiteSettings s = GetSiteSettings();
  EXPECT_EQ(s.appAesKey, "00112233445566FF");
  EXPECT_EQ(s.engineerPassword, "s3cret=x ") << "a value is taken as it stands";
  EXPECT_EQ(s.engDefaults["instal"], "1111");
  EXPECT_EQ(s.engDefaults["master"], SiteSettings::Defaults().engDefaults["master"]);
  EXPECT_EQ(CalcAppAes(), "00112233445566FF");
  EXPECT_EQ(TempDir::Read(path).substr(0, 7), "# local") << "an existing file is never rewritten";
}

// Each file is refused whole: the reason names the file, the line and the fault, and never a
// value; the running settings stay as they were (never the published defaults in their place).
struct BadFile {
  const char* name;
  const char* text;
  const char* reason;  // expected after "<path>, "
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class SiteSettingsRefused : public SiteSettingsTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SiteSettingsRefused, StopsWithTheLineAndTheFault) {
  const BadFile& c = GetParam();
  SiteSettings running = SiteSettings::Defaults();
  running.appAesKey = "AAAABBBBCCCCDDDD";
  running.engineerPassword = "running1";
  SetSiteSettings(running);
  const std::string path = dir_.file("site.cfg");
  ASSERT_TRUE(TempDir::Write(path, c.text));
  std::string error = "stale", warning;
  EXPECT_FALSE(InitSiteSettings(dir_.path(), &error, &warning));
  std::string expected = path + ", " + c.reason;
  for (size_t at; (at = expected.find("<path>")) != std::string::npos;) expected.replace(at, 6, path);
  EXPECT_EQ(error, expected);
  EXPECT_EQ(GetSiteSettings().Text(), running.Text());
  for (const char* secret : {"0011223344", "Secret9", "pelm5eng", "eng4code"})
    EXPECT_EQ(error.find(secret), std::string::npos) << secret;
  EXPECT_EQ(TempDir::Read(path), c.text) << "the file is left as the site wrote it";

  SiteSettings s = running;
  EXPECT_FALSE(s.Load(path, &error));
  EXPECT_EQ(s.Text(), running.Text()) << "nothing of a refused file is taken";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SiteSettingsRefused,
    ::testing::Values(
        BadFile{"MistypedKey", "AppAesKey=0011223344556677\nEngineerPasword=Secret9\n",
                "line 2: unknown key \"EngineerPasword\""},
        BadFile{"KeyNotAName", "# x\r\nSecret9 pelm5eng:=1\r\n", "line 2: unknown key"},
        BadFile{"NoEquals", "AppAesKey=0011223344556677\n\nSecret9\n", "line 3: no \"=\" between a key and its value"},
        BadFile{"KeyNotHex", "AppAesKey=0011223344zz5566\n",
                "line 1: AppAesKey must be 16 upper-case hexadecimal digits"},
        BadFile{"KeyLowerCase", "AppAesKey=00112233445566ff\n",
                "line 1: AppAesKey must be 16 upper-case hexadecimal digits"},
        BadFile{"LegacyKeyShort", "LegacyAppAesKey=Secret9\n", "line 1: LegacyAppAesKey must have 16 characters"},
        BadFile{"EmptyEngineerPassword", "EngineerPassword=\n", "line 1: EngineerPassword must not be empty"},
        BadFile{"InstallerCodeFiveDigits", "InstallerCode=86421\n", "line 1: InstallerCode must be 4 decimal digits"},
        BadFile{"InstallerCodeHex", "InstallerCode=8A42\n", "line 1: InstallerCode must be 4 decimal digits"},
        BadFile{"InstallerCodeEmpty", "InstallerCode=\n", "line 1: InstallerCode must be 4 decimal digits"},
        BadFile{"UnknownEngEntry", "eng.instal=1\neng.codes=Secret9\n", "line 2: unknown key \"eng.codes\""},
        // A key twice: which one the site meant cannot be told (the second would silently win).
        BadFile{"KeyTwice", "AppAesKey=0011223344556677\n# later\nAppAesKey=00112233445566FF\n",
                "line 3: AppAesKey is given a second time (first on line 1)"},
        BadFile{"KeyTwiceWithBlanks", "EngineerPassword=Secret9\r\n  EngineerPassword =Secret9\r\n",
                "line 2: EngineerPassword is given a second time (first on line 1)"},
        BadFile{"EngEntryTwice", "eng.instal=1\neng.code=2\neng.instal=3\neng.instal=4\n",
                "line 3: eng.instal is given a second time (first on line 1)\n"
                "<path>, line 4: eng.instal is given a second time (first on line 1)"},
        BadFile{"BadValueThenTwice", "InstallerCode=86\nInstallerCode=8642\n",
                "line 1: InstallerCode must be 4 decimal digits\n"
                "<path>, line 2: InstallerCode is given a second time (first on line 1)"},
        BadFile{"EveryFaultIsNamed", "AppAesKye=0011223344556677\nLegacyAppAesKey=x\n",
                "line 1: unknown key \"AppAesKye\"\n<path>, line 2: LegacyAppAesKey must have 16 characters"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(SiteSettingsTest, AFolderThatCannotTakeTheFileStartsOnTheDefaultsWithAWarning) {
  // Nothing stops here: without a file the defaults are what the site has.
  std::string error, warning;
  ASSERT_TRUE(InitSiteSettings(dir_.file("no-such-folder"), &error, &warning)) << error;
  EXPECT_NE(warning.find("site.cfg"), std::string::npos) << warning;
  EXPECT_EQ(GetSiteSettings().Text(), SiteSettings::Defaults().Text());
}

TEST_F(SiteSettingsTest, AnUnreadableFileIsRefused) {
  ASSERT_EQ(mkdir(dir_.file("site.cfg").c_str(), 0700), 0);  // there, but no file to read
  std::string error;
  EXPECT_FALSE(InitSiteSettings(dir_.path(), &error));
  EXPECT_NE(error.find("site.cfg"), std::string::npos) << error;
}

// A program that reads the settings without the start-up's check (a tool beside the program)
// ends with the reason instead of going on with the published keys. Run as a copy of the TLS test
// server, whose certificate store is enciphered with the site's key.
TEST_F(SiteSettingsTest, AToolBesideAnUnusableFileEndsWithTheReason) {
  const std::string tool = platform::ExecutableDir() + "/tls-test-server";
  const std::string copy = dir_.file("tls-test-server");
  ASSERT_TRUE(TempDir::Write(copy, TempDir::Read(tool))) << tool;
  ASSERT_EQ(chmod(copy.c_str(), 0700), 0);
  ASSERT_TRUE(TempDir::Write(dir_.file("site.cfg"), "AppAesKey=00112233445566FF\nAppAesKye=00112233445566FF\n"));
  ASSERT_EQ(mkdir(dir_.file("out").c_str(), 0700), 0);
  const std::string command = "'" + copy + "' --dir '" + dir_.file("out") + "' 2>&1";
  FILE* run = popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string output;
  char buf[512];
  while (fgets(buf, sizeof buf, run)) output += buf;
  int status = pclose(run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
  EXPECT_NE(output.find(dir_.file("site.cfg") + ", line 2: unknown key \"AppAesKye\""), std::string::npos) << output;
  EXPECT_EQ(output.find("00112233445566FF"), std::string::npos) << "no key in the text";
  EXPECT_FALSE(TempDir::Exists(dir_.file("out/qrb.zpy"))) << "nothing enciphered with the default key";
}

}  // namespace
