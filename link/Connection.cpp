/*
 * Opens, uses and closes one link to a device: a USB or RS485 serial port, a TCP socket or a TLS
 * session with the cloud relay. The setters store the parameters, Connect checks them and opens
 * the transport, and sending, receiving and closing then pick the transport by typeCon again, so
 * typeCon must not change while connected is true. Network connects wait in short slices through
 * Ui(), which keeps the window alive. Where a failure has a reason to show, it is left in
 * lastError. A link found dead while receiving is closed on the spot and connected is cleared.
 */
#include "link/Connection.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <wolfssl/options.h>
#include <wolfssl/wolfcrypt/ecc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/log.h>

#include "core/CertStore.h"
#include "core/Language.h"
#include "core/Tls.h"
#include "core/UiServices.h"
#include "platform/SerialPorts.h"


namespace {

// Slices of a TCP connect round: the window is given time between them.
constexpr int kSliceMs = 20;

// The monotonic clock does not jump when the system time is set, so deadlines built on it hold. A
// reading of 2 s and 345000000 ns gives 2345.
long long MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A host-name look-up that runs beside the GUI thread, so that a slow resolver does not freeze
// the window; the connect polls it between its slices. Abandoned look-ups finish on their own.
struct Lookup {
  // Guards the fields below while the resolver thread runs.
  std::mutex mutex;
  // False means still running; true with ok false means the name did not resolve.
  bool done = false;
  bool ok = false;
  sockaddr_in addr{};
};

// The record is shared with the resolver thread, so it outlives a connect that gives up first.
// Family and port are set before the thread starts, and the thread fills in only the address.
std::shared_ptr<Lookup> StartLookup(const std::string& host, int port) {
  auto lookup = std::make_shared<Lookup>();
  lookup->addr.sin_family = AF_INET;
  lookup->addr.sin_port = htons(static_cast<uint16_t>(port));
  // A dotted address needs no resolver. No thread exists yet, so the fields are set without the
  // lock.
  if (inet_pton(AF_INET, host.c_str(), &lookup->addr.sin_addr) == 1) {
    lookup->done = lookup->ok = true;
    return lookup;
  }
  std::thread([lookup, host]() {
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &res) == 0 && res;
    // Locked only after getaddrinfo returns; otherwise the GUI thread, which takes the same lock
    // in each slice, would wait for the resolver.
    std::lock_guard<std::mutex> lock(lookup->mutex);
    if (ok) lookup->addr.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    if (res) freeaddrinfo(res);
    lookup->ok = ok;
    lookup->done = true;
  }).detach();
  return lookup;
}

// Starts a non-blocking connect; the socket, or -1 (the reason in `err`) when it could not even
// be started.
int StartConnect(const sockaddr_in& addr, int* err) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  // TCP_NODELAY sends small frames at once instead of holding them back to be merged.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // EINPROGRESS is the normal start of a non-blocking connect. For other errors errno is saved
  // before close, which could change it.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    *err = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

enum ConnectState { CONNECT_PENDING, CONNECT_DONE, CONNECT_FAILED };

// The state of a connect under way; `err` receives the reason of a failed one.
ConnectState PollConnect(int fd, int* err) {
  struct pollfd p = {fd, POLLOUT, 0};
  // A zero timeout makes this a glance, not a wait. The socket turns writable when the attempt
  // ends either way, so SO_ERROR must then tell success (0) from failure.
  if (::poll(&p, 1, 0) <= 0) return CONNECT_PENDING;
  int e = 0;
  socklen_t len = sizeof e;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len) != 0) e = errno;
  if (e == 0) return CONNECT_DONE;
  *err = e;
  return CONNECT_FAILED;
}

}  // namespace

// The session object exists from the start, so the methods use cloud without a null test.
CConnection::CConnection() : cloud(new TlsSession) {}

