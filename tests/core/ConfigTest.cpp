// The settings file "config.xml": golden default bytes, round trips, the reader's rules, and
// saves that fail or replace a file that could not be read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/Cipher.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/SiteSettings.h"
#include "support/TempDir.h"

namespace {

std::string Listing(const std::string& dir) {
  std::string out;
  FILE* ls = popen(("ls -A '" + dir + "'").c_str(), "r");
  char buf[256];
  while (ls && fgets(buf, sizeof buf, ls)) out += buf;
  if (ls) pclose(ls);
  return out;
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSiteSettings(SiteSettings::Defaults());
    ASSERT_TRUE(lang_.Load(wxS("lang.xml")));  // the run-time data next to the test
  }
  // A config bound to the temporary folder.
  std::unique_ptr<CConfig> Make() {
    auto c = std::make_unique<CConfig>();
    c->SetFolder(dir_.path());
    c->SetLanguage(&lang_);
    return c;
  }
  std::string ConfigFile() const { return dir_.file("config.xml"); }

  TempDir dir_;
  CLanguage lang_;
};

// The expected bytes come from tests/fixtures/config/make_default_config.py (Python, independent
// of this code) with the documented default site settings; the shipped data/config.xml is the same.
TEST_F(ConfigTest, FreshStartWritesTheGoldenDefaultFileOwnerOnly) {
  const std::string golden = TempDir::Read(PELMORA_FIXTURES_DIR "/config/default-config.xml");
  ASSERT_FALSE(golden.empty());
  auto c = Make();
  std::string text;
  c->GenConfigXML(&text);
  EXPECT_EQ(text, golden);
  ASSERT_TRUE(c->Save()) << c->GetLastError();
  EXPECT_EQ(TempDir::Read(ConfigFile()), golden);
  struct stat st;
  ASSERT_EQ(stat(ConfigFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TempDir::Read(PELMORA_SOURCE_DIR "/data/config.xml"), golden);
  // No password of the defaults is readable in the file.
  for (const auto& kv : SiteSettings::Defaults().engDefaults) EXPECT_EQ(golden.find(">" + kv.second + "<"), std::string::npos);
}

TEST_F(ConfigTest, ShippedDefaultLoads) {
  auto c = std::make_unique<CConfig>();
  c->SetFolder(wxS("."));  // the executable's folder, where data/config.xml was copied
  ASSERT_TRUE(c->Load()) << c->GetLastError();
  EXPECT_EQ(c->login, "true");
  EXPECT_EQ(c->GetLang(), "es");
  EXPECT_EQ(c->GetParamEng(wxS("defuser")), "installer");
}

TEST_F(ConfigTest, ValuesRoundTripAndOnlyTheCloudEndpointIsEnciphered) {
  auto c = Make();
  ASSERT_TRUE(c->SetParamOem(wxS("brand"), wxS("A & B <x>")));
  ASSERT_TRUE(c->SetParamOem(wxS("euro"), wxString::FromUTF8("5 \xe2\x82\xac \xc3\xa9")));
  ASSERT_TRUE(c->SetParamTcpIp(wxS("ipclouddest"), wxS("cloud.example.net")));
  ASSERT_TRUE(c->SetParamTcpIp(wxS("ipcloudport"), wxS("2000")));
  ASSERT_TRUE(c->SetParamTcpIp(wxS("ipprndest"), wxS("10.0.0.5")));
  c->SetConnectionType(1);
  ASSERT_TRUE(c->SetParamConexio(wxS("portcom"), wxS("7")));
  ASSERT_TRUE(c->SetRememberPass(wxString::FromUTF8("p\xc3\xa4ss")));
  ASSERT_TRUE(c->AddLast(wxS("/home/u/a&b.qvi")));
  ASSERT_TRUE(c->Save()) << c->GetLastError();

  std::string file = TempDir::Read(ConfigFile());
  EXPECT_NE(file.find("\t\t<brand>A &amp; B &lt;x></brand>\r\n"), std::string::npos);
  EXPECT_NE(file.find("<euro>5 &#8364; \xe9</euro>"), std::string::npos);  // Latin-1 byte and a reference
  EXPECT_NE(file.find("\t\t\t<ipprndest>10.0.0.5</ipprndest>\r\n"), std::string::npos);
  EXPECT_NE(file.find("\t\t<local>\r\n\t\t\t<portcom>7</portcom>\r\n\t\t</local>\r\n"), std::string::npos);
  EXPECT_EQ(file.find("cloud.example.net"), std::string::npos);
  EXPECT_EQ(file.find("2000"), std::string::npos);

  auto back = Make();
  ASSERT_TRUE(back->Load()) << back->GetLastError();
  EXPECT_EQ(back->GetParamOem(wxS("brand")), "A & B <x>");
  EXPECT_EQ(back->GetParamOem(wxS("euro")), wxString::FromUTF8("5 \xe2\x82\xac \xc3\xa9"));
  EXPECT_EQ(back->GetSessionServer(), "cloud.example.net");
  EXPECT_EQ(back->GetCloudPort(), 2000);
  EXPECT_EQ(back->GetCloudRequestPort(), 1999);
  EXPECT_EQ(back->GetParamTcpIp(wxS("ipprndest")), "10.0.0.5");
  back->SetConnectionType(0);
  EXPECT_EQ(back->GetConnectionParam(wxS("portcom")), "7");
  EXPECT_EQ(back->GetParamEng(wxS("defpass")), wxString::FromUTF8("p\xc3\xa4ss"));
  EXPECT_EQ(back->GetLast(0), "/home/u/a&b.qvi");
}

TEST_F(ConfigTest, EmptyCloudEndpointReadsAsLoopbackAndDefaultPort) {
  auto c = Make();
  ASSERT_TRUE(c->SetParamTcpIp(wxS("ipclouddest"), wxS("")));
  ASSERT_TRUE(c->SetParamTcpIp(wxS("ipcloudport"), wxS("")));
  EXPECT_EQ(c->GetCloudPort(), 11111);
  EXPECT_EQ(c->GetCloudRequestPort(), 11110);
  ASSERT_TRUE(c->Save());
  std::string file = TempDir::Read(ConfigFile());
  EXPECT_NE(file.find("\t\t\t<ipclouddest></ipclouddest>\r\n"), std::string::npos);
  EXPECT_NE(file.find("\t\t\t<ipcloudport></ipcloudport>\r\n"), std::string::npos);
  auto back = Make();
  ASSERT_TRUE(back->Load());
  EXPECT_EQ(back->GetParamTcpIp(wxS("ipclouddest")), "127.0.0.1");
  EXPECT_EQ(back->GetParamTcpIp(wxS("ipcloudport")), "11111");
  EXPECT_EQ(back->GetCloudRequestPort(), 11110);
  ASSERT_TRUE(back->SetParamTcpIp(wxS("ipcloudport"), wxS("port")));
  EXPECT_EQ(back->GetCloudRequestPort(), 0);  // unusable, never a wrapped-around port
}

TEST_F(ConfigTest, ReaderRules) {
  const std::string code0000 = "0000";
  const std::string master = CipherTag(wxS("m2"), true).ToStdString();
  ASSERT_TRUE(TempDir::Write(ConfigFile(),
                             "<config>\n<eng><login>false</login><lang>ca</lang>"
                             "<instal></instal><code>" + code0000 + "</code><master>" + master + "</master></eng>\n"
                             "<ini><ultim>f1</ultim><ultim>f2</ultim><ultim>f3</ultim><ultim>f4</ultim>"
                             "<ultim>f5</ultim><ultim>f6</ultim></ini>\n"
                             "<conexions><stray>x</stray><tcpip><ipprndest>p</ipprndest></tcpip></conexions>\n"
                             "</config>\n"));
  auto c = Make();
  ASSERT_TRUE(c->Load()) << c->GetLastError();
  // The declaration was put in front, the rest kept.
  std::string file = TempDir::Read(ConfigFile());
  EXPECT_EQ(file.substr(0, 55), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<config>\r\n");
  EXPECT_EQ(c->login, "false");
  EXPECT_EQ(c->GetLang(), "ca");
  EXPECT_EQ(lang_.GetDefLang(), "ca");
  EXPECT_EQ(c->GetParamEng(wxS("instal")), "instal");  // empty content keeps the default
  EXPECT_EQ(c->GetParamEng(wxS("code")), "0000");      // too short to be enciphered: taken as it is
  EXPECT_EQ(c->GetParamEng(wxS("master")), "m2");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c->GetLast(i), "f" + std::to_string(i + 1));
  EXPECT_EQ(c->GetLast(4), "");
  EXPECT_EQ(c->GetLast(-1), "");
  c->SetConnectionType(2);
  EXPECT_EQ(c->GetConnectionParam(wxS("ipprndest")), "p");
  EXPECT_EQ(c->GetConnectionParam(wxS("stray")), "");
  c->SetConnectionType(7);
  EXPECT_FALSE(c->SetParamConexio(wxS("portcom"), wxS("1")));
  EXPECT_EQ(c->GetConnectionParam(wxS("portcom")), "");
}

TEST_F(ConfigTest, RecentFilesMoveToTheFront) {
  auto c = Make();
  for (const char* f : {"d", "c", "b", "a"}) c->AddLast(f);  // a b c d
  c->AddLast(wxS("c"));                                       // c a b d
  EXPECT_EQ(c->GetLast(0) + c->GetLast(1) + c->GetLast(2) + c->GetLast(3), "cabd");
  c->AddLast(wxS("c"));
  EXPECT_EQ(c->GetLast(0) + c->GetLast(1) + c->GetLast(2) + c->GetLast(3), "cabd");
  c->AddLast(wxS("e"));  // full: the last one drops
  EXPECT_EQ(c->GetLast(0) + c->GetLast(1) + c->GetLast(2) + c->GetLast(3), "ecab");
  EXPECT_FALSE(c->AddLast(wxString("bad\x01name")));
  EXPECT_EQ(c->GetLast(0), "e");
}

TEST_F(ConfigTest, WhatXmlCannotHoldIsRefusedNotEmptied) {
  auto c = Make();
  EXPECT_FALSE(c->SetParamOem(wxS("bad key"), wxS("v")));
  EXPECT_FALSE(c->SetParamOem(wxS("1st"), wxS("v")));
  EXPECT_FALSE(c->SetParamOem(wxS("k"), wxString("a\x02") + "b"));
  EXPECT_FALSE(c->SetParamTcpIp(wxS("ipclouddest"), wxString::FromUTF8("h\xe2\x82\xac.example")));  // enciphered: Latin-1 only
  EXPECT_FALSE(c->SetRememberUser(wxString::FromUTF8("\xe2\x82\xac")));
  EXPECT_EQ(c->GetParamEng(wxS("defuser")), "installer");
  // A carriage return survives as a reference.
  ASSERT_TRUE(c->SetParamOem(wxS("multi"), wxS("l1\r\nl2")));
  ASSERT_TRUE(c->Save());
  auto back = Make();
  ASSERT_TRUE(back->Load());
  EXPECT_EQ(back->GetParamOem(wxS("multi")), "l1\r\nl2");
}

TEST_F(ConfigTest, DamagedPasswordIsWrittenBackDamaged) {
  std::string good = CipherTag(wxS("secret"), true).ToStdString();
  std::string damaged = good;
  damaged[4] = damaged[4] == '0' ? '1' : '0';
  ASSERT_TRUE(TempDir::Write(ConfigFile(), "<?xml version=\"1.0\"?>\r\n<config><eng><admin>" + damaged +
                                               "</admin></eng></config>\r\n"));
  auto c = Make();
  ASSERT_TRUE(c->Load());
  EXPECT_EQ(c->GetParamEng(wxS("admin")), "Tamper");
  ASSERT_TRUE(c->Save());
  EXPECT_NE(TempDir::Read(ConfigFile()).find("<admin>" + damaged + "</admin>"), std::string::npos);
  auto back = Make();
  ASSERT_TRUE(back->Load());
  EXPECT_EQ(back->Login(wxS("admin"), wxS("Tamper")), PRIV_NONE);
}

TEST_F(ConfigTest, FileThatFailedToLoadIsKeptAsideBeforeTheFirstSave) {
  const std::string broken = "<?xml version=\"1.0\"?>\r\n<config><oem><brand>mine</brand></oem>\r\n";  // cut short
  ASSERT_TRUE(TempDir::Write(ConfigFile(), broken));
  auto c = Make();
  EXPECT_FALSE(c->Load());
  EXPECT_EQ(c->GetLastError(), lang_.GetAppMiss("MSG_ERROR_BAD_XML"));
  ASSERT_TRUE(c->Save()) << c->GetLastError();
  EXPECT_EQ(TempDir::Read(ConfigFile() + ".bad"), broken);
  ASSERT_TRUE(c->Save());  // later saves just replace the new file
  EXPECT_EQ(Listing(dir_.path()), "config.xml\nconfig.xml.bad\n");

  auto missing = std::make_unique<CConfig>();
  missing->SetFolder(dir_.file("nowhere"));
  missing->SetLanguage(&lang_);
  EXPECT_FALSE(missing->Load());
  EXPECT_EQ(missing->GetLastError(), lang_.GetAppMiss("MSG_ERROR_READ_FILE") + "config.xml");
}

TEST_F(ConfigTest, WithoutDeclarationNothingChangesBeforeTheFileWasRead) {
  // Cut short and without a declaration: the file stays byte for byte what the user had, and the
  // copy kept aside at the first save is that file.
  const std::string broken = "<config>\n<oem><brand>mine</brand></oem>\n";
  ASSERT_TRUE(TempDir::Write(ConfigFile(), broken));
  auto c = Make();
  EXPECT_FALSE(c->Load());
  EXPECT_EQ(c->GetLastError(), lang_.GetAppMiss("MSG_ERROR_BAD_XML"));
  EXPECT_EQ(TempDir::Read(ConfigFile()), broken);
  ASSERT_TRUE(c->Save()) << c->GetLastError();
  EXPECT_EQ(TempDir::Read(ConfigFile() + ".bad"), broken);

  // One that reads is read as Latin-1 (no declaration would mean UTF-8, where this byte is no
  // character) and then gets its declaration.
  ASSERT_TRUE(TempDir::Write(ConfigFile(), "<config><oem><brand>Caf\xe9</brand></oem></config>\n"));
  auto good = Make();
  ASSERT_TRUE(good->Load()) << good->GetLastError();
  EXPECT_EQ(good->GetParamOem(wxS("brand")), wxString::FromUTF8("Caf\xc3\xa9"));
  EXPECT_EQ(TempDir::Read(ConfigFile()),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<config><oem><brand>Caf\xe9</brand></oem></config>\r\n");
}

TEST_F(ConfigTest, FailedSaveLeavesTheOldFileByteIdentical) {
  auto c = Make();
  ASSERT_TRUE(c->Save());
  const std::string old = TempDir::Read(ConfigFile());
  ASSERT_TRUE(c->SetParamOem(wxS("big"), wxString('x', 5000)));
  // The file size limit makes the write of the new file fail (this works for root as well).
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 2048;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = c->Save();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(c->GetLastError(), lang_.GetAppMiss("MSG_ERROR_WRITE_FILE") + "config.xml");
  EXPECT_EQ(TempDir::Read(ConfigFile()), old);
  EXPECT_EQ(Listing(dir_.path()), "config.xml\n");  // no temporary file left
}

}  // namespace
