// The upload of an installation to the cloud, captured by a local TLS server whose CA the fixture
// makes and enciphers into the certificate store: the request's shape, the two questions, the
// result with and without an installation file, servers that cannot be trusted, and a server
// that never answers while the window keeps running and the user cancels.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "core/BackgroundWork.h"
#include "core/Cipher.h"
#include "core/Tls.h"
#include "session/files/FilesFixture.h"
#include "link/Logger.h"
#include "platform/Json.h"
#include "tools/tls-test-server/CloudScript.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

constexpr const char* kUser = "user@example.com";
constexpr const char* kPass = "pa\"ss\\wörd";
constexpr const char* kLoginAnswer = "{\"privlevel\":4,\"count\":2}";

class RecordingSink : public ILogSink {
 public:
  void AppendLines(const std::vector<LogLine>& lines) override {
    for (const auto& l : lines) text += l.Text() + "\n";
  }
  void RemoveFront(size_t) override {}
  wxString text;
};

class Upload : public FilesFixture {
 protected:
  static void SetUpTestSuite() { pki_ = new tlstest::Pki(tlstest::MakePki({"localhost"}, {"127.0.0.1"})); }
  static void TearDownTestSuite() { delete pki_; }

  void SetUp() override {
    ASSERT_TRUE(CipherTextToFile(pki_->caCertPem, dir.file("qrb.zpy")));
    StartServer(*pki_);
    session.certFolder = dir.path();
    session.config.SetFolder(wxString::FromUTF8(dir.path()));
    session.logger.SetSink(&sink);
  }

  void StartServer(const tlstest::Pki& pki) {
    server = std::make_unique<tlstest::Server>(pki);
    std::string error;
    ASSERT_TRUE(server->Start(0, &error)) << error;
    session.config.SetSessionServer("127.0.0.1");
    session.config.SetParamTcpIp("ipcloudport", wxString::Format("%d", server->Port() + 1));
  }

  // A cloud account logged in through the same server; the session knows it.
  void LogIn() {
    server->Push(tlstest::Reply::Text(kLoginAnswer));
    ASSERT_EQ(session.config.Login(kUser, wxString::FromUTF8(kPass)), 4);
    session.fromLogin = true;
    session.privLevel = 4;
  }

  // The installation from a cloud record (no file name).
  void OpenCloudRecord() {
    ASSERT_TRUE(session.OpenProfileCloud(
        "{\"tdevice\":64,\"codis\":{\"CDD\":\"7\"},\"dades\":{\"name\":\"Cloud site\"},\"SN\":\"0A0B0C0D\"}", "230"))
        << session.GetLastError();
  }

  // The request of the n-th connection, parsed.
  wxJSONValue Request(size_t n, std::string* raw = nullptr) {
    EXPECT_TRUE(server->WaitHandled(static_cast<int>(n + 1), 5000));
    auto received = server->Received();
    EXPECT_GT(received.size(), n);
    if (received.size() <= n) return wxJSONValue();
    if (raw) *raw = received[n];
    wxJSONValue v;
    wxJSONReader reader;
    EXPECT_EQ(reader.Parse(received[n], &v), 0) << received[n];
    return v;
  }

  // Index of the first call of that kind in the scripted seam's record, or -1.
  int FirstCall(const std::string& what) const {
    for (size_t i = 0; i < ui.calls.size(); ++i)
      if (ui.calls[i].what == what) return static_cast<int>(i);
    return -1;
  }

