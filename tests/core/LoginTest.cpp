// Logins: the local table of users and levels, and cloud accounts against a real local TLS
// server whose CA the fixture makes and enciphers into the certificate store "qrb.zpy".
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/BackgroundWork.h"
#include "core/Cipher.h"
#include "core/Config.h"
#include "core/SiteSettings.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

// ---- local users (documented default site settings) ----

struct LocalCase {
  const char* user;
  const char* pass;
  int level;
};

void PrintTo(const LocalCase& c, std::ostream* os) { *os << "'" << c.user << "'/'" << c.pass << "'"; }

class LocalLogin : public ::testing::TestWithParam<LocalCase> {
 protected:
  void SetUp() override { SetSiteSettings(SiteSettings::Defaults()); }
};

TEST_P(LocalLogin, GivesTheLevelOfTheFirstMatchingPair) {
  const LocalCase& c = GetParam();
  CConfig config;
  config.Login(wxS("someone"), wxS("instal"));  // a previous successful login
  int level = config.Login(wxString::FromUTF8(c.user), wxString::FromUTF8(c.pass));
  EXPECT_EQ(level, c.level);
  EXPECT_EQ(config.privLevel, c.level);
  EXPECT_FALSE(config.cloudLogin);
  if (c.level == PRIV_NONE) {
    EXPECT_EQ(config.GetSysUser(), "someone");  // a refused login changes nothing
    EXPECT_EQ(config.GetSysPass(), "instal");
  } else {
    EXPECT_EQ(config.GetSysUser(), wxString::FromUTF8(c.user));
    EXPECT_EQ(config.GetSysPass(), wxString::FromUTF8(c.pass));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocalLogin,
    ::testing::Values(LocalCase{"engineer", "pelm5eng", PRIV_ENGINEER},  // site engineer password
                      LocalCase{"engineer", "eng4code", PRIV_ENGINEER_CODE},
                      LocalCase{"Engineer", "eng4code", PRIV_NONE},  // names are exact
                      LocalCase{"engineer", "instal", PRIV_INSTAL},
                      LocalCase{"produccion", "prod2026", PRIV_PRODUCCION},
                      LocalCase{"admin", "admin123", PRIV_ADMIN},
                      LocalCase{"master", "master1", PRIV_MASTER},
                      LocalCase{"master", "admin123", PRIV_NONE},
                      LocalCase{"admin", "flash123", PRIV_NONE},  // the flash entry is never compared
                      LocalCase{"anyone", "instal", PRIV_INSTAL},
                      LocalCase{"", "instal", PRIV_INSTAL},
                      LocalCase{"admin", "ADMIN123", PRIV_NONE},
                      LocalCase{"admin", "", PRIV_NONE},
                      LocalCase{"produccion", "Tamper", PRIV_NONE}));

TEST(LocalLoginEdge, SamePasswordForCodeAndInstalLetsAnyNameIn) {
  SiteSettings s = SiteSettings::Defaults();
  s.engDefaults["code"] = "same";
  s.engDefaults["instal"] = "same";
  SetSiteSettings(s);
  CConfig config;
  EXPECT_EQ(config.Login(wxS("Engineer"), wxS("same")), PRIV_INSTAL);
  EXPECT_EQ(config.Login(wxS("engineer"), wxS("same")), PRIV_ENGINEER_CODE);
}

// ---- cloud accounts ----
// The exchange with the server runs on a thread of its own while the GUI thread waits under the
// GUI seam's progress dialog (here the scripted one).

class CloudLogin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new tlstest::Pki(tlstest::MakePki({"localhost"}, {"127.0.0.1"}));
  }
  static void TearDownTestSuite() { delete pki_; }

  void SetUp() override {
    SiteSettings s = SiteSettings::Defaults();
    s.appAesKey = "0123456789ABCDEF";  // fixed test keys
    s.legacyAppAesKey = "TestLegacyKey16!";
    SetSiteSettings(s);
    ASSERT_TRUE(CipherTextToFile(pki_->caCertPem, dir_.file("qrb.zpy")));
    StartServer(*pki_);
  }

  void StartServer(const tlstest::Pki& pki) {
    server_ = std::make_unique<tlstest::Server>(pki);
    std::string error;
    ASSERT_TRUE(server_->Start(0, &error)) << error;
  }

  // A configuration pointing at the test server's request endpoint (cloud port = its port + 1).
  std::unique_ptr<CConfig> Config(const char* host = "127.0.0.1") {
    auto c = std::make_unique<CConfig>();
    c->SetFolder(dir_.path());
    c->SetParamTcpIp(wxS("ipclouddest"), host);
    c->SetParamTcpIp(wxS("ipcloudport"), std::to_string(server_->Port() + 1));
    return c;
  }

  static tlstest::Pki* pki_;
  ScriptedUi ui_;
  TempDir dir_;
  std::unique_ptr<tlstest::Server> server_;
};

