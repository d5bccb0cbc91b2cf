// TLS client connections (TLS 1.2 and 1.3) on wolfSSL and plain TCP sockets.
//
// Two uses:
// - `TlsSession`: one long-lived connection that carries a byte stream (the cloud relay link):
//   Connect, Send, Receive (non-blocking: whatever is available now), Close.
//   The free functions SSLConnect/SSLSend/SSLReceive/SSLClose drive one such session for the
//   transport and add the relay's opening byte 0x02 on connect.
// - `SSLtransfer`: one request and its answer on a connection of its own (login, cloud
//   requests, production record).
//
// Only ephemeral elliptic-curve key exchange with an authenticated cipher is offered
// (tls::kCipherList); a server that cannot speak one of those suites is refused before anything
// is sent. Every connection verifies the server's certificate against the CA given in memory (PEM text,
// deciphered from the certificate store by the caller; it is never written to disk) and checks
// the host name against it (DNS name, or IP address for a numeric host). Hosts are resolved with
// getaddrinfo; the TCP connect and the handshake are non-blocking with a bounded wait, so an
// unreachable server costs about 10 seconds, not minutes. SIGPIPE is ignored for the process
// (a write to a closed connection must fail, not kill the program). Every failure path frees
// every handle it created. Nothing here logs, and no function reports secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Why the last connect or transfer failed (for messages and tests; no secrets inside).
enum class TlsStatus {
  Ok,
  BadArguments,  // empty host, no CA text, bad buffer
  Resolve,       // the host name or address could not be resolved
  Connect,       // TCP connect refused or timed out
  Setup,         // the TLS library could not set up the context/connection or load the CA
  Handshake,     // the handshake failed or timed out (includes a certificate that did not verify)
  Verify,        // the certificate chain or the host name did not verify
  Write,         // sending failed
  Closed,        // the peer closed the connection
  NoAnswer,      // a transfer received no answer byte within its time
};

const char* TlsStatusText(TlsStatus status);

namespace tls {
// Bounds of the waits (milliseconds).
constexpr int kConnectTimeoutMs = 10000;    // TCP connect and the handshake, each
constexpr int kWriteTimeoutMs = 10000;      // a send that the socket cannot take
constexpr int kTransferAnswerMs = 6000;     // gathering one answer
constexpr int kTransferQuietMs = 100;       // after an answer that is not whole: this long without more ends it
constexpr int kTransferReadChunk = 8192;

// The suites a client offers: TLS 1.3's AEAD suites, then TLS 1.2 ECDHE with AES-GCM or
// ChaCha20-Poly1305 (ECDSA or RSA certificates).
constexpr const char* kCipherList =
    "TLS13-AES128-GCM-SHA256:TLS13-AES256-GCM-SHA384:TLS13-CHACHA20-POLY1305-SHA256:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-CHACHA20-POLY1305";

// Ignores SIGPIPE process-wide (done by every connect too; exposed for tools and tests).
void IgnoreSigPipe();
// True when the text is a numeric IPv4 or IPv6 address.
bool IsIpAddress(const std::string& host);
// True when the PEM text loads as trusted certificates the way every connection loads them.
bool IsUsableCa(const std::string& caPem);
}  // namespace tls

class TlsSession {
 public:
  TlsSession() = default;
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Opens a verified TLS connection to host:port, trusting only the CA certificate(s) in caPem.
  // Closes an open session first. False on any failure (see LastStatus); nothing stays open.
  bool Connect(const std::string& host, uint16_t port, const std::string& caPem);

  // Writes all bytes; waits a bounded time while the socket cannot take them. False without a
  // session or when the write failed (the session then stays open; the caller closes it).
  bool Send(const void* data, size_t length);

  // Reads what is available now, at most `capacity` bytes, without waiting.
  // Returns the byte count (> 0), 0 when nothing is waiting, -1 when the connection was closed by
  // the peer or broke (or no session is open).
  int Receive(void* buffer, size_t capacity);

  // Waits up to timeoutMs until Receive would return something (data, or a closed connection).
  bool WaitReadable(int timeoutMs);

  void Close();
  bool IsOpen() const { return ssl_ != nullptr; }
  TlsStatus LastStatus() const { return status_; }

 private:
  void Release();

  int fd_ = -1;
  void* ctx_ = nullptr;  // WOLFSSL_CTX*
  void* ssl_ = nullptr;  // WOLFSSL*
  TlsStatus status_ = TlsStatus::Ok;
};

// ---- the transport's one session ----

// Opens the session and sends the relay's opening byte 0x02 (then waits 100 ms).
bool SSLConnect(const std::string& host, uint16_t port, const std::string& caPem);
bool SSLSend(const unsigned char* buff, int len);  // false without a session or on a failed write
int SSLReceive(unsigned char* buff, int max);      // bytes read (0..max); 0 when nothing or closed
bool SSLIsOpen();
bool SSLClose();  // always true
TlsStatus SSLLastStatus();

// ---- one request and its answer ----

// Connects (verified), writes `size` request bytes, then gathers the answer until the peer
// closes, or nothing more is pending and the answer is whole (a JSON object or array whose
// closing bracket arrived, any other text ending with CR LF), or answer bytes that are not whole
// were followed by a quiet gap, or the buffer is full, or 6 seconds passed. `answersize` is the capacity of `answer` on entry and the number of
// bytes stored on return (never more than the capacity). True when at least one answer byte
// arrived. `status` (optional) tells why it failed.
bool SSLtransfer(const std::string& host, uint16_t port, const std::string& caPem, const unsigned char* txt,
                 int size, unsigned char* answer, int& answersize, TlsStatus* status = nullptr);
