/*
 * Moves bytes between a bridge panel and the PC's two endpoints without letting a slow reader hold
 * up the window. Each side has its own string queue: a write appends to it and at once tries to
 * send the front, and Flush retries what is left. Closing a side empties its queue, so bytes owed
 * to one peer never reach the next. Incoming bytes are pulled by the owner through the read
 * methods, while OnSocketEvent takes care of accepting, losing and flushing the client and returns
 * what happened.
 */
#include "gateways/BridgePc.h"

#include <arpa/inet.h>

#include <wx/log.h>
#include <wx/socket.h>

#include <algorithm>

#include "core/Config.h"
#include "platform/SerialPorts.h"

namespace {

constexpr const char* kLoopback = "127.0.0.1";

}  // namespace

BridgePcSide::BridgePcSide(wxEvtHandler* owner, int socketId) : owner_(owner), socketId_(socketId) {
  serial_.SetWriteTimeout(kComWriteTimeoutMs);
}

BridgePcSide::~BridgePcSide() {
  CloseServer();
  CloseCom();
}

// ---- the COM port ----

bool BridgePcSide::OpenCom(int number, bool rtsToggle) {
  // The old port is given up before the new one is tried, so after a failed open neither is in
  // use.
  CloseCom();
  comError_.clear();
  comNumber_ = number;
  if (serial_.Open(number, 115200, 8, CSerial::STOP_ONE, CSerial::PARITY_NONE, rtsToggle)) return true;
  wxString name = wxString::Format("COM%d", number);
  const std::string path = ComPortPath(number);
  if (!path.empty()) name += " (" + wxString(path.c_str(), *wxConvFileName) + ")";
  comError_ = name + ": " + wxSysErrorMsgStr(serial_.OpenError());
  return false;
}

void BridgePcSide::CloseCom() {
  serial_.Close();
  comOut_.clear();  // owed to a port that is gone
}

int BridgePcSide::ReadCom(unsigned char* buffer, int max) {
  if (!serial_.IsOpen()) return 0;
  // Even a larger buffer gets at most kChunk bytes: with max 4096 the call asks for 512, so one
  // call may not empty the port.
  return serial_.ReadData(buffer, std::min(max, kChunk));
}

// ---- the TCP server and its client ----

wxString BridgePcSide::ListenAddress(CConfig* config) {
  // Without a config, or with a setting of blanks, the result is the loopback address.
  wxString address = config ? config->GetParamTcpIp("ipbridgelisten") : wxString();
  address.Trim(true).Trim(false);
  return address.empty() ? wxString(kLoopback) : address;
}

int BridgePcSide::ParsePort(const wxString& text) {
  wxString t = text;
  t.Trim(true).Trim(false);
  long v = 0;
  // ToLong must consume the whole text: " 8080 " gives 8080 after trimming, while "80a" and
  // "65536" give 0.
  if (t.empty() || !t.ToLong(&v) || v < 1 || v > 65535) return 0;
  return static_cast<int>(v);
}

// Destroy may put off the deletion until pending events are done, so the caller must forget its
// pointer afterwards.
void BridgePcSide::Silence(wxSocketBase* socket) {
  socket->Notify(false);
  socket->SetNotify(0);
  socket->Destroy();
}

