#include "core/Tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

// clang-format off
#include <wolfssl/options.h>
#include <wolfssl/ssl.h>
#include <wolfssl/error-ssl.h>
#include <wolfssl/wolfcrypt/ecc.h>
#include <wolfssl/wolfcrypt/error-crypt.h>
// clang-format on

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

void LibraryInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    tls::IgnoreSigPipe();
    wolfSSL_Init();
  });
}

// Waits for the socket to become ready for `events`; false on time-out or error.
bool WaitFd(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = poll(&p, 1, timeoutMs);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Non-blocking connect to each resolved address in turn, sharing one deadline.
int TcpConnect(const std::string& host, uint16_t port, Clock::time_point deadline, TlsStatus& status) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || list == nullptr) {
    status = TlsStatus::Resolve;
    return -1;
  }
  int fd = -1;
  status = TlsStatus::Connect;
  for (addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
    int s = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (s < 0) continue;
    int r = connect(s, ai->ai_addr, ai->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      if (WaitFd(s, POLLOUT, MsLeft(deadline))) {
        int err = 0;
        socklen_t len = sizeof err;
        r = (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ? 0 : -1;
      } else {
        r = -1;
      }
    }
    if (r == 0) {
      fd = s;
    } else {
      close(s);
    }
    if (MsLeft(deadline) == 0) break;
  }
  freeaddrinfo(list);
  return fd;
}

// Tells when an answer has arrived whole, so that a server which keeps the connection open after
// answering is not waited on. The answers of the request endpoint are one JSON text (login, device
// lists, installation records, uploads, production records), often followed by CR LF: an answer
// that begins with an object or an array is whole once its closing bracket arrived (brackets in
// strings and comments do not count, and neither does a CR LF inside a string); any other answer
// (a bare word, an error page) once what arrived ends with CR LF. Fed piece by piece as the reads
// come, so each byte is looked at once.
class AnswerEnd {
 public:
  void Feed(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i) Step(static_cast<char>(p[i]));
  }
  bool Whole() const { return state_ == State::Done || (state_ == State::Text && crlf_); }

 private:
  enum class State {
    Lead,          // blanks and comments before the first value
    Json,          // inside the object or array, outside strings and comments
    String,        // inside a string
    Escape,        // after a backslash in a string
    Slash,         // after a '/' that may open a comment
    LineComment,   // up to the line end
    BlockComment,  // up to "*/"
    BlockStar,     // after a '*' in a block comment
    Text,          // an answer that is no object or array
    Done,          // the object or array closed
  };

  void Step(char c) {
    switch (state_) {
      case State::Lead:
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return;
        if (c == '/') {
          Enter(State::Slash);
        } else if (c == '{' || c == '[') {
          depth_ = 1;
          state_ = State::Json;
        } else {
          state_ = State::Text;
          Text(c);
        }
        return;
      case State::Json:
        if (c == '"') {
          state_ = State::String;
        } else if (c == '/') {
          Enter(State::Slash);
        } else if (c == '{' || c == '[') {
          ++depth_;
        } else if ((c == '}' || c == ']') && --depth_ == 0) {
          state_ = State::Done;
        }
        return;
      case State::String:
        if (c == '\\') state_ = State::Escape;
        else if (c == '"') state_ = State::Json;
        return;
      case State::Escape:
        state_ = State::String;
        return;
      case State::Slash:
        if (c == '/') {
          state_ = State::LineComment;
        } else if (c == '*') {
          state_ = State::BlockComment;
        } else if (outer_ == State::Lead) {
          // No comment: an answer that begins with '/' is no JSON text.
          state_ = State::Text;
          crlf_ = false;
          Text(c);
        } else {
          state_ = outer_;
          Step(c);
        }
        return;
      case State::LineComment:
        if (c == '\n') state_ = outer_;
        return;
      case State::BlockComment:
        if (c == '*') state_ = State::BlockStar;
        return;
      case State::BlockStar:
        state_ = c == '/' ? outer_ : c == '*' ? State::BlockStar : State::BlockComment;
        return;
      case State::Text:
        Text(c);
        return;
      case State::Done:
        return;
    }
  }

  // A comment may open before the value or inside it; it returns to where it opened.
  void Enter(State slash) {
    outer_ = state_;
    state_ = slash;
  }

  void Text(char c) {
    crlf_ = c == '\n' && cr_;
    cr_ = c == '\r';
  }

  State state_ = State::Lead;
  State outer_ = State::Lead;
  int depth_ = 0;
  bool cr_ = false;
  bool crlf_ = false;
};