CConnection::~CConnection() {
  // Even without a connection there may be a socket to close, as SetSocketTCPIP stores one without
  // setting connected.
  if (!connected) {
    CloseTcp();
    return;
  }
  switch (typeCon) {
    case CON_USB:
    case CON_RS485: serial.Close(); break;
    case CON_TCPIP: CloseTcp(); break;
    case CON_CLOUD: CloseCloud(); break;
    default: break;
  }
  connected = false;
}

wxString CConnection::Text(const char* key) const {
  // Without a language table the key itself is shown.
  return lang ? lang->GetAppMiss(key) : wxString::FromAscii(key);
}

// ---- settings ----

bool CConnection::SetType(int type) {
  if (type >= CON_USB && type <= CON_CLOUD) {
    typeCon = type;
    return true;
  }
  // A bad type also clears the earlier one, so IsConfigured then refuses to connect.
  typeCon = CON_NONE;
  return false;
}

bool CConnection::SetBaud(int value) {
  static const int kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  if (std::find(std::begin(kRates), std::end(kRates), value) == std::end(kRates)) return false;
  baud = value;
  return true;
}

bool CConnection::SetBitsData(int value) {
  if (value < 1 || value > 8) return false;
  bitsData = value;
  return true;
}

bool CConnection::SetBitsStop(int count) {
  // The stored value is the CSerial code, not the count; 0 and 1 both mean one stop bit.
  if (count == 0 || count == 1) {
    bitsStop = CSerial::STOP_ONE;
    return true;
  }
  if (count == 2) {
    bitsStop = CSerial::STOP_TWO;
    return true;
  }
  return false;
}

bool CConnection::SetParity(int code) {
  parity = code;
  return true;
}

bool CConnection::SetPortCom(int n) {
  // Zero is accepted here; in SetPortComUSB it makes Connect look for the device itself.
  if (n < 0) return false;
  portCom = n;
  return true;
}

bool CConnection::SetPortComUSB(int n) {
  if (n < 0) return false;
  portComUSB = n;
  return true;
}

bool CConnection::SetDestIP(const std::string& host) {
  destIP = host;
  return true;
}

bool CConnection::SetIPPort(int port) {
  // Stored unchecked: IsConfigured refuses only 0, and the connect methods refuse what lies
  // outside 1 to 65535.
  ipPort = port;
  return true;
}

bool CConnection::IsConfigured() const {
  switch (typeCon) {
    case CON_USB: return true;
    // -1 marks a parameter as not set. USB needs none, since Connect opens it with fixed values.
    case CON_RS485: return baud != -1 && portCom != -1 && bitsData != -1 && bitsStop != -1 && parity != -1;
    case CON_TCPIP:
    case CON_CLOUD: return !destIP.empty() && ipPort != 0;
    default: return false;
  }
}

void CConnection::SetWriteTimeout(int ms) {
  // Kept twice: SendTcp uses this copy, and the serial port has its own.
  writeTimeoutMs = ms;
  serial.SetWriteTimeout(ms);
}

// ---- connect and disconnect ----

bool CConnection::Connect() {
  // Starts the average answer time afresh; ConnectTcp and ConnectCloud put 2500 in its place.
  avTimeOut = 1500;
  lastError.clear();  // a failure must not show the text of an earlier one
  if (connected) return true;
  if (!IsConfigured()) {
    lastError = Text("MSG_ERROR_CON_PARAMS");
    return false;
  }
  switch (typeCon) {
    case CON_USB: {
      int port = portComUSB;
      if (port <= 0) {
        port = checkUSB();
        if (port == kNoUsbPort) {
          lastError = Text("MSG_ERROR_USB_NOTFOUND");
          return false;
        }
      }
      // 1.5 stop bits, as the device's port has always been opened; termios sends one.
      connected = ConnectSerial(port, 115200, 8, CSerial::STOP_ONE_HALF, CSerial::PARITY_NONE);
      break;
    }
    case CON_RS485: connected = ConnectSerial(portCom, baud, bitsData, bitsStop, parity); break;
    case CON_TCPIP: connected = ConnectTcp(); break;
    case CON_CLOUD: connected = ConnectCloud(); break;
    default: connected = false; break;
  }
  return connected;
}

