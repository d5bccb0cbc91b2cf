/*
 * Runs a TLS server on the loopback address that plays scripted replies. Start prepares the TLS
 * context, binds the port and starts AcceptLoop, which gives each connection its own thread in
 * Serve. Serve takes the next scripted Reply, or the default one, shakes hands, plays the reply
 * through a Conn and notes what the client sent. lock_ guards the script, the results and the
 * thread list; stop_ ends the waits of AcceptLoop and Conn. Stop joins the accept thread before
 * the connection threads.
 */
#include "tools/tls-test-server/TlsTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>

// clang-format off
#include <wolfssl/options.h>
#include <wolfssl/ssl.h>
#include <wolfssl/wolfcrypt/dh.h>
#include <wolfssl/wolfcrypt/ecc.h>
// clang-format on

namespace tlstest {

using Clock = std::chrono::steady_clock;

Reply Reply::Text(const std::string& answer) {
  Reply r;
  r.kind = Answer;
  r.records = {answer};
  return r;
}

Reply Reply::Records(const std::vector<std::string>& records, int gapMs, bool closeAfter) {
  Reply r;
  r.kind = Answer;
  r.records = records;
  r.gapMs = gapMs;
  r.closeAfter = closeAfter;
  return r;
}

Reply Reply::Silent() {
  Reply r;
  r.kind = Silence;
  return r;
}

Reply Reply::CloseNow() {
  Reply r;
  r.kind = CloseAtOnce;
  return r;
}

// The handler runs on the connection's own thread. Serve copies the Reply, so one set as default
// may run for several connections at once, and anything its captures point to is shared between
// them.
Reply Reply::Handler(std::function<void(Connection&)> handler) {
  Reply r;
  r.kind = Custom;
  r.handler = std::move(handler);
  return r;
}

void Gate::Open() {
  {
    std::lock_guard<std::mutex> l(m_);
    // Set under the mutex so that a waiter cannot miss the notification between testing the flag
    // and going to sleep. A WaitOpen that comes after this returns at once.
    open_ = true;
  }
  cv_.notify_all();
}

bool Gate::WaitOpen(int timeoutMs) {
  std::unique_lock<std::mutex> l(m_);
  return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [this] { return open_; });
}

Reply Reply::AfterGate(std::shared_ptr<Gate> gate, const std::string& answer) {
  return Handler([gate, answer](Connection& c) {
    std::string line;
    c.ReadLine(line, 10000);
    c.Record(line);
    // The result is not used: after 10 seconds the answer goes out even if the gate is still shut.
    // This wait does not look at the server's stop flag, so Stop may have to wait for it.
    gate->WaitOpen(10000);
    c.Write(answer);
  });
}

struct Server::Impl {
  WOLFSSL_CTX* ctx = nullptr;
  std::string certPem, keyPem;
  ServerOptions options;
};

namespace {

void Init() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Writing to a connection that the client has closed would otherwise end the process with
    // SIGPIPE; ignored, it becomes an error of the write. The setting holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
    wolfSSL_Init();
  });
}

// A hand-shaken server connection with stop-aware, bounded waits.
class Conn : public Connection {
 public:
  // Borrows the session, the descriptor and the stop flag; Serve frees the first two after the
  // last use of this object.
  Conn(WOLFSSL* ssl, int fd, const std::atomic<bool>& stop) : ssl_(ssl), fd_(fd), stop_(stop) {}
  using Connection::Write;

