// The TLS client against a real local TLS server with a CA made by the fixture.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/Tls.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

// Drives the TLS client, as one-shot transfers, session objects and the SSLConnect family of free
// functions, against a local server that the test owns. A test starts the server with a
// certificate set, queues replies in the order the connections will come, calls the client, then
// compares the client's answer and status with what the server counted and recorded. The
// certificate sets are shared by a whole suite, while each test has its own server. The server
// must be started before Transfer, which asks it for its port.
class TlsTest : public ::testing::Test {
 protected:
  // The parameterized fixtures below inherit this, so it runs once per suite and gives the same
  // static pointers fresh sets. The old values left behind by the teardown are overwritten here
  // before the next suite's first test.
  static void SetUpTestSuite() {
    pki_ = new tlstest::Pki(tlstest::MakePki({"localhost"}, {"127.0.0.1"}));
    // Carries the same name and address as pki_, so when a test hands the client this CA only the
    // issuer is wrong and the names still match.
    otherPki_ = new tlstest::Pki(tlstest::MakePki({"localhost"}, {"127.0.0.1"}));
  }
  static void TearDownTestSuite() {
    delete pki_;
    delete otherPki_;
  }

  void StartServer(const tlstest::Pki& serverPki) {
    server_ = std::make_unique<tlstest::Server>(serverPki);
    std::string error;
    // The tests read the port back through Port() instead of fixing one. A failed ASSERT leaves
    // only this helper, not the test that called it.
    ASSERT_TRUE(server_->Start(0, &error)) << error;
  }

  // One transfer to the server with the given CA; returns the answer text.
  bool Transfer(const std::string& host, const std::string& ca, const std::string& request, std::string& answer,
                TlsStatus& status, int capacity = 32768) {
    // Sixteen guard bytes follow the usable part. With the default capacity of 32768 the buffer
    // has 32784 bytes, and indexes 32768 to 32783 must still hold 0xEE after the call.
    std::vector<unsigned char> buf(static_cast<size_t>(capacity) + 16, 0xEE);
    // Goes in as the room available and comes back as the number of bytes received.
    int size = capacity;
    bool ok = SSLtransfer(host, server_->Port(), ca, reinterpret_cast<const unsigned char*>(request.data()),
                          static_cast<int>(request.size()), buf.data(), size, &status);
    EXPECT_GE(size, 0);
    EXPECT_LE(size, capacity);
    for (size_t i = static_cast<size_t>(capacity); i < buf.size(); ++i) {
      EXPECT_EQ(buf[i], 0xEE) << "written past the capacity at " << i;
    }
    // Replaced even when the transfer failed, so a caller that reuses one string for several calls
    // never sees the text of an earlier one.
    answer.assign(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(size));
    return ok;
  }

  static tlstest::Pki* pki_;
  static tlstest::Pki* otherPki_;
  std::unique_ptr<tlstest::Server> server_;
};

tlstest::Pki* TlsTest::pki_ = nullptr;
tlstest::Pki* TlsTest::otherPki_ = nullptr;

const std::string kRequest = "{\"Login\":\"a@b\",\"pass\":\"x\",\"Op\":\"getcount\"}\r\n";

TEST_F(TlsTest, TransferReachesTheServerByAddressAndByNameAndGetsTheAnswer) {
  StartServer(*pki_);
  const std::string answer = "{\"count\":3,\"privlevel\":7}\r\n";
  for (const char* host : {"127.0.0.1", "localhost"}) {
    server_->Push(tlstest::Reply::Text(answer));
    std::string got;
    TlsStatus status;
    EXPECT_TRUE(Transfer(host, pki_->caCertPem, kRequest, got, status)) << host << ": " << TlsStatusText(status);
    EXPECT_EQ(got, answer) << host;
  }
  // The client can return before the server has finished its side, so the recorded requests are
  // compared only once both connections are done.
  ASSERT_TRUE(server_->WaitHandled(2, 5000));
  EXPECT_EQ(server_->Received(), (std::vector<std::string>{kRequest, kRequest}));
}