wxString CConnection::SerialOpenText(int port) const {
  // The port as the user chose it, and the node behind it.
  const std::string path = ComPortPath(port);
  wxString name = wxString::Format("COM%d", port);
  if (!path.empty()) name += " (" + wxString::FromUTF8(path.c_str()) + ")";
  switch (serial.OpenError()) {
    case ENODEV:
    case ENOENT:
    case ENXIO:
    case ENOTDIR: return Text("MSG_ERROR_SERIAL_NOTFOUND") + name;
    case EACCES:
    case EPERM: return Text("MSG_ERROR_SERIAL_DENIED") + name;
    case EBUSY: return Text("MSG_ERROR_SERIAL_BUSY") + name;
    case ENOTTY: return Text("MSG_ERROR_SERIAL_NOTTY") + name;
    default: return Text("MSG_ERROR_CON_LOCAL") + ": " + name + " (" + wxSysErrorMsgStr(serial.OpenError()) + ")";
  }
}

bool CConnection::ConnectSerial(int port, int baudRate, int byteSize, int stopCode, int parityCode) {
  if (serial.Open(port, baudRate, byteSize, stopCode, parityCode, false, false)) return true;
  lastError = SerialOpenText(port);
  wxString box = lastError;
  // Only the message box gets the capital; lastError keeps the text as it was. The text is never
  // empty, because SerialOpenText always includes the port's name.
  box[0] = wxToupper(box[0]);
  Ui().Inform(box, "Message", UiServices::KIND_INFO);
  return false;
}

// False only when the user cancels. The counter belongs to whoever set progressCount, so the bar
// goes on from where it stood; without a dialog this merely lets the window handle its events.
bool CConnection::Progres(const wxString& text) {
  if (progressCount && Ui().ProgressActive()) {
    ++*progressCount;
    if (!Ui().ProgressUpdate(*progressCount, text)) {
      lastError = Text("MSG_ERROR_USER_ABORT");
      return false;
    }
    return true;
  }
  Ui().Yield();
  return true;
}

wxString CConnection::TcpFailureText(int err) const {
  const wxString where = wxString::FromUTF8(destIP.c_str()) + wxString::Format(":%d", ipPort);
  switch (err) {
    case ECONNREFUSED: return Text("MSG_ERROR_TCP_REFUSED") + where;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return Text("MSG_ERROR_TCP_UNREACHABLE") + where;
    case EACCES:
    case EPERM: return Text("MSG_ERROR_TCP_DENIED") + where;
    // 0 is what ConnectTcp passes for an attempt that was still pending after the last round.
    case 0:
    case ETIMEDOUT:
      return Text("MSG_ERROR_TCP_NOANSWER") + where +
             wxString::Format(" (%d s)", kTcpConnectRounds * kTcpRoundMs / 1000);
    default: return where + " (" + wxSysErrorMsgStr(err) + ")";
  }
}