  // Runs one operation, polling in short steps so that Stop() is noticed. >0 done (result),
  // 0 time-out, -1 closed/failed.
  template <typename Op>
  int Drive(Op op, int timeoutMs) {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Runs before the clock is looked at, so the operation is tried at least once even with a
      // time-out of 0.
      int r = op();
      if (r > 0) return r;
      int err = wolfSSL_get_error(ssl_, r);
      // The event comes from the library's answer and not from the kind of operation, because in
      // TLS a read may have to wait for writing and a write for reading. Any other error means the
      // connection has failed or closed.
      short ev = err == WOLFSSL_ERROR_WANT_READ ? POLLIN : err == WOLFSSL_ERROR_WANT_WRITE ? POLLOUT : 0;
      if (ev == 0 || stop_.load()) return -1;
      if (Clock::now() >= end) return 0;
      pollfd p{fd_, ev, 0};
      // The result does not matter, since the operation is simply tried again. The 20 ms step
      // bounds how late a stop or the deadline is noticed.
      poll(&p, 1, 20);
    }
  }

  // Any result but success is made negative, so that Drive asks the library for the reason and
  // tries again while the handshake is only waiting for the socket.
  bool Handshake(int timeoutMs) { return Drive([&] { return wolfSSL_accept(ssl_) == WOLFSSL_SUCCESS ? 1 : -1000; }, timeoutMs) > 0; }

  int Read(void* buffer, size_t capacity, int timeoutMs) override {
    // Nothing can be read into an empty buffer; the answer looks like a time-out, not like a
    // closed connection.
    if (capacity == 0) return 0;
    int want = static_cast<int>(std::min<size_t>(capacity, INT_MAX));
    return Drive([&] { return wolfSSL_read(ssl_, buffer, want); }, timeoutMs);
  }

  bool ReadLine(std::string& line, int timeoutMs) override {
    line.clear();
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char c;
    for (;;) {
      // The time-out covers the whole line: each byte gets only what the ones before it have left.
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0) return false;
      // Reads one byte at a time so that nothing after the LF is taken; it stays for the next
      // Read.
      int r = Read(&c, 1, left);
      // The bytes read so far remain in line, and callers use them as a request without a line
      // end.
      if (r <= 0) return false;
      line += c;
      if (c == '\n') return true;
    }
  }

  bool Write(const void* data, size_t length) override {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
      // A TLS record holds at most 16384 bytes of data, so 40000 bytes go out as 16384, 16384 and
      // 7232. Each chunk has its own 5 seconds. While a write is waiting, Drive repeats it with
      // the same pointer and length, as the library requires.
      int chunk = static_cast<int>(std::min<size_t>(length, 16384));
      int r = Drive([&] { return wolfSSL_write(ssl_, p, chunk); }, 5000);
      if (r <= 0) return false;
      p += r;
      length -= static_cast<size_t>(r);
    }
    return true;
  }

  void Record(const std::string& bytes) override {
    recorded += bytes;
    // Passes on the whole text and not just the new part, so the receiver can replace what it
    // holds.
    if (onRecord) onRecord(recorded);
  }
  bool Stopping() const override { return stop_.load(); }

  // Waits until the client closes (or the server stops).
  void WaitForClose() {
    char buf[512];
    while (!stop_.load()) {
      // Data that still arrives is dropped; a time-out gives 0 and goes round again, so stop_ is
      // looked at about every 100 ms.
      if (Read(buf, sizeof buf, 100) < 0) return;
    }
  }

  std::string recorded;
  std::function<void(const std::string&)> onRecord;  // told everything recorded so far

 private:
  WOLFSSL* ssl_;
  int fd_;
  const std::atomic<bool>& stop_;
};

}  // namespace

Server::Server(const std::string& certPem, const std::string& keyPem, const ServerOptions& options)
    : impl_(std::make_unique<Impl>()) {
  impl_->certPem = certPem;
  impl_->keyPem = keyPem;
  impl_->options = options;
  // Until SetDefault is called, a connection with no scripted reply is closed right after its
  // handshake.
  default_ = Reply::CloseNow();
}

Server::~Server() {
  // The connection threads use the context, so they must have ended before it is freed.
  Stop();
  if (impl_->ctx) wolfSSL_CTX_free(impl_->ctx);
}