TEST_F(TlsTest, AnswerSentInSeveralRecordsIsGatheredWhole) {
  StartServer(*pki_);
  // Three records with pauses between them, the connection left open afterwards: reading only
  // up to the first short read would cut the answer after the first record.
  std::vector<std::string> records = {"{\"count\":", std::string(9000, ' ') + "3,", "\"privlevel\":2}\r\n"};
  // The middle record is 9002 bytes long: 9000 blanks and "3,". JSON allows blanks before a value,
  // so the joined text is still one complete object, and its end can be recognised although the
  // server does not close.
  server_->Push(tlstest::Reply::Records(records, 40, /*closeAfter=*/false));
  std::string got;
  TlsStatus status;
  EXPECT_TRUE(Transfer("127.0.0.1", pki_->caCertPem, kRequest, got, status)) << TlsStatusText(status);
  EXPECT_EQ(got, records[0] + records[1] + records[2]);
}

// A server that keeps the connection open after answering: the answer ends when it is whole, not
// at a record boundary that merely looks like an end (a CR LF or a closing bracket inside a
// string, a bracket in a comment), and an answer that never becomes whole still ends, after a
// moment of silence, with what arrived.
struct SplitCase {
  // Also becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> records;  // the answer is all of them
};

// GoogleTest finds this by argument lookup and prints the case by name instead of dumping its
// bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class TlsSplitAnswer : public TlsTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(TlsSplitAnswer, ArrivesWholeFromAServerThatKeepsTheConnectionOpen) {
  const SplitCase& c = GetParam();
  StartServer(*pki_);
  server_->Push(tlstest::Reply::Records(c.records, 30, /*closeAfter=*/false));
  std::string expected;
  for (const std::string& r : c.records) expected += r;
  std::string got;
  TlsStatus status;
  EXPECT_TRUE(Transfer("127.0.0.1", pki_->caCertPem, kRequest, got, status)) << TlsStatusText(status);
  EXPECT_EQ(got, expected);
  ASSERT_TRUE(server_->WaitHandled(1, 10000)) << "the client left the connection";
}