  // A request abandoned at Cancel ends by itself once its server is gone; no test leaves one
  // running into the next.
  static bool RequestsEnded() {
    for (int i = 0; i < 1000 && background::Running() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return background::Running() == 0;
  }

  static tlstest::Pki* pki_;
  std::unique_ptr<tlstest::Server> server;
  RecordingSink sink;
};

tlstest::Pki* Upload::pki_ = nullptr;

TEST_F(Upload, CloudInstallationIsUploadedAsOneUnformattedLineAndNoFileIsWritten) {
  LogIn();
  OpenCloudRecord();
  Set("6FA", "X&Y_Z");
  const std::string keyText = Val("6FA");
  ui.QueueText("12345678");  // serial number: 8 characters are taken
  ui.QueueText("Renamed site");
  server->Push(tlstest::Reply::Text("{\"result\":\"ok\"}"));

  EXPECT_TRUE(session.SaveProfile()) << session.GetLastError();

  // The two questions, each with its text as message and caption.
  std::vector<ScriptedUi::Call> prompts;
  for (const ScriptedUi::Call& c : ui.calls)
    if (c.what == "PromptText") prompts.push_back(c);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].title, "Serial Number");
  EXPECT_EQ(prompts[0].text, "Serial Number");
  EXPECT_EQ(prompts[1].title, "Name");
  EXPECT_EQ(session.devSN, "12345678");
  EXPECT_EQ(session.profile.GetDataObj()->getname(), "Renamed site");

  std::string raw;
  wxJSONValue req = Request(1, &raw);
  // One unformatted line: no line break but the final CR LF; keys followed by " : ".
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
  EXPECT_EQ(raw.find_first_of("\r\n"), raw.size() - 2);
  EXPECT_EQ(raw[0], '{');
  EXPECT_NE(raw.find("\"Op\" : \"save\""), std::string::npos) << raw;
  EXPECT_EQ(req["Op"].AsString(), "save");
  EXPECT_EQ(req["Login"].AsString(), kUser);
  EXPECT_EQ(req["pass"].AsString(), wxString::FromUTF8(kPass));
  EXPECT_EQ(req["SN"].AsString(), "12345678");

  // Every value a string: the seventeen data members and one member per key.
  const wxJSONValue& dades = req["dades"];
  EXPECT_EQ(dades.Size(), 17);
  for (const wxString& name : dades.GetMemberNames()) EXPECT_TRUE(dades[name].IsString()) << name;
  EXPECT_EQ(dades["name"].AsString(), "Renamed site");
  EXPECT_EQ(dades["conType"].AsString(), "3");
  EXPECT_EQ(dades["port"].AsString(), "0");
  const wxJSONValue& codis = req["codis"];
  EXPECT_EQ(codis.Size(), session.profile.GetControlPanel()->GetNumpKeys());
  for (const wxString& name : codis.GetMemberNames()) EXPECT_TRUE(codis[name].IsString()) << name;
  EXPECT_EQ(codis["CDD"].AsString(), "7");
  EXPECT_EQ(codis["6FA"].AsString(), wxString::FromUTF8(keyText));  // no '_' for '&' here
  EXPECT_NE(keyText.find('&'), std::string::npos);

  // Every key's initial value is its value now; no file was written; nothing reached the log.
  CModel* m = session.profile.GetControlPanel();
  for (int i = 0; i < m->GetNumpKeys(); ++i) EXPECT_EQ(m->GetpKey(i)->GetStringIniVal(), m->GetpKey(i)->GetStringVal());
  EXPECT_EQ(ListFiles(dir.path()), std::set<std::string>{"qrb.zpy"});
  session.logger.Flush();
  EXPECT_EQ(sink.text.Find("pa\""), wxNOT_FOUND);
  EXPECT_EQ(sink.text.Find("\"Op\""), wxNOT_FOUND);
}

struct Answers {
  const char* name;
  bool serialGiven;
  const char* serial;  // answer to the serial question (when given)
  bool nameGiven;
  const char* name2;
};

class Questions : public Upload, public ::testing::WithParamInterface<Answers> {};

TEST_P(Questions, WrongLengthOrCancelKeepsTheSerialAndCancelKeepsTheName) {
  const Answers& a = GetParam();
  LogIn();
  OpenCloudRecord();
  if (a.serialGiven) ui.QueueText(a.serial);
  else ui.QueueTextCancel();
  if (a.nameGiven) ui.QueueText(a.name2);
  else ui.QueueTextCancel();
  server->Push(tlstest::Reply::Text("{}"));
  EXPECT_TRUE(session.SaveProfile()) << session.GetLastError();
  EXPECT_EQ(session.devSN, "0A0B0C0D");
  EXPECT_EQ(session.profile.GetDataObj()->getname(), a.nameGiven ? a.name2 : "Cloud site");
  EXPECT_EQ(Request(1)["SN"].AsString(), "0A0B0C0D");
}

INSTANTIATE_TEST_SUITE_P(Cases, Questions,
                         ::testing::Values(Answers{"Seven", true, "1234567", true, "Seven"},
                                           Answers{"Nine", true, "123456789", false, ""},
                                           Answers{"CancelBoth", false, "", false, ""},
                                           Answers{"EmptyNameIsAnAnswer", false, "", true, ""}),
                         [](const ::testing::TestParamInfo<Answers>& i) { return std::string(i.param.name); });

