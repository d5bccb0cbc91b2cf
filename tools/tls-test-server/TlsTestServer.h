// A small TLS server on 127.0.0.1 for tests (and a demo program around it).
//
// - MakePki() makes a fresh certificate authority and a server certificate signed by it, with
//   the given DNS names and IP addresses in the subject alternative names (EC P-256 keys,
//   generated with wolfCrypt; nothing is read from or written to disk).
// - Server listens on 127.0.0.1 at an ephemeral port and handles each connection on a thread of
//   its own, following a script: one Reply per connection, in order of arrival, then the default
//   reply. Replies: a fixed answer (one or several TLS records, with gaps), silence, close at
//   once, or a custom handler (for stream peers such as the cloud relay). It records what each
//   connection sent.
//
// Wrong-CA and wrong-name cases need no server mode: give the client another Pki's CA, or serve
// a certificate made for other names. Weak or odd servers (a chosen cipher list, TLS 1.3 only,
// anonymous suites without a certificate) are made with ServerOptions.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tlstest {

struct Pki {
  std::string caCertPem;
  std::string caKeyPem;
  std::string certPem;  // server certificate, signed by the CA
  std::string keyPem;   // server private key
};

// Throws std::runtime_error when the library cannot make the certificates.
Pki MakePki(const std::vector<std::string>& dnsNames = {"localhost"},
            const std::vector<std::string>& ipAddresses = {"127.0.0.1"},
            const std::string& commonName = "localhost");

// One accepted, hand-shaken connection as a custom handler sees it.
class Connection {
 public:
  virtual ~Connection() = default;
  // Bytes read (> 0), 0 when nothing arrived within timeoutMs, -1 when the peer closed or the
  // server is stopping.
  virtual int Read(void* buffer, size_t capacity, int timeoutMs) = 0;
  // Reads up to and including "\n" (or until the peer closes / timeoutMs passes).
  virtual bool ReadLine(std::string& line, int timeoutMs) = 0;
  virtual bool Write(const void* data, size_t length) = 0;
  bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
  // Adds bytes to what the server records for this connection.
  virtual void Record(const std::string& bytes) = 0;
  virtual bool Stopping() const = 0;
};

// Opened by a test once what it waits for has happened; a gated reply answers only then.
class Gate {
 public:
  void Open();
  // True once opened, false when timeoutMs passed first.
  bool WaitOpen(int timeoutMs);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

struct Reply {
  enum Kind { Answer, Silence, CloseAtOnce, Custom };
  Kind kind = Answer;
  std::vector<std::string> records;  // Answer: each written as its own TLS record
  int gapMs = 0;                     // Answer: pause between records
  bool closeAfter = true;            // Answer: close after the last record, else wait for the client
  std::function<void(Connection&)> handler;  // Custom

  // Reads the request line, answers with one record and closes.
  static Reply Text(const std::string& answer);
  // Reads the request line, answers record by record with a pause between them; keeps the
  // connection open afterwards unless closeAfter.
  static Reply Records(const std::vector<std::string>& records, int gapMs, bool closeAfter = false);
  // Reads the request line and never answers (holds the connection until the client leaves).
  static Reply Silent();
  // Completes the handshake and closes without reading or answering.
  static Reply CloseNow();
  static Reply Handler(std::function<void(Connection&)> handler);
  // Reads and records the request line, waits until the gate opens (at most 10 s), then answers
  // with one record and closes.
  static Reply AfterGate(std::shared_ptr<Gate> gate, const std::string& answer);
};

// How the server negotiates. The defaults are a sound TLS 1.2 server.
struct ServerOptions {
  enum Versions { Tls12, Tls13, Tls12And13 };
  Versions versions = Tls12;
  // The library's cipher list syntax ("A:B:..."); empty: the library's defaults.
  std::string ciphers;
  // No certificate at all: only anonymous (ADH) suites can be negotiated.
  bool anonymous = false;
};

class Server {
 public:
  Server(const std::string& certPem, const std::string& keyPem, const ServerOptions& options = ServerOptions());
  explicit Server(const Pki& pki, const ServerOptions& options = ServerOptions())
      : Server(pki.certPem, pki.keyPem, options) {}
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on 127.0.0.1 (port 0 = ephemeral). False with a reason on failure (also when the
  // library cannot offer what the options ask for).
  bool Start(uint16_t port = 0, std::string* error = nullptr);
  void Stop();
  uint16_t Port() const { return port_; }

  void Push(const Reply& reply);        // next connection's reply (script, in order)
  void SetDefault(const Reply& reply);  // used when the script is empty (initially: CloseNow)

  // What each hand-shaken connection sent (as recorded: a connection still being served shows
  // what it has recorded so far), in the order in which their handshakes completed.
  std::vector<std::string> Received() const;
  int Accepted() const { return accepted_.load(); }     // TCP connections
  int Handshakes() const { return handshakes_.load(); }  // completed TLS handshakes
  int FailedHandshakes() const { return failedHandshakes_.load(); }
  // Protocol version and suite of the last completed handshake ("TLSv1.3", "TLS13-AES128-GCM-SHA256").
  std::string LastVersion() const;
  std::string LastCipher() const;
  // Waits until `count` connections were fully handled (closed), at most timeoutMs.
  bool WaitHandled(int count, int timeoutMs) const;

 private:
  struct Impl;
  void AcceptLoop();
  void Serve(int fd);

  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> handshakes_{0};
  std::atomic<int> failedHandshakes_{0};
  mutable std::mutex lock_;
  mutable std::condition_variable handledCv_;
  int handled_ = 0;
  std::deque<Reply> script_;
  Reply default_;
  std::vector<std::string> received_;
  std::string lastVersion_, lastCipher_;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
  int listenFd_ = -1;
};

}  // namespace tlstest