// Works in rounds of 20 ms slices. Each slice looks at the name look-up, starts a connect if none
// is under way and polls it. A pending attempt carries on into the next round, while a failed one
// is replaced there.
bool CConnection::ConnectTcp() {
  avTimeOut = 2500;
  CloseTcp();
  // Must come before StartLookup, whose cast to 16 bits would turn port 65537 into port 1.
  if (ipPort <= 0 || ipPort > 65535) {
    lastError = Text("MSG_ERROR_TCP_PORT") + wxString::Format("%d", ipPort);
    return false;
  }
  std::shared_ptr<Lookup> lookup = StartLookup(destIP, ipPort);
  sockaddr_in addr{};
  bool resolved = false;
  int lastErr = 0;  // why the latest attempt failed; 0 while none was answered
  const wxString roundText = Text("MSG_DLG_CON_TCPCLIENT");

  for (int round = 0; round < kTcpConnectRounds; ++round) {
    // A refused or failed attempt (the device's server is not up yet) is tried again next round.
    bool failedThisRound = false;
    for (int slice = 0; slice < kTcpRoundMs / kSliceMs; ++slice) {
      if (!resolved) {
        std::lock_guard<std::mutex> lock(lookup->mutex);
        if (lookup->done) {
          if (!lookup->ok) {
            // The host name does not resolve: nothing to wait for.
            lastError = Text("MSG_ERROR_TCP_UNKNOWNHOST") + wxString::FromUTF8(destIP.c_str());
            // No socket needs closing here, because none is started before the name is resolved.
            return false;
          }
          addr = lookup->addr;
          resolved = true;
        }
      }
      // failedThisRound limits a refusing host to one failure per round; without it a new connect
      // would start every 20 ms.
      if (resolved && clientSocket < 0 && !failedThisRound) {
        clientSocket = StartConnect(addr, &lastErr);
        failedThisRound = clientSocket < 0;
      }
      if (clientSocket >= 0) {
        ConnectState state = PollConnect(clientSocket, &lastErr);
        if (state == CONNECT_DONE) {
          // Both fields now hold the same descriptor, which CloseTcp takes care to close once.
          socketTCPIP = clientSocket;
          return true;
        }
        if (state == CONNECT_FAILED) {
          ::close(clientSocket);
          // -1 lets the next round start a new attempt.
          clientSocket = -1;
          failedThisRound = true;
        }
      }
      Ui().Sleep(kSliceMs);
    }
    // Cancel is noticed here, between rounds, not in each slice.
    if (!Progres(roundText)) {
      CloseTcp();
      return false;  // the user's abort is the reason
    }
  }
  // An attempt still under way after every round got no answer; otherwise the last one failed.
  const bool pending = clientSocket >= 0;
  // Resets clientSocket, so whether an attempt was pending has to be read before this call.
  CloseTcp();
  if (!resolved)
    lastError = Text("MSG_ERROR_TCP_UNKNOWNHOST") + wxString::FromUTF8(destIP.c_str());
  else
    lastError = TcpFailureText(pending ? 0 : lastErr);
  return false;
}

bool CConnection::ConnectCloud() {
  avTimeOut = 2500;
  cloud->Close();
  if (ipPort <= 0 || ipPort > 65535) {
    lastError = Text("MSG_ERROR_TCP_PORT") + wxString::Format("%d", ipPort);
    return false;
  }
  std::string ca = cloudCa;
  // A certificate already in cloudCa is used as it is; the store is read only when there is none.
  if (ca.empty()) {
    std::string why;
    if (!certstore::LoadCa(certFolder, ca, &why)) {
      lastError = wxString::FromUTF8(why.c_str());
      return false;
    }
  }
  // The TLS connect and handshake have bounded waits of their own; they run beside the GUI thread
  // so that the window keeps running meanwhile. The session is touched by nobody else until then.
  TlsSession* session = cloud.get();
  const std::string host = destIP;
  // The range test above ensures that this cast loses nothing.
  const uint16_t port = static_cast<uint16_t>(ipPort);
  // launch::async is required: a deferred task would never report ready, and the waiting loop
  // would not end.
  std::future<bool> opening =
      std::async(std::launch::async, [session, host, port, ca]() {
        bool ok = session->Connect(host, port, ca);
#ifdef FP_ECC
        wc_ecc_fp_free();  // the library's per-thread curve-point cache would outlive this thread
#endif
        return ok;
      });
  while (opening.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) Ui().Sleep(kSliceMs);
  // The future is ready by now, so get returns at once, and from here the session is used by this
  // thread alone.
  if (!opening.get()) {
    lastError = wxString::FromUTF8(destIP.c_str()) + wxString::Format(":%d: ", ipPort) +
                wxString::FromAscii(TlsStatusText(cloud->LastStatus()));
    return false;
  }
  const unsigned char hello = 0x02;
  if (!cloud->Send(&hello, 1)) {
    lastError = wxString::FromAscii(TlsStatusText(cloud->LastStatus()));
    // Connect will leave connected false, and Disconnect then does nothing, so the session has to
    // be closed here.
    cloud->Close();
    return false;
  }
  // The pause follows the opening byte and delays the return, so the caller's first frame cannot
  // go out sooner.
  Ui().Sleep(kCloudOpenPauseMs);
  return true;
}