bool Server::Start(uint16_t port, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  Init();
  // The context is built once and kept through Stop, so a later Start uses the same certificate
  // and options again.
  if (impl_->ctx == nullptr) {
    const ServerOptions& o = impl_->options;
    WOLFSSL_METHOD* method = o.versions == ServerOptions::Tls13   ? wolfTLSv1_3_server_method()
                             : o.versions == ServerOptions::Tls12 ? wolfTLSv1_2_server_method()
                                                                  : wolfSSLv23_server_method();
    impl_->ctx = wolfSSL_CTX_new(method);
    if (impl_->ctx == nullptr) return fail("no TLS context");
    // The general method negotiates the version, so this pair of versions needs a lower limit to
    // keep out anything before TLS 1.2.
    if (o.versions == ServerOptions::Tls12And13 && wolfSSL_CTX_SetMinVersion(impl_->ctx, WOLFSSL_TLSV1_2) != WOLFSSL_SUCCESS)
      return fail("minimum version not set");
    if (o.anonymous) {
      // Anonymous Diffie-Hellman: no certificate, the server's half of the key exchange in the
      // clear and unsigned; the library needs the group given explicitly.
      const DhParams* dh = wc_Dh_ffdhe2048_Get();
      if (wolfSSL_CTX_allow_anon_cipher(impl_->ctx) != WOLFSSL_SUCCESS || dh == nullptr ||
          wolfSSL_CTX_SetTmpDH(impl_->ctx, dh->p, static_cast<int>(dh->p_len), dh->g, static_cast<int>(dh->g_len)) !=
              WOLFSSL_SUCCESS)
        return fail("anonymous suites not available");
    } else {
      if (wolfSSL_CTX_use_certificate_buffer(impl_->ctx, reinterpret_cast<const unsigned char*>(impl_->certPem.data()),
                                             static_cast<long>(impl_->certPem.size()),
                                             WOLFSSL_FILETYPE_PEM) != WOLFSSL_SUCCESS)
        return fail("server certificate not loaded");
      if (wolfSSL_CTX_use_PrivateKey_buffer(impl_->ctx, reinterpret_cast<const unsigned char*>(impl_->keyPem.data()),
                                            static_cast<long>(impl_->keyPem.size()),
                                            WOLFSSL_FILETYPE_PEM) != WOLFSSL_SUCCESS)
        return fail("server key not loaded");
    }
    if (!o.ciphers.empty() && wolfSSL_CTX_set_cipher_list(impl_->ctx, o.ciphers.c_str()) != WOLFSSL_SUCCESS)
      return fail("cipher list not available: " + o.ciphers);
    // No certificate is asked of the client.
    wolfSSL_CTX_set_verify(impl_->ctx, WOLFSSL_VERIFY_NONE, nullptr);
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("no socket");
  int one = 1;
  // Lets a fixed port be bound again soon after a stop, while old connections still linger in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return fail(std::string("cannot listen: ") + std::strerror(errno));
  }
  socklen_t len = sizeof addr;
  // With port 0 the system picks one at bind; reading the address back puts the real number in
  // port_.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listenFd_ = fd;
  // Cleared before the thread starts; left over from an earlier Stop it would end AcceptLoop at
  // once.
  stop_ = false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void Server::Stop() {
  stop_ = true;
  // Once this thread has ended nobody adds to threads_, so the list taken below is complete.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // The threads are moved out so that they are joined without lock_ held. Serve takes that lock
    // to finish, and joining under it would hang.
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
  // Closed only now, when AcceptLoop can no longer poll it.
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
  }
}

void Server::Push(const Reply& reply) {
  std::lock_guard<std::mutex> lock(lock_);
  script_.push_back(reply);
}

void Server::SetDefault(const Reply& reply) {
  std::lock_guard<std::mutex> lock(lock_);
  default_ = reply;
}

std::vector<std::string> Server::Received() const {
  std::lock_guard<std::mutex> lock(lock_);
  return received_;
}

std::string Server::LastVersion() const {
  std::lock_guard<std::mutex> lock(lock_);
  return lastVersion_;
}

