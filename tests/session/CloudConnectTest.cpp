// Cloud sessions through a real local TLS server playing the relay: it checks the relay's opening
// byte, forwards every further byte to the simulated device over TCP and the device's answers
// back, and records everything the link sent (so the closing byte can be checked). Covers the
// serial-number prompt and the establish request's tries on a cloud link.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "SessionFixture.h"
#include "model/DevProfile.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

constexpr unsigned char kRelayOpen = 0x02;
constexpr unsigned char kRelayClose = 0x00;

int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The relay's side of one TLS connection: the opening byte, then both directions until the link
// leaves. A session that does not open with the relay byte is not forwarded.
void Relay(int devicePort, std::atomic<int>* badOpenings, tlstest::Connection& conn) {
  char buf[2048];
  int n = 0;
  while ((n = conn.Read(buf, sizeof buf, 100)) == 0 && !conn.Stopping()) {
  }
  if (n <= 0) return;
  conn.Record(std::string(buf, static_cast<size_t>(n)));
  if (static_cast<unsigned char>(buf[0]) != kRelayOpen) {
    ++*badOpenings;
    return;
  }
  const int device = ConnectTo(devicePort);
  if (device < 0) return;
  if (n > 1) (void)!::write(device, buf + 1, static_cast<size_t>(n - 1));
  while (!conn.Stopping()) {
    n = conn.Read(buf, sizeof buf, 2);
    if (n < 0) break;
    if (n > 0) {
      conn.Record(std::string(buf, static_cast<size_t>(n)));
      (void)!::write(device, buf, static_cast<size_t>(n));
    }
    pollfd p{device, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      const ssize_t got = ::read(device, buf, sizeof buf);
      if (got <= 0) break;
      conn.Write(buf, static_cast<size_t>(got));
    }
  }
  ::close(device);
}

class CloudRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dev.Open(CON_TCPIP));
    pki = tlstest::MakePki();
    server = std::make_unique<tlstest::Server>(pki);
    const int port = dev.port;
    std::atomic<int>* bad = &badOpenings;
    server->SetDefault(tlstest::Reply::Handler([port, bad](tlstest::Connection& c) { Relay(port, bad, c); }));
    ASSERT_TRUE(server->Start());

    ASSERT_TRUE(s.Init());
    s.link.SetCloudCa(pki.caCertPem);
    ASSERT_TRUE(s.profile.SetControlPanel("0", "Alder4", "230"));
    ASSERT_TRUE(s.SetConnectionParams(CON_CLOUD, 0, "", false, false, "", 0, "", 0));
    s.config.SetSessionServer("127.0.0.1");
    ASSERT_TRUE(s.config.SetParamTcpIp("ipcloudport", wxString::Format("%d", server->Port())));
    s.privLevel = 4;
  }

  std::string FirstSN() {
    const std::vector<sim::Frame> got = dev.device.Received();
    return got.empty() ? "none" : DeviceLink::Hex({got[0].head.sn, got[0].head.sn + 4});
  }

  // Everything the link sent through the relay (one TLS connection).
  std::string Sent() {
    EXPECT_TRUE(server->WaitHandled(1, 5000));
    const std::vector<std::string> got = server->Received();
    return got.empty() ? std::string() : got[0];
  }

  RealTimeUi ui;
  DeviceLink dev;
  tlstest::Pki pki;
  std::unique_ptr<tlstest::Server> server;
  std::atomic<int> badOpenings{0};
  Cpelmora s{nullptr};
};

TEST_F(CloudRelay, SessionThroughTheRelayAsksTheNumberAndEndsWithTheClosingByte) {
  ui.QueueText("not-hex!");
  ui.QueueText(kSessionSN);
  ASSERT_TRUE(s.Connect()) << s.GetLastError();
  EXPECT_TRUE(s.IsOnline());
  EXPECT_EQ(2, ui.Count("PromptText"));
  EXPECT_EQ(kSessionSN, s.GetDevSN());
  EXPECT_EQ(250, ui.Last("ProgressBegin")->value);

  s.applyPending = true;  // as after a parameter write
  ui.QueueAnswer(UiServices::ANSWER_YES);  // "APPLY on exit?"
  EXPECT_TRUE(s.Disconnect()) << s.GetLastError();
  EXPECT_FALSE(s.link.IsConnected());

  EXPECT_EQ((std::vector<std::string>{"08 40 12 34 00", kApplyEvent, kGoodbye}), dev.Payloads());
  const std::string sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(kRelayOpen, static_cast<unsigned char>(sent.front()));
  EXPECT_EQ(kRelayClose, static_cast<unsigned char>(sent.back()));
  EXPECT_EQ(0, badOpenings.load());
  // Every frame between the two bytes was addressed to the device the user named.
  for (const sim::Frame& f : dev.device.Received()) EXPECT_EQ("00 12 A3 F4", DeviceLink::Hex({f.head.sn, f.head.sn + 4}));
}

