// The cloud link over a real local TLS server that plays the relay, with a test certificate
// authority made by the fixture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Tls.h"
#include "link/Connection.h"
#include "LinkTestUtil.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

// The length is given because the frame contains zero bytes; without it the string would end at
// the first one, after 01 41.
const std::string kFrame("\x01\x41\x00\x01\x04\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x00\x00\x00", 16);
const std::string kAnswer("\x01\xF1\x00\x01\x00\x00\x00\x00\x12\x34\x56\x78\x00\x00\x00\x00", 16);

// The relay: records what the link sends, answers once a whole frame came after the opening byte,
// and keeps the connection until the link leaves.
void Relay(tlstest::Connection& conn) {
  // Collects the bytes across reads, since TLS data may arrive in pieces and a frame can be split
  // between them.
  std::string got;
  bool answered = false;
  char buf[512];
  while (!conn.Stopping()) {
    // The short wait lets the loop look at Stopping again; a result of 0 only means that nothing
    // came in that time.
    int n = conn.Read(buf, sizeof buf, 100);
    if (n < 0) break;
    if (n == 0) continue;
    conn.Record(std::string(buf, static_cast<size_t>(n)));
    got.append(buf, static_cast<size_t>(n));
    // The opening byte and the frame make 1 + 16 = 17 bytes. The flag keeps the answer to one,
    // although later bytes, such as the goodbye, still pass through here.
    if (!answered && got.size() >= 1 + kFrame.size()) {
      conn.Write(kAnswer);
      answered = true;
    }
  }
}


class CloudLink : public ::testing::Test {
 protected:
  void SetUp() override {
    pki = tlstest::MakePki();
    // The server is built with the certificates, so they have to be made first. Each test gets its
    // own pair.
    server.reset(new tlstest::Server(pki));
    server->SetDefault(tlstest::Reply::Handler(Relay));
    ASSERT_TRUE(server->Start());
  }
  void Configure(CConnection& c, const std::string& host = "127.0.0.1") {
    // A failed assertion here only leaves this helper; the calling test goes on.
    ASSERT_TRUE(c.SetType(CON_CLOUD));
    c.SetDestIP(host);
    // The port is known only once the server runs, which SetUp has seen to.
    c.SetIPPort(server->Port());
  }
  ScriptedUi ui;
  tlstest::Pki pki;
  // Declared last so that it is destroyed first, before the certificates it was made from.
  std::unique_ptr<tlstest::Server> server;
};

TEST_F(CloudLink, OpensWithTheRelayByteCarriesFramesAndEndsWithTheGoodbyeByte) {
  CConnection c;
  Configure(c, "localhost");
  c.SetCloudCa(pki.caCertPem);
  ASSERT_TRUE(c.Connect()) << c.GetLastError();
  EXPECT_TRUE(c.IsConnected());
  EXPECT_EQ(c.GetTimeoutAck(), 4000);
  EXPECT_EQ(c.GetResolucioProcessRx(), 20);
  EXPECT_GE(ui.sleptMs, CConnection::kCloudOpenPauseMs);

  EXPECT_TRUE(c.SendData(reinterpret_cast<const unsigned char*>(kFrame.data()), static_cast<int>(kFrame.size())));
  EXPECT_EQ(Drain(c, kAnswer.size()), kAnswer);

  // Taken after the opening pause, so that the exact check below counts the closing pause alone.
  int64_t before = ui.sleptMs;
  EXPECT_TRUE(c.Disconnect());
  EXPECT_FALSE(c.IsConnected());
  EXPECT_EQ(ui.sleptMs - before, CConnection::kCloudClosePauseMs);
  // The relay's handler runs until the link has left, so what it recorded is complete, goodbye
  // byte included, only once it has finished.
  ASSERT_TRUE(server->WaitHandled(1, 5000));
  std::vector<std::string> received = server->Received();
  ASSERT_EQ(received.size(), 1u);
  // 1 + 16 + 1 = 18 bytes. The last string needs its explicit length, or the zero byte would make
  // it empty.
  EXPECT_EQ(received[0], std::string("\x02", 1) + kFrame + std::string("\x00", 1));

  // Closed: nothing goes out, nothing comes in.
  EXPECT_FALSE(c.SendData(reinterpret_cast<const unsigned char*>(kFrame.data()), 4));
  unsigned char buf[8];
  EXPECT_EQ(c.ReceiveData(buf, sizeof buf), 0);
  // Closing a link that is already closed still succeeds.
  EXPECT_TRUE(c.Disconnect());
}