std::string Server::LastCipher() const {
  std::lock_guard<std::mutex> lock(lock_);
  return lastCipher_;
}

bool Server::WaitHandled(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(lock_);
  // Counts connections that are finished, failed handshakes among them. The total is not set back
  // by Stop or Start, so count includes connections from before a restart.
  return handledCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return handled_ >= count; });
}

void Server::AcceptLoop() {
  while (!stop_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    // Drive does the waiting, so the socket itself must not block.
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Each record goes out when it is written, as a server that answers in pieces sends them:
    // otherwise a small record waits for the client's delayed acknowledgement of the one before
    // (some 40 ms), except the last one before a close, which the close pushes out at once.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++accepted_;
    // The new thread may start at once but waits at its first lock until it is in the list.
    std::lock_guard<std::mutex> lock(lock_);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

void Server::Serve(int fd) {
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!script_.empty()) {
      reply = script_.front();
      // Taken before the handshake, so a connection that fails to shake hands uses up its reply as
      // well.
      script_.pop_front();
    } else {
      reply = default_;
    }
  }
  WOLFSSL* ssl = wolfSSL_new(impl_->ctx);
  if (ssl != nullptr) {
    wolfSSL_set_fd(ssl, fd);
    wolfSSL_set_using_nonblock(ssl, 1);
    Conn conn(ssl, fd, stop_);
    if (!conn.Handshake(10000)) {
      ++failedHandshakes_;
    } else {
      ++handshakes_;
      // The connection's entry is made now and kept up to date as it records: a client may be
      // done with its answer (and a test look at what the server got) before the server has
      // finished with the connection.
      size_t slot;
      {
        std::lock_guard<std::mutex> lock(lock_);
        lastVersion_ = wolfSSL_get_version(ssl);
        const char* suite = wolfSSL_get_cipher_name(ssl);
        lastCipher_ = suite ? suite : "";
        // An index and not a reference, since other connections may make received_ grow and move
        // its strings. Entries stand in the order in which the handshakes were completed.
        slot = received_.size();
        received_.emplace_back();
      }
      // Called on this thread from Record and takes lock_, so lock_ must not be held while the
      // connection records.
      conn.onRecord = [this, slot](const std::string& all) {
        std::lock_guard<std::mutex> lock(lock_);
        received_[slot] = all;
      };
      std::string line;
      switch (reply.kind) {
        case Reply::Answer:
          // A request without a line end is recorded as far as it came; with no bytes at all
          // nothing is recorded and the answer is still sent.
          if (conn.ReadLine(line, 10000) || !line.empty()) conn.Record(line);
          for (size_t i = 0; i < reply.records.size(); ++i) {
            if (i > 0 && reply.gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.gapMs));
            // After a failed write the remaining records are not tried.
            if (!conn.Write(reply.records[i])) break;
          }
          if (!reply.closeAfter) conn.WaitForClose();
          break;
        case Reply::Silence:
          if (conn.ReadLine(line, 10000) || !line.empty()) conn.Record(line);
          conn.WaitForClose();
          break;
        case Reply::CloseAtOnce:
          break;
        case Reply::Custom:
          if (reply.handler) reply.handler(conn);
          break;
      }
      // Tells the client that the end is intended. For CloseAtOnce this is left out, and the
      // client sees the connection end without a closing message.
      if (reply.kind != Reply::CloseAtOnce) wolfSSL_shutdown(ssl);
      // Held only to the end of this block; lock_ is taken again below, and a second lock by the
      // same thread would hang.
      std::lock_guard<std::mutex> lock(lock_);
      received_[slot] = conn.recorded;
    }
    wolfSSL_free(ssl);
  }
  close(fd);
#ifdef FP_ECC
  wc_ecc_fp_free();  // this thread's EC point cache
#endif
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Counted after the socket is closed and the entry is final, so a caller that WaitHandled lets
    // go finds complete results in Received.
    ++handled_;
  }
  handledCv_.notify_all();
}

}  // namespace tlstest