TEST_F(Upload, FailedUploadWithoutAFileIsTheResultWithItsReason) {
  LogIn();
  OpenCloudRecord();
  ui.QueueText("0A0B0C0D");
  ui.QueueText("Cloud site");
  server->Push(tlstest::Reply::CloseNow());  // no answer
  EXPECT_FALSE(session.SaveProfile());
  EXPECT_EQ(session.GetLastError().rfind("MSG_ERROR_CLOUD_UPLOAD", 0), 0u) << session.GetLastError();
  EXPECT_GT(session.GetLastError().size(), std::string("MSG_ERROR_CLOUD_UPLOAD").size());
  EXPECT_EQ(ListFiles(dir.path()), std::set<std::string>{"qrb.zpy"});
}

TEST_F(Upload, OnlyAnUploadTheServerAnsweredClearsTheChanges) {
  // Without a file the server is where the installation is saved: a failed upload leaves the
  // changes and the values pending (the next send still sends them), a good one clears both.
  LogIn();
  OpenCloudRecord();
  Set("CDD", "9");
  ASSERT_TRUE(session.isToSaveProfile());
  CProfileKey* key = Key("CDD");
  const std::string initialBefore = key->GetStringIniVal();
  ASSERT_NE(initialBefore, key->GetStringVal());

  ui.QueueText("0A0B0C0D");
  ui.QueueText("Renamed");
  server->Push(tlstest::Reply::CloseNow());
  panel.calls.clear();
  EXPECT_FALSE(session.SaveProfile());
  EXPECT_TRUE(session.isToSaveProfile());
  EXPECT_EQ(key->GetStringIniVal(), initialBefore) << "not taken as saved";
  // The new name reached the data: a shown installation-data panel is refreshed from it.
  EXPECT_EQ(session.profile.GetDataObj()->getname(), "Renamed");
  ASSERT_GE(panel.calls.size(), 2u);
  EXPECT_EQ(panel.calls.front(), "ApplyValues");
  EXPECT_NE(std::find(panel.calls.begin(), panel.calls.end(), "UpdateValues"), panel.calls.end());

  ui.QueueText("0A0B0C0D");
  ui.QueueText("Renamed");
  server->Push(tlstest::Reply::Text("{\"result\":\"ok\"}"));
  EXPECT_TRUE(session.SaveProfile()) << session.GetLastError();
  EXPECT_FALSE(session.isToSaveProfile());
  EXPECT_EQ(key->GetStringIniVal(), "9");
}

TEST_F(Upload, FailedUploadBesideAFileIsAWarningAndTheFileIsSaved) {
  LogIn();
  ASSERT_TRUE(NewDemo());
  ui.QueueText("");
  ui.QueueText("Site A");
  server->Push(tlstest::Reply::CloseNow());
  std::string path = dir.file("site.qvi");
  EXPECT_TRUE(session.SaveProfile(path)) << session.GetLastError();
  EXPECT_FALSE(session.isToSaveProfile());
  EXPECT_TRUE(TempDir::Exists(path));
  const ScriptedUi::Call* warning = ui.Last("Inform");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->title, "MSG_DLG_TIT_WARNING");
  EXPECT_EQ(warning->value, UiServices::KIND_WARNING);
  EXPECT_TRUE(warning->text.StartsWith("MSG_ERROR_CLOUD_UPLOAD"));
}

TEST_F(Upload, UploadAndFileBothMadeWhenTheServerAnswers) {
  LogIn();
  ASSERT_TRUE(NewDemo());
  ui.QueueText("");
  ui.QueueText("Site A");
  server->Push(tlstest::Reply::Text("{}"));
  std::string path = dir.file("site.qvi");
  ui.calls.clear();
  EXPECT_TRUE(session.SaveProfile(path)) << session.GetLastError();
  EXPECT_TRUE(TempDir::Exists(path));
  EXPECT_EQ(ui.Count("Inform"), 0) << (ui.Last("Inform") ? ui.Last("Inform")->text : wxString());
  EXPECT_EQ(Request(1)["dades"]["name"].AsString(), "Site A");
}