TEST_F(CloudLink, ARelayThatEndsTheSessionIsReportedAtOnceAndTheLinkCloses) {
  // This relay answers the first frame and then ends the session.
  server->SetDefault(tlstest::Reply::Handler([](tlstest::Connection& conn) {
    std::string got;
    char buf[512];
    while (!conn.Stopping() && got.size() < 1 + kFrame.size()) {
      const int n = conn.Read(buf, sizeof buf, 100);
      if (n < 0) return;
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    // Returning after this write ends the session from the relay's side, where Relay would stay
    // until the link leaves.
    conn.Write(kAnswer);
  }));
  CConnection c;
  Configure(c);
  c.SetCloudCa(pki.caCertPem);
  ASSERT_TRUE(c.Connect()) << c.GetLastError();
  ASSERT_TRUE(c.SendData(reinterpret_cast<const unsigned char*>(kFrame.data()), static_cast<int>(kFrame.size())));
  // The answer sent before the end must still be delivered; the break comes only after it.
  EXPECT_EQ(Drain(c, kAnswer.size()), kAnswer);
  unsigned char buf[16];
  EXPECT_EQ(ReadOrBreak(c, buf, sizeof buf), -1);
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_CON_CLOSED");
  EXPECT_FALSE(c.IsConnected());
  // The break is reported as -1 once; from then on the closed link just reads 0.
  EXPECT_EQ(c.ReceiveData(buf, sizeof buf), 0);
  EXPECT_TRUE(c.Disconnect());
}

TEST_F(CloudLink, ACertificateFromAnotherAuthorityIsRefused) {
  tlstest::Pki other = tlstest::MakePki();
  CConnection c;
  Configure(c);
  // The link trusts a different authority from the one that signed the server's certificate.
  c.SetCloudCa(other.caCertPem);
  EXPECT_FALSE(c.Connect());
  EXPECT_FALSE(c.IsConnected());
  EXPECT_FALSE(c.GetLastError().empty());
  // The refusal comes during the handshake, so the server never completes one.
  EXPECT_EQ(server->Handshakes(), 0);
  EXPECT_EQ(ui.Count("Inform"), 0);
}

TEST(CloudLinkNames, ACertificateForAnotherHostIsRefused) {
  ScriptedUi ui;
  // The authority is the right one here; only the name differs, as the certificate is for
  // relay.example and the link dials 127.0.0.1. The fixture's certificate would match, so this
  // test makes its own server.
  tlstest::Pki pki = tlstest::MakePki({"relay.example"}, {}, "relay.example");
  tlstest::Server server(pki);
  server.SetDefault(tlstest::Reply::Handler(Relay));
  ASSERT_TRUE(server.Start());
  CConnection c;
  ASSERT_TRUE(c.SetType(CON_CLOUD));
  c.SetDestIP("127.0.0.1");
  c.SetIPPort(server.Port());
  c.SetCloudCa(pki.caCertPem);
  EXPECT_FALSE(c.Connect());
  EXPECT_FALSE(c.GetLastError().empty());
}

TEST_F(CloudLink, WithoutACertificateStoreNothingIsContacted) {
  TempDir empty;
  CConnection c;
  Configure(c);
  c.SetCertFolder(empty.path());
  EXPECT_FALSE(c.Connect());
  EXPECT_FALSE(c.GetLastError().empty());
  // Connect fails before any TCP connection is opened, not during the handshake.
  EXPECT_EQ(server->Accepted(), 0);
  EXPECT_TRUE(ui.calls.empty());
}

TEST_F(CloudLink, TheFoldersCertificateStoreIsUsedAndNoPlainCopyIsLeft) {
  TempDir folder;
  ASSERT_TRUE(TempDir::Write(folder.file("talvane.pem"), pki.caCertPem));  // imported at first use
  CConnection c;
  Configure(c);
  c.SetCertFolder(folder.path());
  ASSERT_TRUE(c.Connect()) << c.GetLastError();
  // The first use turns the PEM file into qrb.zpy and removes it.
  EXPECT_TRUE(TempDir::Exists(folder.file("qrb.zpy")));
  EXPECT_FALSE(TempDir::Exists(folder.file("talvane.pem")));
  EXPECT_FALSE(TempDir::Exists(folder.file("qrb.pem")));
  EXPECT_TRUE(c.Disconnect());
}

TEST_F(CloudLink, AFailedConnectDoesNotKeepAnEarlierText) {
  tlstest::Pki other = tlstest::MakePki();
  // The same link is used for all three attempts, as the point is what one leaves behind for the
  // next.
  CConnection c;
  Configure(c);
  c.SetCloudCa(other.caCertPem);
  EXPECT_FALSE(c.Connect());
  // The relay and the certificate's refusal are named.
  EXPECT_EQ(c.GetLastError(), wxString::Format("127.0.0.1:%d: ", server->Port()) + TlsStatusText(TlsStatus::Verify));
  c.SetDestIP("");  // incomplete settings: fails with their own text, not the certificate's
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_CON_PARAMS");
  c.SetDestIP("127.0.0.1");
  c.SetCloudCa(pki.caCertPem);
  EXPECT_TRUE(c.Connect());
  // A successful connect clears the text of the failure before it.
  EXPECT_TRUE(c.GetLastError().empty());
}

}  // namespace