bool BridgePcSide::Listen(const wxString& address, int port) {
  CloseServer();
  serverError_.clear();
  // A numeric address only: a name would be looked up while the window waits.
  in_addr numeric{};
  wxIPV4address addr;
  // inet_pton is tested first, so a name such as "localhost" fails here and never gets to
  // Hostname.
  if (inet_pton(AF_INET, address.ToStdString().c_str(), &numeric) != 1 || !addr.Hostname(address)) {
    serverError_ = "\"" + address + "\" is no IPv4 address to listen on";
    return false;
  }
  addr.Service(static_cast<unsigned short>(port));
  auto* server = new wxSocketServer(addr, wxSOCKET_NOWAIT | wxSOCKET_REUSEADDR);
  if (!server->IsOk()) {
    serverError_ = wxString::Format("%s:%d cannot be listened on", address, port);
    Silence(server);
    return false;
  }
  server->SetEventHandler(*owner_, socketId_);
  server->SetNotify(wxSOCKET_CONNECTION_FLAG | wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
  server->Notify(true);
  server_ = server;
  return true;
}

void BridgePcSide::CloseServer() {
  CloseClient();
  if (server_) Silence(server_);
  server_ = nullptr;
}

int BridgePcSide::ServerPort() const {
  if (!server_) return 0;
  wxIPV4address local;
  if (!server_->GetLocal(local)) return 0;
  return local.Service();
}

void BridgePcSide::CloseClient() {
  if (client_) Silence(client_);
  client_ = nullptr;
  clientOut_.clear();
}

int BridgePcSide::ReadClient(unsigned char* buffer, int max) {
  if (!client_) return 0;
  client_->Read(buffer, static_cast<wxUint32>(std::min(max, kChunk)));
  return static_cast<int>(client_->LastReadCount());
}

BridgePcSide::Event BridgePcSide::OnSocketEvent(wxSocketBase* socket, int kind) {
  if (socket == nullptr) return Event::None;
  if (socket == server_ && kind == wxSOCKET_CONNECTION) {
    wxSocketBase* accepted = server_->Accept(false);
    if (!accepted) return Event::None;
    if (client_) {
      // One client at a time; the extra one learns it at once.
      Silence(accepted);
      return Event::Refused;
    }
    // ReadClient and FlushClient rely on this flag: they take the byte count of one call, which
    // may be 0, instead of waiting.
    accepted->SetFlags(wxSOCKET_NOWAIT);
    accepted->SetEventHandler(*owner_, socketId_);
    accepted->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_OUTPUT_FLAG | wxSOCKET_LOST_FLAG);
    accepted->Notify(true);
    client_ = accepted;
    clientOut_.clear();
    return Event::Connected;
  }
  if (socket != client_) return Event::None;  // a socket already let go
  switch (kind) {
    case wxSOCKET_LOST:
      // When the owner sees Lost, client_ is already null and ReadClient returns 0.
      CloseClient();
      return Event::Lost;
    case wxSOCKET_INPUT:
      return Event::Input;
    case wxSOCKET_OUTPUT:
      FlushClient();
      return Event::Output;
    default:
      return Event::None;
  }
}

// ---- writes ----

size_t BridgePcSide::Queue(std::string& queue, const unsigned char* data, int len) {
  // The comparison keeps the unsigned subtraction from wrapping. With 1,048,570 bytes queued and
  // 10 more coming, room is 6: the first 6 are kept and 4 are reported as dropped.
  const size_t room = kMaxPending > queue.size() ? kMaxPending - queue.size() : 0;
  const size_t n = std::min(room, static_cast<size_t>(len));
  queue.append(reinterpret_cast<const char*>(data), n);
  return static_cast<size_t>(len) - n;
}

size_t BridgePcSide::WriteCom(const unsigned char* data, int len) {
  // With the port closed the bytes are discarded, not kept for a later open, and 0 is returned;
  // WriteClient does the same without a client.
  if (!serial_.IsOpen() || data == nullptr || len <= 0) return 0;
  const size_t dropped = Queue(comOut_, data, len);
  FlushCom();
  return dropped;
}

size_t BridgePcSide::WriteClient(const unsigned char* data, int len) {
  if (!client_ || data == nullptr || len <= 0) return 0;
  const size_t dropped = Queue(clientOut_, data, len);
  FlushClient();
  return dropped;
}

void BridgePcSide::FlushCom() {
  if (comOut_.empty() || !serial_.IsOpen()) return;
  const int n = serial_.SendData(comOut_.data(), static_cast<int>(std::min<size_t>(comOut_.size(), 1 << 16)));
  // Only what was accepted leaves the queue; after 0 or an error everything stays for the next
  // flush.
  if (n > 0) comOut_.erase(0, static_cast<size_t>(n));
}

void BridgePcSide::FlushClient() {
  if (clientOut_.empty() || !client_) return;
  client_->Write(clientOut_.data(), static_cast<wxUint32>(std::min<size_t>(clientOut_.size(), 1 << 16)));
  const size_t n = client_->LastWriteCount();
  if (n > 0) clientOut_.erase(0, n);
}

bool BridgePcSide::Flush() {
  FlushCom();
  FlushClient();
  return comOut_.empty() && clientOut_.empty();
}