TEST_F(Upload, ServersThatDoNotVerifyNeverSeeThePassword) {
  LogIn();
  OpenCloudRecord();
  // A server whose certificate another CA signed, then one made for another host name.
  const tlstest::Pki other = tlstest::MakePki({"localhost"}, {"127.0.0.1"});
  const tlstest::Pki wrongName = [&] {
    tlstest::Pki p = tlstest::MakePki({"elsewhere.example"}, {"10.9.9.9"}, "elsewhere.example");
    return p;
  }();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 0) {
      StartServer(other);
    } else {
      // Same CA as the store, but the certificate names another host.
      ASSERT_TRUE(CipherTextToFile(wrongName.caCertPem, dir.file("qrb.zpy")));
      StartServer(wrongName);
    }
    server->SetDefault(tlstest::Reply::Text("{}"));
    ui.QueueText("0A0B0C0D");
    ui.QueueText("Cloud site");
    EXPECT_FALSE(session.SaveProfile());
    EXPECT_TRUE(server->Received().empty()) << "nothing, and so no password, reaches an untrusted server";
  }
}

TEST_F(Upload, MissingCertificateStoreFailsWithoutConnecting) {
  LogIn();
  OpenCloudRecord();
  std::remove(dir.file("qrb.zpy").c_str());
  const int before = server->Accepted();
  ui.QueueText("0A0B0C0D");
  ui.QueueText("Cloud site");
  EXPECT_FALSE(session.SaveProfile());
  EXPECT_EQ(server->Accepted(), before);
}