bool IsVerifyError(int err) {
  return err == ASN_NO_SIGNER_E || err == DOMAIN_NAME_MISMATCH || err == IPADDR_MISMATCH ||
         err == VERIFY_CERT_ERROR || err == ASN_AFTER_DATE_E || err == ASN_BEFORE_DATE_E ||
         err == ASN_SIG_CONFIRM_E;
}

}  // namespace

const char* TlsStatusText(TlsStatus status) {
  switch (status) {
    case TlsStatus::Ok: return "ok";
    case TlsStatus::BadArguments: return "bad arguments";
    case TlsStatus::Resolve: return "host not found";
    case TlsStatus::Connect: return "connection refused or timed out";
    case TlsStatus::Setup: return "TLS set-up failed (certificate authority not loaded)";
    case TlsStatus::Handshake: return "TLS handshake failed";
    case TlsStatus::Verify: return "server certificate not trusted";
    case TlsStatus::Write: return "send failed";
    case TlsStatus::Closed: return "connection closed";
    case TlsStatus::NoAnswer: return "no answer";
  }
  return "?";
}

void tls::IgnoreSigPipe() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

bool tls::IsIpAddress(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

bool tls::IsUsableCa(const std::string& caPem) {
  if (caPem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) return false;
  LibraryInit();
  WOLFSSL_CTX* ctx = wolfSSL_CTX_new(wolfSSLv23_client_method());
  if (ctx == nullptr) return false;
  const bool ok = wolfSSL_CTX_load_verify_buffer(ctx, reinterpret_cast<const unsigned char*>(caPem.data()),
                                                 static_cast<long>(caPem.size()), WOLFSSL_FILETYPE_PEM) == WOLFSSL_SUCCESS;
  wolfSSL_CTX_free(ctx);
  return ok;
}

// ---------------------------------------------------------------- session

TlsSession::~TlsSession() { Close(); }

void TlsSession::Release() {
  if (ssl_ != nullptr) {
    wolfSSL_free(static_cast<WOLFSSL*>(ssl_));
    ssl_ = nullptr;
  }
  if (ctx_ != nullptr) {
    wolfSSL_CTX_free(static_cast<WOLFSSL_CTX*>(ctx_));
    ctx_ = nullptr;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
#ifdef FP_ECC
  // The library keeps an EC point cache per thread; drop it so a thread that ends leaks nothing.
  wc_ecc_fp_free();
#endif
}

void TlsSession::Close() {
  if (ssl_ != nullptr) {
    // One attempt at a polite close; a peer that is gone must not keep us here.
    wolfSSL_shutdown(static_cast<WOLFSSL*>(ssl_));
  }
  Release();
}

bool TlsSession::Connect(const std::string& host, uint16_t port, const std::string& caPem) {
  Close();
  status_ = TlsStatus::Ok;
  if (host.empty() || caPem.empty() || port == 0) {
    status_ = TlsStatus::BadArguments;
    return false;
  }
  LibraryInit();

  WOLFSSL_CTX* ctx = wolfSSL_CTX_new(wolfSSLv23_client_method());
  if (ctx == nullptr) {
    status_ = TlsStatus::Setup;
    return false;
  }
  ctx_ = ctx;
  // Left to itself the library also offers anonymous, NULL, RC4, 3DES and CBC suites: a server
  // without a certificate, or one that encrypts nothing, would then receive logins in the clear.
  // When the strong list cannot be set, nothing is sent at all.
  if (wolfSSL_CTX_SetMinVersion(ctx, WOLFSSL_TLSV1_2) != WOLFSSL_SUCCESS ||
      wolfSSL_CTX_set_cipher_list(ctx, tls::kCipherList) != WOLFSSL_SUCCESS) {
    status_ = TlsStatus::Setup;
    Release();
    return false;
  }
  if (wolfSSL_CTX_load_verify_buffer(ctx, reinterpret_cast<const unsigned char*>(caPem.data()),
                                     static_cast<long>(caPem.size()), WOLFSSL_FILETYPE_PEM) != WOLFSSL_SUCCESS) {
    status_ = TlsStatus::Setup;
    Release();
    return false;
  }
  // The library's default here accepts any certificate: ask for verification explicitly.
  wolfSSL_CTX_set_verify(ctx, WOLFSSL_VERIFY_PEER, nullptr);

  WOLFSSL* ssl = wolfSSL_new(ctx);
  if (ssl == nullptr) {
    status_ = TlsStatus::Setup;
    Release();
    return false;
  }
  ssl_ = ssl;
  int nameOk;
  if (tls::IsIpAddress(host)) {
    nameOk = wolfSSL_X509_VERIFY_PARAM_set1_ip_asc(wolfSSL_get0_param(ssl), host.c_str());
  } else {
    nameOk = wolfSSL_check_domain_name(ssl, host.c_str());
  }
  if (nameOk != WOLFSSL_SUCCESS) {
    status_ = TlsStatus::Setup;
    Release();
    return false;
  }

  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(tls::kConnectTimeoutMs);
  TlsStatus st = TlsStatus::Ok;
  fd_ = TcpConnect(host, port, deadline, st);
  if (fd_ < 0) {
    status_ = st;
    Release();
    return false;
  }
  if (wolfSSL_set_fd(ssl, fd_) != WOLFSSL_SUCCESS) {
    status_ = TlsStatus::Setup;
    Release();
    return false;
  }
  wolfSSL_set_using_nonblock(ssl, 1);

  deadline = Clock::now() + std::chrono::milliseconds(tls::kConnectTimeoutMs);
  for (;;) {
    int r = wolfSSL_connect(ssl);
    if (r == WOLFSSL_SUCCESS) break;
    int err = wolfSSL_get_error(ssl, r);
    short events = 0;
    if (err == WOLFSSL_ERROR_WANT_READ) events = POLLIN;
    if (err == WOLFSSL_ERROR_WANT_WRITE) events = POLLOUT;
    if (events == 0 || !WaitFd(fd_, events, MsLeft(deadline))) {
      status_ = (events != 0) ? TlsStatus::Handshake
                : (IsVerifyError(err) || wolfSSL_get_verify_result(ssl) != 0) ? TlsStatus::Verify
                                                                              : TlsStatus::Handshake;
      Release();
      return false;
    }
  }
  return true;
}

bool TlsSession::Send(const void* data, size_t length) {
  if (ssl_ == nullptr) {
    status_ = TlsStatus::Closed;
    return false;
  }
  WOLFSSL* ssl = static_cast<WOLFSSL*>(ssl_);
  const unsigned char* p = static_cast<const unsigned char*>(data);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(tls::kWriteTimeoutMs);
  while (length > 0) {
    int chunk = static_cast<int>(std::min<size_t>(length, 16384));
    int r = wolfSSL_write(ssl, p, chunk);
    if (r > 0) {
      p += r;
      length -= static_cast<size_t>(r);
      continue;
    }
    int err = wolfSSL_get_error(ssl, r);
    short events = err == WOLFSSL_ERROR_WANT_WRITE ? POLLOUT : err == WOLFSSL_ERROR_WANT_READ ? POLLIN : 0;
    // The same buffer must be offered again after a WANT_WRITE.
    if (events == 0 || !WaitFd(fd_, events, MsLeft(deadline))) {
      status_ = TlsStatus::Write;
      return false;
    }
  }
  return true;
}

int TlsSession::Receive(void* buffer, size_t capacity) {
  if (ssl_ == nullptr) return -1;
  if (capacity == 0) return 0;
  WOLFSSL* ssl = static_cast<WOLFSSL*>(ssl_);
  int want = static_cast<int>(std::min<size_t>(capacity, INT_MAX));
  int r = wolfSSL_read(ssl, buffer, want);
  if (r > 0) return r;
  int err = wolfSSL_get_error(ssl, r);
  if (err == WOLFSSL_ERROR_WANT_READ || err == WOLFSSL_ERROR_WANT_WRITE) return 0;
  status_ = TlsStatus::Closed;
  return -1;
}

bool TlsSession::WaitReadable(int timeoutMs) {
  if (ssl_ == nullptr) return true;  // Receive answers at once (-1)
  if (wolfSSL_pending(static_cast<WOLFSSL*>(ssl_)) > 0) return true;
  return WaitFd(fd_, POLLIN, timeoutMs);
}

// ---------------------------------------------------------------- the transport's session

namespace {
std::mutex g_sessionLock;
TlsSession g_session;
}  // namespace

bool SSLConnect(const std::string& host, uint16_t port, const std::string& caPem) {
  std::lock_guard<std::mutex> lock(g_sessionLock);
  if (!g_session.Connect(host, port, caPem)) return false;
  const unsigned char open = 0x02;
  if (!g_session.Send(&open, 1)) {
    g_session.Close();
    return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return true;
}

bool SSLSend(const unsigned char* buff, int len) {
  std::lock_guard<std::mutex> lock(g_sessionLock);
  if (!g_session.IsOpen() || len < 0 || (len > 0 && buff == nullptr)) return false;
  return g_session.Send(buff, static_cast<size_t>(len));
}

int SSLReceive(unsigned char* buff, int max) {
  std::lock_guard<std::mutex> lock(g_sessionLock);
  if (buff == nullptr || max <= 0) return 0;
  int n = g_session.Receive(buff, static_cast<size_t>(max));
  return n > 0 ? n : 0;
}

bool SSLIsOpen() {
  std::lock_guard<std::mutex> lock(g_sessionLock);
  return g_session.IsOpen();
}

bool SSLClose() {
  std::lock_guard<std::mutex> lock(g_sessionLock);
  g_session.Close();
  return true;
}

TlsStatus SSLLastStatus() {
  std::lock_guard<std::mutex> lock(g_sessionLock);
  return g_session.LastStatus();
}

// ---------------------------------------------------------------- one request, one answer

bool SSLtransfer(const std::string& host, uint16_t port, const std::string& caPem, const unsigned char* txt,
                 int size, unsigned char* answer, int& answersize, TlsStatus* status) {
  int capacity = answersize;
  answersize = 0;
  auto fail = [&](TlsStatus s) {
    if (status) *status = s;
    return false;
  };
  if (capacity <= 0 || answer == nullptr || size < 0 || (size > 0 && txt == nullptr)) {
    return fail(TlsStatus::BadArguments);
  }
  TlsSession session;
  if (!session.Connect(host, port, caPem)) return fail(session.LastStatus());
  if (!session.Send(txt, static_cast<size_t>(size))) return fail(TlsStatus::Write);

  // Gathering: a server may send its answer in several TLS records (one record per read) and may
  // keep the connection open after it. The answer ends when the server closes, or when nothing
  // more is waiting and what arrived is a whole answer; one that never becomes whole ends once
  // nothing more arrives for a moment.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(tls::kTransferAnswerMs);
  AnswerEnd end;
  int got = 0;
  while (got < capacity) {
    int room = std::min(tls::kTransferReadChunk, capacity - got);
    int n = session.Receive(answer + got, static_cast<size_t>(room));
    if (n > 0) {
      end.Feed(answer + got, n);
      got += n;
      continue;
    }
    if (n < 0) break;  // the server closed: the answer is complete
    if (got > 0 && end.Whole()) break;
    int left = MsLeft(deadline);
    if (left == 0) break;
    int wait = got > 0 ? std::min(tls::kTransferQuietMs, left) : left;
    if (!session.WaitReadable(wait) && got > 0) break;
  }
  answersize = got;
  session.Close();
  if (got == 0) return fail(TlsStatus::NoAnswer);
  if (status) *status = TlsStatus::Ok;
  return true;
}