void CConnection::CloseCloud() {
  if (!cloud->IsOpen()) return;
  const unsigned char bye = 0x00;
  // The result does not matter, as the session closes either way. The pause comes before Close to
  // give the byte time to leave.
  cloud->Send(&bye, 1);
  Ui().Sleep(kCloudClosePauseMs);
  cloud->Close();
}

void CConnection::CloseTcp() {
  if (socketTCPIP >= 0) {
    unsigned char drain[512];
    // Closing a socket with unread bytes makes Linux reset the connection instead of ending it in
    // order, so they are read off first. The loop never blocks, and it stops when nothing is left,
    // at the end of the stream or on an error.
    while (::recv(socketTCPIP, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
    ::close(socketTCPIP);
  }
  // After a successful connect both fields name one descriptor; a second close could hit a number
  // already given to another file.
  if (clientSocket >= 0 && clientSocket != socketTCPIP) ::close(clientSocket);
  socketTCPIP = -1;
  clientSocket = -1;
}

bool CConnection::Disconnect() {
  // Disconnecting twice counts as success.
  if (!connected) return true;
  bool ok = true;
  switch (typeCon) {
    case CON_USB:
    case CON_RS485: serial.Close(); break;
    case CON_TCPIP: CloseTcp(); break;
    case CON_CLOUD: CloseCloud(); break;
    default: ok = false; break;
  }
  connected = false;
  return ok;
}

// ---- data ----

bool CConnection::SendData(const unsigned char* buff, int len) {
  switch (typeCon) {
    case CON_USB:
    case CON_RS485: {
      int sent = serial.SendData(reinterpret_cast<const char*>(buff), len);
      // A short write counts as a failure, although part of the data has gone out.
      if (sent != len) {
        lastError = Text("MSG_ERROR_CON_LOCALSEND");
        return false;
      }
      return true;
    }
    case CON_TCPIP: return SendTcp(buff, len);
    case CON_CLOUD:
      if (!connected || !cloud->IsOpen() || len < 0) return false;
      // An empty buffer succeeds without touching the session.
      if (len == 0 || cloud->Send(buff, static_cast<size_t>(len))) return true;
      lastError = Text("MSG_ERROR_CON_NETSEND");
      return false;
    default: return false;
  }
}

bool CConnection::SendTcp(const unsigned char* buff, int len) {
  if (socketTCPIP < 0 || !connected) return false;
  if (len <= 0) return len == 0;
  // One deadline covers the whole buffer, however many sends it takes. With a limit of 1000 ms and
  // 400 ms already used, the next poll waits at most 600.
  long long deadline = MonotonicMs() + writeTimeoutMs;
  int sent = 0;
  while (sent < len) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the program.
    ssize_t n = ::send(socketTCPIP, buff + sent, static_cast<size_t>(len - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    long long left = deadline - MonotonicMs();
    // Reached only when the socket takes no more for now. After a failure here some bytes may
    // already be on their way, so false does not mean that nothing was sent.
    if (left <= 0) break;
    struct pollfd p = {socketTCPIP, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
  }
  if (sent == len) return true;
  lastError = Text("MSG_ERROR_CON_NETSEND");
  return false;
}

int CConnection::ReceiveData(unsigned char* buff, int max) {
  switch (typeCon) {
    case CON_USB:
    case CON_RS485: return serial.ReadData(buff, max);
    case CON_TCPIP:
      // Needed before recv: a read of zero bytes returns 0, which TcpRead would take for the end
      // of the stream.
      if (!buff || max <= 0) return 0;
      return TcpRead(buff, max, 0);
    case CON_CLOUD: {
      if (!buff || max <= 0 || !cloud->IsOpen()) return 0;
      const int n = cloud->Receive(buff, static_cast<size_t>(max));
      // 0 means nothing has arrived yet; only a negative result means the session is over.
      if (n >= 0) return n;
      lastError = Text("MSG_ERROR_CON_CLOSED");  // the relay ended the session
      cloud->Close();
      connected = false;
      return -1;
    }
    default: return -1;
  }
}

// Returns the bytes read, 0 when none are waiting, or -1 once the link is gone. It never waits.
int CConnection::TcpRead(unsigned char* buff, int max, int flags) {
  if (socketTCPIP < 0) return 0;
  for (;;) {
    const ssize_t n = ::recv(socketTCPIP, buff, static_cast<size_t>(max), flags | MSG_DONTWAIT);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // End of stream or a reset: the device is gone, and no answer will ever come. The link
    // closes, so that a new connect opens a fresh one.
    lastError = Text(n == 0 ? "MSG_ERROR_CON_CLOSED" : "MSG_ERROR_CON_BROKEN");
    CloseTcp();
    connected = false;
    return -1;
  }
}

bool CConnection::PeerClosed() {
  if (typeCon != CON_TCPIP || !connected) return false;
  unsigned char b;
  // Peeking leaves the byte in the queue for ReceiveData. Finding the end also closes the link and
  // clears connected, so a second call returns false.
  return TcpRead(&b, 1, MSG_PEEK) < 0;
}

// ---- timing ----

int CConnection::BaseWait() const {
  switch (typeCon) {
    case CON_USB:
    case CON_RS485: return 1500;
    case CON_TCPIP:
    case CON_CLOUD: return 2500;
    default: return 0;
  }
}

int CConnection::GetTimeoutAck() {
  int base = BaseWait();
  // With no average yet, the base wait is used alone and becomes the average. Otherwise they add
  // up: on USB just after connecting, 1500 + 1500 = 3000 ms, unless kMaxAnswerWaitMs is lower.
  if (avTimeOut == 0) {
    avTimeOut = base;
    return base;
  }
  return std::min(base + avTimeOut, kMaxAnswerWaitMs);
}

int CConnection::CalcAvTimeOut(int ms) {
  // Each new time weighs as much as all earlier ones together: from 1500, an answer after 100 ms
  // gives 800, and another gives 450.
  avTimeOut = (avTimeOut + ms) / 2;
  return avTimeOut;
}

int CConnection::GetResolucioProcessRx() const {
  return (typeCon == CON_USB || typeCon == CON_RS485) ? 5 : 20;
}

int CConnection::GetMaxQLAPInfLen() const {
  // On USB the limit is 32 whatever reliefMode says.
  if (typeCon == CON_USB) return 32;
  return reliefMode ? 128 : 256;
}

// ---- sockets and ports ----

bool CConnection::SetSocketTCPIP(int fd) {
  // A negative descriptor changes nothing, yet still counts as success.
  if (fd < 0) return true;
  // From here CloseTcp closes the new descriptor. The old one is closed now unless it is the same
  // or is still held in clientSocket, which CloseTcp closes later.
  if (socketTCPIP >= 0 && socketTCPIP != fd && socketTCPIP != clientSocket) ::close(socketTCPIP);
  socketTCPIP = fd;
  return true;
}

// Forgets the descriptors without closing them, so a later CloseTcp has nothing to close.
// connected stays as it was.
void CConnection::SocketLost() {
  socketTCPIP = -1;
  clientSocket = -1;
}

int CConnection::checkUSB() {
  char pattern[32];
  // Four upper-case digits, padded with zeros: ids 0x12AB and 0x34 would give "VID_12AB&PID_0034".
  // The hardware ids are put in upper case below to match.
  std::snprintf(pattern, sizeof pattern, "VID_%04X&PID_%04X", kUsbVendorId, kUsbProductId);
  std::string want(pattern);
  for (const SerialPortInfo& p : EnumSerialPorts()) {
    std::string id = p.hardwareId;
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The first match wins when several such devices are plugged in.
    if (id.find(want) != std::string::npos) return p.port;
  }
  return kNoUsbPort;
}