// Which installations a cancelled upload leaves how: without a file the save failed and nothing
// counts as saved; beside a file, the file is saved and the user is warned that the cloud was not.
struct CancelCase {
  const char* name;
  bool withFile;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelledUpload : public Upload, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledUpload, ASilentServerLeavesTheWindowRunningAndCancelEndsTheUpload) {
  const CancelCase& c = GetParam();
  LogIn();
  const std::string file = dir.file("site.qvi");
  if (c.withFile) {
    ASSERT_TRUE(NewDemo());
    session.profile.SetFileName(file);
  } else {
    OpenCloudRecord();
  }
  Set("CDD", "9");
  CProfileKey* key = Key("CDD");
  const std::string initialBefore = key->GetStringIniVal();
  ASSERT_NE(initialBefore, "9");
  ui.QueueText("");
  ui.QueueText("Site");
  ui.calls.clear();

  // The server takes the request and never answers; it says when the request is in.
  auto arrived = std::make_shared<std::atomic<bool>>(false);
  server->Push(tlstest::Reply::Handler([arrived](tlstest::Connection& conn) {
    std::string line;
    conn.ReadLine(line, 10000);
    conn.Record(line);
    *arrived = true;
    char buffer[256];
    while (conn.Read(buffer, sizeof buffer, 100) >= 0) {
    }
  }));
  // While the request waits at the server the GUI thread keeps running events under the progress
  // dialog, with the installation marked busy; after a few rounds the user presses Cancel.
  int waitingYields = 0;
  bool markedBusy = true;
  ui.onIdle = [&] {
    if (!arrived->load()) return;
    markedBusy = markedBusy && session.IsExchangeRunning() && ui.ProgressActive();
    if (++waitingYields == 5) ui.CancelProgressAt(1);
  };

  const bool ok = session.SaveProfile();
  ui.onIdle = nullptr;

  EXPECT_TRUE(arrived->load());
  EXPECT_GE(waitingYields, 5);
  EXPECT_TRUE(markedBusy);
  EXPECT_FALSE(session.IsExchangeRunning());
  EXPECT_FALSE(ui.ProgressActive());
  // The questions come first, then the one progress dialog of the upload.
  const int begin = FirstCall("ProgressBegin");
  ASSERT_GE(begin, 0);
  EXPECT_EQ(ui.Count("ProgressBegin"), 1);
  EXPECT_EQ(ui.calls[static_cast<size_t>(begin)].title, "Cloud");
  EXPECT_GT(begin, FirstCall("PromptText") + 1);
  EXPECT_GE(ui.Count("ProgressUpdate"), 5);

  const wxString reason = "MSG_ERROR_CLOUD_UPLOAD" + wxString("cancelled by the user");
  if (c.withFile) {
    EXPECT_TRUE(ok) << session.GetLastError();
    EXPECT_TRUE(TempDir::Exists(file));
    ASSERT_NE(ui.Last("Inform"), nullptr);
    EXPECT_EQ(ui.Last("Inform")->text, reason);
    EXPECT_EQ(ui.Last("Inform")->value, UiServices::KIND_WARNING);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(session.GetLastError(), reason.ToStdString());
    EXPECT_TRUE(session.isToSaveProfile()) << "the changes are still to be saved";
    EXPECT_EQ(key->GetStringIniVal(), initialBefore) << "the values stay pending";
    EXPECT_EQ(ListFiles(dir.path()), std::set<std::string>{"qrb.zpy"});
  }

  // The abandoned request ends once its server goes; the password never reached the log.
  server->Stop();
  EXPECT_TRUE(RequestsEnded());
  session.logger.Flush();
  EXPECT_EQ(sink.text.Find("pa\""), wxNOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelledUpload,
                         ::testing::Values(CancelCase{"CloudInstallation", false},
                                           CancelCase{"BesideAFile", true}),
                         [](const ::testing::TestParamInfo<CancelCase>& i) { return std::string(i.param.name); });

// What the server does with an upload that runs off the GUI thread, and what the save makes of it.
struct ServerCase {
  const char* name;
  bool otherCa;        // the server's certificate comes from a CA the store does not hold
  bool refusedImport;  // a plain "talvane.pem" that is no certificate waits to be imported
  bool saved;
  const char* reason;  // why the upload failed (empty when saved)
};

void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

class UploadServers : public Upload, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(UploadServers, TheOutcomeOfTheExchangeIsTheSave) {
  const ServerCase& c = GetParam();
  LogIn();
  OpenCloudRecord();
  Set("CDD", "9");
  CProfileKey* key = Key("CDD");
  const std::string initialBefore = key->GetStringIniVal();
  const tlstest::Pki other = tlstest::MakePki({"localhost"}, {"127.0.0.1"});
  if (c.otherCa) StartServer(other);
  if (c.refusedImport) {
    std::ofstream(dir.file("talvane.pem")) << "not a certificate\n";
  }
  // The cloud account's own request endpoint takes the upload.
  server->SetDefault(tlstest::CloudAccount::Generated(2).AsReply());
  ui.QueueText("0A0B0C0D");
  ui.QueueText("Cloud site");
  ui.calls.clear();

  EXPECT_EQ(session.SaveProfile(), c.saved) << session.GetLastError();

  // The exchange ran under the seam's progress dialog, which ended before the save returned.
  const int begin = FirstCall("ProgressBegin");
  ASSERT_GE(begin, 0);
  EXPECT_EQ(ui.calls.back().what, "ProgressEnd");
  EXPECT_FALSE(ui.ProgressActive());
  EXPECT_FALSE(session.IsExchangeRunning());
  // A message of the certificate store is shown on the GUI thread before the wait starts.
  const int warning = FirstCall("Inform");
  if (c.refusedImport) {
    ASSERT_GE(warning, 0);
    EXPECT_EQ(ui.calls[static_cast<size_t>(warning)].title, "Certificate store");
    EXPECT_LT(warning, begin);
    EXPECT_TRUE(TempDir::Exists(dir.file("talvane.pem.bad")));
  } else {
    EXPECT_EQ(warning, -1);
  }

  if (c.saved) {
    EXPECT_FALSE(session.isToSaveProfile());
    EXPECT_EQ(key->GetStringIniVal(), "9");
    EXPECT_EQ(Request(1)["Op"].AsString(), "save");
  } else {
    EXPECT_EQ(session.GetLastError(), std::string("MSG_ERROR_CLOUD_UPLOAD") + c.reason);
    EXPECT_TRUE(session.isToSaveProfile());
    EXPECT_EQ(key->GetStringIniVal(), initialBefore);
    EXPECT_TRUE(server->Received().empty()) << "nothing, and so no password, reaches an untrusted server";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadServers,
    ::testing::Values(ServerCase{"CloudAccountTakesIt", false, false, true, ""},
                      ServerCase{"RefusedImportIsToldBeforeTheWait", false, true, true, ""},
                      ServerCase{"OtherCaIsNotTrusted", true, false, false, TlsStatusText(TlsStatus::Verify)}),
    [](const ::testing::TestParamInfo<ServerCase>& i) { return std::string(i.param.name); });

}  // namespace
