// The certificate store and its plain import file: only an import that holds usable certificates
// replaces the store; anything else is kept aside, renamed, with a message, and the store stays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/CertStore.h"
#include "core/Cipher.h"
#include "core/SiteSettings.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

class CertStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stored_ = new tlstest::Pki(tlstest::MakePki());
    imported_ = new tlstest::Pki(tlstest::MakePki());
  }
  static void TearDownTestSuite() {
    delete stored_;
    delete imported_;
  }
  void SetUp() override {
    SiteSettings s = SiteSettings::Defaults();
    s.appAesKey = "0123456789ABCDEF";
    SetSiteSettings(s);
  }
  void TearDown() override { SetSiteSettings(SiteSettings::Defaults()); }

  std::string Store() const { return dir_.file("qrb.zpy"); }
  std::string Import() const { return dir_.file("talvane.pem"); }

  static tlstest::Pki* stored_;
  static tlstest::Pki* imported_;
  TempDir dir_;
  ScriptedUi ui_;
};

tlstest::Pki* CertStoreTest::stored_ = nullptr;
tlstest::Pki* CertStoreTest::imported_ = nullptr;

TEST_F(CertStoreTest, AGoodImportReplacesTheStoreOwnerOnlyAndIsRemoved) {
  ASSERT_TRUE(CipherTextToFile(stored_->caCertPem, Store()));
  ASSERT_TRUE(TempDir::Write(Import(), imported_->caCertPem));
  std::string ca, error;
  ASSERT_TRUE(certstore::LoadCa(dir_.path(), ca, &error)) << error;
  EXPECT_EQ(ca.substr(0, imported_->caCertPem.size()), imported_->caCertPem);
  EXPECT_FALSE(TempDir::Exists(Import()));
  struct stat st;
  ASSERT_EQ(stat(Store().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ui_.Count("Inform"), 0);
}

// The store is read as every enciphered file is: with two of its lines exchanged each line still
// passes its own check, but the certificate would come back garbled; the store is refused as
// damaged instead.
TEST_F(CertStoreTest, AStoreWithLinesOutOfPlaceIsDamaged) {
  ASSERT_TRUE(CipherTextToFile(stored_->caCertPem, Store()));
  std::string ca, error;
  ASSERT_TRUE(certstore::LoadCa(dir_.path(), ca, &error)) << error;
  std::string text = TempDir::Read(Store());
  const size_t second = text.find("\r\n") + 2, third = text.find("\r\n", second) + 2;
  const size_t fourth = text.find("\r\n", third) + 2;
  text = text.substr(0, second) + text.substr(third, fourth - third) + text.substr(second, third - second) +
         text.substr(fourth);
  ASSERT_TRUE(TempDir::Write(Store(), text));
  EXPECT_FALSE(certstore::LoadCa(dir_.path(), ca, &error));
  EXPECT_TRUE(ca.empty());
  EXPECT_EQ(error, Store() + " is damaged");
  EXPECT_EQ(TempDir::Read(Store()), text);
}

struct BadImport {
  const char* name;
  std::string (*bytes)(const tlstest::Pki&);
};

void PrintTo(const BadImport& c, std::ostream* os) { *os << c.name; }

class CertStoreBadImport : public CertStoreTest, public ::testing::WithParamInterface<BadImport> {};

TEST_P(CertStoreBadImport, KeepsTheStoreAndTheFileAsideWithAMessage) {
  const std::string bad = GetParam().bytes(*imported_);
  ASSERT_TRUE(CipherTextToFile(stored_->caCertPem, Store()));
  const std::string storeBytes = TempDir::Read(Store());
  ASSERT_TRUE(TempDir::Write(Import(), bad));

  std::string ca, error;
  ASSERT_TRUE(certstore::LoadCa(dir_.path(), ca, &error)) << error;
  EXPECT_EQ(ca.substr(0, stored_->caCertPem.size()), stored_->caCertPem) << "the old store still serves";
  EXPECT_EQ(TempDir::Read(Store()), storeBytes);
  EXPECT_FALSE(TempDir::Exists(Import()));
  EXPECT_EQ(TempDir::Read(Import() + ".bad"), bad) << "kept as it was";
  ASSERT_EQ(ui_.Count("Inform"), 1);
  EXPECT_EQ(ui_.Last("Inform")->value, UiServices::KIND_WARNING);
  EXPECT_EQ(ui_.Last("Inform")->text, wxString::FromUTF8(Import() + " holds no usable certificate; the certificate store "
                                                                     "was left as it was and the file was renamed " +
                                                          Import() + ".bad"));

  // A second bad import never overwrites the first one kept aside; without a store the reason
  // names the refused import.
  ASSERT_EQ(unlink(Store().c_str()), 0);
  ASSERT_TRUE(TempDir::Write(Import(), "second"));
  EXPECT_FALSE(certstore::LoadCa(dir_.path(), ca, &error));
  EXPECT_TRUE(ca.empty());
  EXPECT_NE(error.find(Import() + " holds no usable certificate"), std::string::npos) << error;
  EXPECT_EQ(TempDir::Read(Import() + ".bad"), bad);
  EXPECT_EQ(TempDir::Read(Import() + ".bad.1"), "second");
  EXPECT_FALSE(TempDir::Exists(Store()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CertStoreBadImport,
    ::testing::Values(
        BadImport{"Garbage", [](const tlstest::Pki&) { return std::string("this is no certificate\n"); }},
        BadImport{"Empty", [](const tlstest::Pki&) { return std::string(); }},
        BadImport{"Binary", [](const tlstest::Pki&) { return std::string("\x00\xff\x30\x82\x01\x0a\n\r", 8); }},
        BadImport{"Truncated", [](const tlstest::Pki& p) { return p.caCertPem.substr(0, p.caCertPem.size() / 2); }},
        BadImport{"MarkersAroundNonsense",
                  [](const tlstest::Pki&) {
                    return std::string("-----BEGIN CERTIFICATE-----\nbm9uc2Vuc2U=\n-----END CERTIFICATE-----\n");
                  }},
        BadImport{"PrivateKeyOnly", [](const tlstest::Pki& p) { return p.keyPem; }},
        // Usable by the TLS library as it stands, but the store cannot keep a NUL byte: what it
        // would give back is not what was checked.
        BadImport{"NulByte", [](const tlstest::Pki& p) { return p.caCertPem + std::string("\0\n", 2); }},
        // Usable by the TLS library, but a line longer than an enciphered line can hold.
        BadImport{"LineTooLongForTheStore",
                  [](const tlstest::Pki& p) { return std::string(2000, '#') + "\n" + p.caCertPem; }}),
    [](const ::testing::TestParamInfo<BadImport>& info) { return std::string(info.param.name); });

}  // namespace