// Where the records are cut is the point of each row. In ClosingBracketInsideAString the first
// record ends in a bracket while the string is still open, so the object's depth stays at 1 until
// the last character of the second record. In EscapedQuoteEndsTheFirstRecord the quote is escaped,
// so the string goes on and the next bracket is text as well.
INSTANTIATE_TEST_SUITE_P(
    Table, TlsSplitAnswer,
    ::testing::Values(
        SplitCase{"FirstRecordEndsInsideAMember", {"{\"count\":", "3,\"privlevel\":2}\r\n"}},
        SplitCase{"FirstRecordEndsAfterANestedObject",
                  {"{\"devices\":[{\"SN\":\"0A0B0000\"}]", ",\"more\":{\"a\":[1,[2]]}}\r\n"}},
        SplitCase{"CrLfInsideAStringValue", {"{\"note\":\"one\r\n", "two\",\"privlevel\":1}\r\n"}},
        SplitCase{"ClosingBracketInsideAString", {"{\"alias\":\"}", "]\",\"privlevel\":1}"}},
        SplitCase{"EscapedQuoteEndsTheFirstRecord", {"{\"alias\":\"a\\\"", "}\",\"privlevel\":1}"}},
        SplitCase{"BracketsInComments", {"/* { */ {\"privlevel\":1, // }\r\n", "\"count\":4 /* ] */}\r\n"}},
        SplitCase{"AnswerInManyPieces", {"[", "{\"SN\":", "\"1\"}", ",{\"SN\":\"2\"}", "]"}},
        SplitCase{"BareWordEndedByCrLf", {"ERR", "OR\r\n"}},
        // Never whole: what arrived is the answer once the server stays silent.
        SplitCase{"JsonThatNeverCloses", {"{\"count\":3,", "\"privlevel\":"}},
        SplitCase{"BareWordWithoutLineEnd", {"ERROR"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST_F(TlsTest, AnswerLongerThanTheCapacityFillsTheBufferAndStops) {
  StartServer(*pki_);
  std::string big(40000, 'x');
  // A running alphabet instead of one repeated letter, so that a piece lost or written in the
  // wrong place shows up as a shifted letter when the texts are compared.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  server_->Push(tlstest::Reply::Text(big));
  std::string got;
  TlsStatus status;
  // A full buffer counts as success: the call returns true with 10000 of the 40000 bytes, so the
  // result alone does not tell a caller that the answer was cut.
  EXPECT_TRUE(Transfer("127.0.0.1", pki_->caCertPem, kRequest, got, status, 10000));
  EXPECT_EQ(got, big.substr(0, 10000));
}

TEST_F(TlsTest, ExactChunkSizedAnswerIsFollowedByFurtherReads) {
  StartServer(*pki_);
  // 16389 bytes, five more than the 16384 that a single TLS record can carry, so the answer needs
  // at least two records.
  std::string answer(8192 * 2 + 5, 'q');
  server_->Push(tlstest::Reply::Text(answer));
  std::string got;
  TlsStatus status;
  EXPECT_TRUE(Transfer("localhost", pki_->caCertPem, kRequest, got, status));
  EXPECT_EQ(got.size(), answer.size());
}

TEST_F(TlsTest, SilentServerGivesNoAnswerAndClosedConnectionEndsAtOnce) {
  StartServer(*pki_);
  // Replies are used in connection order: the first transfer meets the silent server, the second
  // the closing one.
  server_->Push(tlstest::Reply::Silent());
  server_->Push(tlstest::Reply::CloseNow());
  std::string got;
  TlsStatus status;
  EXPECT_FALSE(Transfer("127.0.0.1", pki_->caCertPem, kRequest, got, status));
  EXPECT_EQ(status, TlsStatus::NoAnswer);
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(Transfer("127.0.0.1", pki_->caCertPem, kRequest, got, status));
  EXPECT_TRUE(got.empty());
  // Depending on timing, the close is noticed while the request is being written or only while the
  // answer is awaited, so both statuses are accepted.
  EXPECT_TRUE(status == TlsStatus::NoAnswer || status == TlsStatus::Write) << TlsStatusText(status);
}

// A server that does not prove its identity never sees the request (which holds a password).
struct RefusedCase {
  const char* name;
  const char* host;
  // The client gets the CA of otherPki_ while the server shows a certificate from pki_.
  bool wrongCa;
  bool wrongNames;
  // The default lets the rows that name no version run over TLS 1.2.
  tlstest::ServerOptions::Versions versions = tlstest::ServerOptions::Tls12;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class TlsRefused : public TlsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TlsRefused, HandshakeFailsAndNothingIsSent) {
  const RefusedCase& c = GetParam();
  tlstest::Pki wrongNames = tlstest::MakePki({"other.example"}, {"10.9.9.9"}, "other.example");
  tlstest::ServerOptions options;
  options.versions = c.versions;
  server_ = std::make_unique<tlstest::Server>(c.wrongNames ? wrongNames : *pki_, options);
  std::string error;
  ASSERT_TRUE(server_->Start(0, &error)) << error;
  server_->SetDefault(tlstest::Reply::Text("{\"count\":1,\"privlevel\":5}\r\n"));
  const std::string& ca = c.wrongCa ? otherPki_->caCertPem : c.wrongNames ? wrongNames.caCertPem : pki_->caCertPem;
  std::string got;
  TlsStatus status;
  EXPECT_FALSE(Transfer(c.host, ca, kRequest, got, status));
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(status, TlsStatus::Verify) << TlsStatusText(status);

  // The session class has to refuse just as the one-shot transfer did, and must not be left open
  // by the failed attempt.
  TlsSession session;
  EXPECT_FALSE(session.Connect(c.host, server_->Port(), ca));
  EXPECT_FALSE(session.IsOpen());
  // Both attempts should be over at the server before its counters are read; a zero seen earlier
  // could merely mean that it had not got that far.
  server_->WaitHandled(2, 5000);
  EXPECT_EQ(server_->Handshakes(), 0);
  EXPECT_TRUE(server_->Received().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, TlsRefused,
                         ::testing::Values(RefusedCase{"WrongCaByAddress", "127.0.0.1", true, false},
                                           RefusedCase{"WrongCaByName", "localhost", true, false},
                                           RefusedCase{"WrongIpAddress", "127.0.0.1", false, true},
                                           RefusedCase{"WrongHostName", "localhost", false, true},
                                           RefusedCase{"WrongCaTls13", "localhost", true, false, tlstest::ServerOptions::Tls13},
                                           RefusedCase{"WrongHostNameTls13", "localhost", false, true,
                                                       tlstest::ServerOptions::Tls13}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// What the server offers decides whether the client talks to it at all: only ephemeral elliptic
// curve key exchange with an authenticated cipher (AES-GCM, ChaCha20-Poly1305), in TLS 1.2 or
// 1.3. A server that can only offer anything else never gets the request (it holds a password).
struct SuiteCase {
  const char* name;
  tlstest::ServerOptions options;
  bool accepted;
  // Empty in the refused rows, where it is not compared.
  const char* version;  // negotiated version when accepted
};

void PrintTo(const SuiteCase& c, std::ostream* os) { *os << c.name; }

tlstest::ServerOptions Offer(tlstest::ServerOptions::Versions versions, const char* ciphers, bool anonymous = false) {
  tlstest::ServerOptions o;
  o.versions = versions;
  o.ciphers = ciphers;
  o.anonymous = anonymous;
  return o;
}

class TlsSuites : public TlsTest, public ::testing::WithParamInterface<SuiteCase> {};

// Makes both attempts before checking anything, so the server's counters cover the transfer and
// the session together.
TEST_P(TlsSuites, OnlyStrongSuitesCarryTheRequest) {
  const SuiteCase& c = GetParam();
  server_ = std::make_unique<tlstest::Server>(*pki_, c.options);
  std::string error;
  ASSERT_TRUE(server_->Start(0, &error)) << error;
  const std::string answer = "{\"count\":1,\"privlevel\":4}\r\n";
  server_->SetDefault(tlstest::Reply::Text(answer));

  std::string got;
  TlsStatus status;
  bool ok = Transfer("localhost", pki_->caCertPem, kRequest, got, status);
  // The relay's long-lived session goes through the same checks.
  TlsSession session;
  bool opened = session.Connect("127.0.0.1", server_->Port(), pki_->caCertPem);
  // Closed without sending a request, so the server does not go on waiting for one and can finish
  // its second connection.
  session.Close();
  server_->WaitHandled(2, 5000);
  if (c.accepted) {
    EXPECT_TRUE(ok) << TlsStatusText(status);
    EXPECT_EQ(got, answer);
    EXPECT_TRUE(opened) << TlsStatusText(session.LastStatus());
    EXPECT_EQ(server_->LastVersion(), c.version) << server_->LastCipher();
  } else {
    EXPECT_FALSE(ok) << "negotiated " << server_->LastVersion() << " " << server_->LastCipher();
    EXPECT_TRUE(got.empty());
    // Handshake, not Verify as in TlsRefused: here the CA and the names are right, and the two
    // sides fail to agree on a suite.
    EXPECT_EQ(status, TlsStatus::Handshake) << TlsStatusText(status);
    EXPECT_FALSE(opened) << "negotiated " << server_->LastVersion() << " " << server_->LastCipher();
    EXPECT_EQ(server_->Handshakes(), 0);
    EXPECT_TRUE(server_->Received().empty());
  }
}

using V = tlstest::ServerOptions;
// The refused TLS 1.2 rows, apart from the anonymous one, use the same ECDHE-ECDSA key exchange as
// the accepted ones, so the cipher and its integrity check alone decide the result.
INSTANTIATE_TEST_SUITE_P(
    Table, TlsSuites,
    ::testing::Values(
        SuiteCase{"AnonymousWithoutCertificate", Offer(V::Tls12, "ADH-AES128-SHA:ADH-AES256-GCM-SHA384", true), false, ""},
        SuiteCase{"NullCipher", Offer(V::Tls12, "ECDHE-ECDSA-NULL-SHA"), false, ""},
        SuiteCase{"NullCipherTls13", Offer(V::Tls13, "TLS13-SHA256-SHA256:TLS13-SHA384-SHA384"), false, ""},
        SuiteCase{"Rc4", Offer(V::Tls12, "ECDHE-ECDSA-RC4-SHA"), false, ""},
        SuiteCase{"TripleDes", Offer(V::Tls12, "ECDHE-ECDSA-DES-CBC3-SHA"), false, ""},
        SuiteCase{"CbcWithoutAead", Offer(V::Tls12, "ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA384"), false, ""},
        SuiteCase{"ShortTagCcm8", Offer(V::Tls12, "ECDHE-ECDSA-AES128-CCM-8"), false, ""},
        SuiteCase{"Tls12AesGcm", Offer(V::Tls12, "ECDHE-ECDSA-AES128-GCM-SHA256"), true, "TLSv1.2"},
        SuiteCase{"Tls12ChaCha20", Offer(V::Tls12, "ECDHE-ECDSA-CHACHA20-POLY1305"), true, "TLSv1.2"},
        SuiteCase{"Tls13Only", Offer(V::Tls13, ""), true, "TLSv1.3"},
        SuiteCase{"Tls13ChaCha20", Offer(V::Tls13, "TLS13-CHACHA20-POLY1305-SHA256"), true, "TLSv1.3"},
        SuiteCase{"Tls12And13PrefersTls13", Offer(V::Tls12And13, ""), true, "TLSv1.3"}),
    [](const ::testing::TestParamInfo<SuiteCase>& info) { return std::string(info.param.name); });

TEST_F(TlsTest, FailuresBeforeAnyConnection) {
  StartServer(*pki_);
  std::string got;
  TlsStatus status;
  // A CA text that is no certificate: refused before connecting.
  EXPECT_FALSE(Transfer("127.0.0.1", "-----BEGIN CERTIFICATE-----\nnonsense\n", kRequest, got, status));
  EXPECT_EQ(status, TlsStatus::Setup);
  EXPECT_FALSE(Transfer("127.0.0.1", "", kRequest, got, status));
  // An empty CA text is told apart from an unusable one: it counts as a wrong argument, not as a
  // failed setup.
  EXPECT_EQ(status, TlsStatus::BadArguments);
  // Hosts that do not resolve, including a dotted text that is no address.
  for (const char* host : {"no-such-host.invalid", "300.1.1.1"}) {
    TlsSession session;
    EXPECT_FALSE(session.Connect(host, server_->Port(), pki_->caCertPem)) << host;
    EXPECT_EQ(session.LastStatus(), TlsStatus::Resolve) << host;
  }
  EXPECT_FALSE(Transfer("", pki_->caCertPem, kRequest, got, status));
  // The server was listening on the given port all along, so zero shows that each call gave up
  // before connecting.
  EXPECT_EQ(server_->Accepted(), 0);
}

TEST_F(TlsTest, RefusedPortFailsAtOnce) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  // The port was left at 0 for bind, so the system picked a free one, and only this call tells
  // which.
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  uint16_t port = ntohs(addr.sin_port);
  close(fd);  // nobody listens there now
  TlsSession session;
  EXPECT_FALSE(session.Connect("127.0.0.1", port, pki_->caCertPem));
  EXPECT_EQ(session.LastStatus(), TlsStatus::Connect);
}

TEST_F(TlsTest, SessionCarriesBytesBothWaysWithoutBlockingOnReceive) {
  StartServer(*pki_);
  // An echo peer, as the cloud relay would be: returns every byte it gets, upper-cased.
  server_->Push(tlstest::Reply::Handler([](tlstest::Connection& c) {
    char buf[256];
    for (;;) {
      int n = c.Read(buf, sizeof buf, 5000);
      // Ends the handler when the client closes or stays quiet for five seconds; without this the
      // connection would never count as handled.
      if (n <= 0) return;
      std::string s(buf, static_cast<size_t>(n));
      c.Record(s);
      for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      if (!c.Write(s)) return;
    }
  }));
  TlsSession session;
  ASSERT_TRUE(session.Connect("localhost", server_->Port(), pki_->caCertPem)) << TlsStatusText(session.LastStatus());
  unsigned char buf[64];
  EXPECT_EQ(session.Receive(buf, sizeof buf), 0);  // nothing waiting: returns at once
  ASSERT_TRUE(session.Send("frame-1", 7));
  std::string echoed;
  // Reading at most 3 bytes at a time, the seven bytes take at least three rounds, for example 3,
  // 3 and 1. After the first, the rest may already have left the socket for the TLS layer, so
  // WaitReadable must report those bytes too.
  while (echoed.size() < 7 && session.WaitReadable(5000)) {
    int n = session.Receive(buf, 3);  // smaller than what is waiting: never more than asked
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 3);
    echoed.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  EXPECT_EQ(echoed, "FRAME-1");
  session.Close();
  EXPECT_FALSE(session.IsOpen());
  EXPECT_FALSE(session.Send("x", 1));
  // On a session that is not open Receive gives -1, whereas 0 means open with nothing waiting.
  EXPECT_EQ(session.Receive(buf, sizeof buf), -1);
  ASSERT_TRUE(server_->WaitHandled(1, 5000));
  EXPECT_EQ(server_->Received(), std::vector<std::string>{"frame-1"});
}

TEST_F(TlsTest, SessionNoticesAPeerThatClosed) {
  StartServer(*pki_);
  server_->Push(tlstest::Reply::CloseNow());
  TlsSession session;
  ASSERT_TRUE(session.Connect("127.0.0.1", server_->Port(), pki_->caCertPem));
  ASSERT_TRUE(server_->WaitHandled(1, 5000));
  unsigned char buf[16];
  // A close by the peer also counts as readable; the Receive that follows then tells it from data
  // by returning -1.
  ASSERT_TRUE(session.WaitReadable(5000));
  EXPECT_EQ(session.Receive(buf, sizeof buf), -1);
  // Writing into the closed connection fails instead of killing the process with SIGPIPE.
  bool sent = true;
  std::vector<unsigned char> block(4096, 0x55);
  // The first writes after the peer's close may still succeed, because the system only buffers
  // them. Up to 200 blocks of 4096 bytes are tried until one is reported as failed.
  for (int i = 0; i < 200 && sent; ++i) sent = session.Send(block.data(), block.size());
  EXPECT_FALSE(sent);
}

TEST_F(TlsTest, TransportSessionSendsTheOpeningByteFirst) {
  unsigned char buf[8];
  // These functions take no session object and work on shared state. With nothing open, sending
  // fails, receiving gives 0 and closing still succeeds.
  EXPECT_FALSE(SSLSend(reinterpret_cast<const unsigned char*>("x"), 1));
  EXPECT_EQ(SSLReceive(buf, sizeof buf), 0);
  EXPECT_TRUE(SSLClose());

  StartServer(*pki_);
  server_->Push(tlstest::Reply::Handler([](tlstest::Connection& c) {
    char b[64];
    std::string got;
    // Four bytes are expected although the client's frame has three, the opening byte being the
    // fourth.
    while (got.size() < 4) {
      int n = c.Read(b, sizeof b, 5000);
      if (n <= 0) break;
      got.append(b, static_cast<size_t>(n));
    }
    c.Record(got);
    c.Write("ok");
    char rest;
    c.Read(&rest, 1, 5000);  // until the client leaves
  }));
  ASSERT_TRUE(SSLConnect("127.0.0.1", server_->Port(), pki_->caCertPem));
  EXPECT_TRUE(SSLIsOpen());
  const unsigned char frame[3] = {0x01, 0x10, 0x20};
  EXPECT_TRUE(SSLSend(frame, 3));
  std::string answer;
  // Receiving does not wait, so an empty result is retried after 20 ms, about two seconds in all.
  // The answer may also come in two pieces.
  for (int i = 0; i < 100 && answer.size() < 2; ++i) {
    int n = SSLReceive(buf, sizeof buf);
    answer.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(answer, "ok");
  EXPECT_TRUE(SSLClose());
  EXPECT_FALSE(SSLIsOpen());
  ASSERT_TRUE(server_->WaitHandled(1, 5000));
  // The frame 01 10 20 arrives as 02 01 10 20. The length is given explicitly so that the
  // comparison covers exactly these four bytes.
  EXPECT_EQ(server_->Received(), std::vector<std::string>{std::string("\x02\x01\x10\x20", 4)});
}

}  // namespace