TEST_F(CloudRelay, RefusedEstablishClosesTheRelaySession) {
  s.privLevel = 3;
  s.SetDevSN(kSessionSN);
  dev.commands.SetEstablishResult(2);
  EXPECT_FALSE(s.Connect());
  EXPECT_EQ("MSG_ERROR_CON_ESTABLISH_L2", s.GetLastError());
  EXPECT_FALSE(s.link.IsConnected());
  const std::string sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(kRelayOpen, static_cast<unsigned char>(sent.front()));
  EXPECT_EQ(kRelayClose, static_cast<unsigned char>(sent.back()));
}

TEST_F(CloudRelay, PromptAcceptsOnlyEightHexDigits) {
  ui.QueueText("12345");      // too short
  ui.QueueText("F4A3120G");   // not hexadecimal
  ui.QueueText("F4A312000");  // too long
  ui.QueueText("f4a31200");
  ASSERT_TRUE(s.Connect()) << s.GetLastError();
  EXPECT_EQ(4, ui.Count("PromptText"));
  EXPECT_EQ("Serial Number", ui.Last("PromptText")->title);
  EXPECT_EQ("Serial Number", ui.Last("PromptText")->text);
  EXPECT_EQ(kSessionSN, s.GetDevSN());
  EXPECT_EQ("00 12 A3 F4", FirstSN());  // addressed to that device
  EXPECT_EQ(250, ui.Last("ProgressBegin")->value);
  // The link the transport was given: the session server and the cloud port.
  EXPECT_EQ("127.0.0.1", s.link.GetIPDesti());
  EXPECT_EQ(server->Port(), s.link.GetIPPort());
  ui.QueueAnswer(UiServices::ANSWER_NO);  // "APPLY on exit?"
  EXPECT_TRUE(s.Disconnect());
}

TEST_F(CloudRelay, KnownSerialNumberIsNotAskedFor) {
  s.SetDevSN(kSessionSN);
  ASSERT_TRUE(s.Connect()) << s.GetLastError();
  EXPECT_EQ(0, ui.Count("PromptText"));
  EXPECT_EQ("00 12 A3 F4", FirstSN());
  ui.QueueAnswer(UiServices::ANSWER_NO);  // "APPLY on exit?"
  EXPECT_TRUE(s.Disconnect());
}

TEST_F(CloudRelay, UnusableSerialNumbersAreAskedFor) {
  for (const char* sn : {"FFFFFFFF", "", "00000000", "null"}) {
    SCOPED_TRACE(sn);
    s.SetDevSN(sn);
    ui.QueueText(kSessionSN);
    ASSERT_TRUE(s.Connect()) << s.GetLastError();
    EXPECT_EQ(kSessionSN, s.GetDevSN());
    ui.QueueAnswer(UiServices::ANSWER_NO);  // "APPLY on exit?"
  EXPECT_TRUE(s.Disconnect());
  }
  EXPECT_EQ(4, ui.Count("PromptText"));
}

TEST_F(CloudRelay, CancelledPromptLeavesTheNumberEmptyAndRequestsCarryZeros) {
  dev.device.SetSerial("00000000");  // a device that answers to zeros
  ui.QueueTextCancel();
  ASSERT_TRUE(s.Connect()) << s.GetLastError();
  EXPECT_EQ("", s.GetDevSN());
  EXPECT_EQ("00 00 00 00", FirstSN());
  ui.QueueAnswer(UiServices::ANSWER_NO);  // "APPLY on exit?"
  EXPECT_TRUE(s.Disconnect());
}

TEST_F(CloudRelay, EstablishRequestGetsMoreThanThreeTries) {
  s.SetDevSN(kSessionSN);
  dev.device.NakNext(4);  // refused four times, accepted at the fifth try
  ASSERT_TRUE(s.Connect()) << s.GetLastError();
  EXPECT_EQ((std::vector<std::string>(5, "08 40 12 34 00")), dev.Payloads());
  ui.QueueAnswer(UiServices::ANSWER_NO);  // "APPLY on exit?"
  EXPECT_TRUE(s.Disconnect());
}

}  // namespace