tlstest::Pki* CloudLogin::pki_ = nullptr;

// Waits (bounded) until no request abandoned by a cancel is still running.
bool NoRequestLeft() {
  for (int i = 0; i < 1000 && background::Running() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return background::Running() == 0;
}

struct CloudCase {
  const char* name;
  std::vector<std::string> records;
  int level;
  int count;
  bool cloud;
};

void PrintTo(const CloudCase& c, std::ostream* os) { *os << c.name; }

class CloudAnswers : public CloudLogin, public ::testing::WithParamInterface<CloudCase> {};

TEST_P(CloudAnswers, LevelCountAndFlagFollowTheAnswer) {
  const CloudCase& c = GetParam();
  server_->Push(tlstest::Reply::Records(c.records, 30, /*closeAfter=*/false));
  auto config = Config();
  int level = config->Login(wxS("user@example.com"), wxS("pa\"ss\\word"));
  EXPECT_EQ(level, c.level);
  EXPECT_EQ(config->privLevel, c.level);
  EXPECT_EQ(config->cloudLogin, c.cloud);
  EXPECT_EQ(config->GetDeviceCount(), c.count);
  EXPECT_EQ(config->GetSysUser(), c.level >= 0 ? wxString("user@example.com") : wxString());
  EXPECT_EQ(ui_.Count("ProgressBegin"), 1);
  EXPECT_FALSE(ui_.ProgressActive());
  ASSERT_TRUE(server_->WaitHandled(1, 10000));
  // The request as the server received it: unformatted JSON (each key followed by " : ", members
  // separated by a comma alone), escaped, CR LF.
  EXPECT_EQ(server_->Received(), std::vector<std::string>{"{\"Login\" : \"user@example.com\",\"pass\" : "
                                                          "\"pa\\\"ss\\\\word\",\"Op\" : \"getcount\"}\r\n"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, CloudAnswers,
    ::testing::Values(
        CloudCase{"AboveFourIsCapped", {"{\"count\":3,\"privlevel\":7}\r\n"}, 4, 3, true},
        CloudCase{"LevelZeroIsALogin", {"{\"count\":0,\"privlevel\":0}\r\n"}, 0, 0, true},
        CloudCase{"NegativeRefuses", {"{\"count\":5,\"privlevel\":-1}\r\n"}, -1, 5, false},
        CloudCase{"BareWord", {"ERROR\r\n"}, -1, 0, false},
        CloudCase{"NoPrivlevel", {"{\"count\":2}\r\n"}, -1, 0, false},
        CloudCase{"PrivlevelNotAnInteger", {"{\"count\":2,\"privlevel\":\"3\"}\r\n"}, -1, 0, false},
        CloudCase{"MissingCountReadsZero", {"{\"privlevel\":2}\r\n"}, 2, 0, true},
        CloudCase{"CommentsTolerated", {"/* ok */ {\"privlevel\":1, \"count\":4} // end\r\n"}, 1, 4, true},
        CloudCase{"SeveralRecords", {"{\"count\":", "12,\"privlevel\"", ":3,\"devices\":[]}\r\n"}, 3, 12, true}));

TEST_F(CloudLogin, AnAtSignAlwaysGoesToTheCloudAndTheAnswerIsKept) {
  server_->Push(tlstest::Reply::Text("{\"count\":1,\"privlevel\":2,\"list\":[\"A\"]}\r\n"));
  auto config = Config();
  // A local password with a cloud-looking name is not checked locally.
  EXPECT_EQ(config->Login(wxS("admin@x"), wxS("admin123")), 2);
  EXPECT_EQ(config->GetJSONDevices(), "{\"count\":1,\"privlevel\":2,\"list\":[\"A\"]}\r\n");
  EXPECT_EQ(server_->Accepted(), 1);
}

TEST_F(CloudLogin, NoConfiguredHostIsRefusedWithATextAndContactsNobody) {
  // A server listens on the local address: a login without a server must not end up there.
  server_->SetDefault(tlstest::Reply::Text("{\"privlevel\":1}"));
  auto config = std::make_unique<CConfig>();
  config->SetFolder(dir_.path());
  config->SetParamTcpIp(wxS("ipcloudport"), std::to_string(server_->Port() + 1));
  EXPECT_EQ(config->Login(wxS("a@b"), wxS("p")), PRIV_NONE);
  EXPECT_EQ(config->GetLastError(), "MSG_ERROR_CLOUD_NOSERVER");
  EXPECT_FALSE(config->cloudLogin);
  EXPECT_EQ(config->GetSessionServer(), "");
  EXPECT_EQ(server_->Accepted(), 0);
  // With the server set, the same login goes there, and the earlier text is gone.
  config->SetSessionServer(wxS("127.0.0.1"));
  EXPECT_EQ(config->Login(wxS("a@b"), wxS("p")), 1);
  EXPECT_EQ(config->GetLastError(), "");
}

TEST_F(CloudLogin, UntrustedServersNeverSeeThePassword) {
  // The store holds another CA.
  tlstest::Pki other = tlstest::MakePki();
  ASSERT_TRUE(CipherTextToFile(other.caCertPem, dir_.file("qrb.zpy")));
  server_->SetDefault(tlstest::Reply::Text("{\"count\":1,\"privlevel\":4}\r\n"));
  auto config = Config();
  EXPECT_EQ(config->Login(wxS("a@b"), wxS("secret")), PRIV_NONE);
  EXPECT_FALSE(config->cloudLogin);

  // The right CA, but a certificate made for other names, reached by name and by address.
  tlstest::Pki wrongNames = tlstest::MakePki({"cloud.example.net"}, {"10.1.2.3"}, "cloud.example.net");
  ASSERT_TRUE(CipherTextToFile(wrongNames.caCertPem, dir_.file("qrb.zpy")));
  StartServer(wrongNames);
  server_->SetDefault(tlstest::Reply::Text("{\"count\":1,\"privlevel\":4}\r\n"));
  for (const char* host : {"localhost", "127.0.0.1"}) {
    auto c = Config(host);
    EXPECT_EQ(c->Login(wxS("a@b"), wxS("secret")), PRIV_NONE) << host;
  }
  server_->WaitHandled(2, 5000);
  EXPECT_EQ(server_->Handshakes(), 0);
  EXPECT_TRUE(server_->Received().empty());
}

TEST_F(CloudLogin, CertificateStoreImportAndAbsence) {
  ASSERT_EQ(unlink(dir_.file("qrb.zpy").c_str()), 0);
  server_->SetDefault(tlstest::Reply::Text("{\"privlevel\":3}"));
  EXPECT_EQ(Config()->Login(wxS("a@b"), wxS("p")), PRIV_NONE);  // no store at all
  EXPECT_EQ(server_->Accepted(), 0);

  // A symbolic link named like the import file is not taken.
  ASSERT_TRUE(TempDir::Write(dir_.file("elsewhere.pem"), pki_->caCertPem));
  ASSERT_EQ(symlink(dir_.file("elsewhere.pem").c_str(), dir_.file("talvane.pem").c_str()), 0);
  EXPECT_EQ(Config()->Login(wxS("a@b"), wxS("p")), PRIV_NONE);
  EXPECT_FALSE(TempDir::Exists(dir_.file("qrb.zpy")));
  ASSERT_EQ(unlink(dir_.file("talvane.pem").c_str()), 0);

  // A plain import file is enciphered into the store and removed; later logins use the store.
  ASSERT_TRUE(TempDir::Write(dir_.file("talvane.pem"), pki_->caCertPem));
  EXPECT_EQ(Config()->Login(wxS("a@b"), wxS("p")), 3);
  EXPECT_FALSE(TempDir::Exists(dir_.file("talvane.pem")));
  ASSERT_TRUE(TempDir::Exists(dir_.file("qrb.zpy")));
  std::string plain;
  ASSERT_TRUE(UnCipherFileToText(dir_.file("qrb.zpy"), plain, false));
  EXPECT_NE(plain.find("BEGIN CERTIFICATE"), std::string::npos);
  EXPECT_EQ(Config()->Login(wxS("a@b"), wxS("p")), 3);
  EXPECT_FALSE(TempDir::Exists(dir_.file("qrb.pem")));  // no plain copy is ever written
}

// The window keeps running while the server is asked: this server answers only once the GUI
// thread has let the toolkit run three times during the wait (which it cannot do while it is
// itself the one waiting for the answer).
TEST_F(CloudLogin, TheWindowKeepsRunningWhileTheServerIsAsked) {
  auto gate = std::make_shared<tlstest::Gate>();
  server_->Push(tlstest::Reply::AfterGate(gate, "{\"count\":2,\"privlevel\":3}\r\n"));
  int yields = 0;
  ui_.onIdle = [&] {
    if (++yields == 3) gate->Open();
  };
  auto config = Config();
  EXPECT_EQ(config->Login(wxS("a@b"), wxS("p")), 3);
  EXPECT_TRUE(config->cloudLogin);
  EXPECT_GE(yields, 3);
  EXPECT_EQ(ui_.Count("ProgressBegin"), 1);
  EXPECT_EQ(ui_.Count("ProgressEnd"), 1);
  EXPECT_FALSE(ui_.ProgressActive());
}

// A server that takes the request and never answers: Cancel gives the window back with the
// reason, the login is refused and changes nothing else; the abandoned exchange ends on its own,
// and the next login is asked afresh.
TEST_F(CloudLogin, CancelWhileTheServerIsSilentRefusesWithTheReason) {
  server_->Push(tlstest::Reply::Silent());
  server_->Push(tlstest::Reply::Text("{\"count\":1,\"privlevel\":2}\r\n"));
  auto config = Config();
  ASSERT_EQ(config->Login(wxS("someone"), wxS("instal")), PRIV_INSTAL);
  // Cancelled once the server holds the request, so the next login meets the next server reply.
  bool armed = false;
  ui_.onIdle = [&] {
    if (!armed && server_->Handshakes() > 0) {
      armed = true;
      ui_.CancelProgressAt(1);
    }
  };
  EXPECT_EQ(config->Login(wxS("a@b"), wxS("p")), PRIV_NONE);
  EXPECT_TRUE(armed);
  EXPECT_EQ(config->privLevel, PRIV_NONE);
  EXPECT_FALSE(config->cloudLogin);
  EXPECT_EQ(config->GetLastError(), "MSG_ERROR_USER_ABORT");
  EXPECT_EQ(config->GetSysUser(), "someone");
  EXPECT_FALSE(ui_.ProgressActive());

  ui_.onIdle = nullptr;
  EXPECT_EQ(config->Login(wxS("a@b"), wxS("p")), 2);
  EXPECT_EQ(config->GetLastError(), "");
  EXPECT_TRUE(config->cloudLogin);

  server_.reset();  // lets the silent connection go
  EXPECT_TRUE(NoRequestLeft());
}

TEST_F(CloudLogin, SilentOrClosingServerRefuses) {
  server_->Push(tlstest::Reply::CloseNow());
  server_->Push(tlstest::Reply::Silent());
  auto config = Config();
  EXPECT_EQ(config->Login(wxS("a@b"), wxS("p")), PRIV_NONE);
  EXPECT_EQ(config->Login(wxS("a@b"), wxS("p")), PRIV_NONE);
  EXPECT_FALSE(config->cloudLogin);
}

}  // namespace
