// The PC side of a bridge (virtual COM port, virtual modem): a local COM port and a TCP server
// that serves one client at a time.
//
// - The server listens on the loopback address unless the setting "ipbridgelisten" names another
//   numeric IPv4 address, "0.0.0.0" for all (by default no other host of the LAN can drive the
//   device's line or make it dial); it reuses its address
//   (a restart finds the port free at once) and its events, like the client's, go to the owner
//   under the owner's socket id.
// - A connection that comes while a client is served is accepted and closed at once: left
//   waiting, it would keep the toolkit from reporting any later connection.
// - Writes never block the window: the COM port is opened with a short write time-out and the
//   client does not wait. What does not go out at once waits, in order, and goes first at the
//   next Flush (every pump tick, and the client's output event). Only when a side has not taken
//   kMaxPending bytes is anything dropped, and the caller is told how much.
// - Sockets are silenced before they are destroyed, so that no event of theirs reaches a panel
//   that is gone; events of a socket that is no longer ours are recognised and ignored.
//
// GUI thread only.
#pragma once

#include <wx/string.h>

#include <string>

#include "platform/Serial.h"

class wxEvtHandler;
class wxSocketBase;
class wxSocketServer;
class CConfig;

class BridgePcSide {
 public:
  static constexpr int kChunk = 512;                  // one read from the COM port or the client
  static constexpr size_t kMaxPending = size_t{1} << 20;  // bytes one side may owe, at most
  static constexpr int kComWriteTimeoutMs = 0;        // what fits goes now, the rest waits

  BridgePcSide(wxEvtHandler* owner, int socketId);
  ~BridgePcSide();
  BridgePcSide(const BridgePcSide&) = delete;
  BridgePcSide& operator=(const BridgePcSide&) = delete;

  // ---- the COM port ----
  // Opens COM `number` at 115200 baud, 8 data bits, no parity, one stop bit, RTS raised or in
  // toggle mode. False with the reason in ComError().
  bool OpenCom(int number, bool rtsToggle);
  void CloseCom();
  bool ComOpen() const { return serial_.IsOpen(); }
  int ComNumber() const { return serial_.IsOpen() ? comNumber_ : 0; }
  // Why the last open failed ("COM5 (/dev/ttyS4): ..."); empty after a success.
  const wxString& ComError() const { return comError_; }
  CSerial& Serial() { return serial_; }
  int ReadCom(unsigned char* buffer, int max);

  // ---- the TCP server and its client ----
  // The address the bridges' servers listen on: the setting "ipbridgelisten", else the loopback
  // address.
  static wxString ListenAddress(CConfig* config);
  // The port text as a port; 0 when it is not a number from 1 to 65535.
  static int ParsePort(const wxString& text);
  // Replaces the server (closing the client) with one listening on address:port. False with the
  // reason in ServerError().
  bool Listen(const wxString& address, int port);
  void CloseServer();  // the client too
  bool HasServer() const { return server_ != nullptr; }
  int ServerPort() const;  // 0 without a server
  const wxString& ServerError() const { return serverError_; }
  bool HasClient() const { return client_ != nullptr; }
  void CloseClient();
  int ReadClient(unsigned char* buffer, int max);

  // What a socket event of the owner meant.
  enum class Event { None, Connected, Refused, Lost, Input, Output };
  Event OnSocketEvent(wxSocketBase* socket, int kind);

  // ---- writes ----
  // Returns the bytes dropped because that side already owes kMaxPending (0 in every sane case).
  size_t WriteCom(const unsigned char* data, int len);
  size_t WriteClient(const unsigned char* data, int len);
  // Sends what waits; true when nothing is left.
  bool Flush();
  size_t PendingCom() const { return comOut_.size(); }
  size_t PendingClient() const { return clientOut_.size(); }

 private:
  static void Silence(wxSocketBase* socket);
  static size_t Queue(std::string& queue, const unsigned char* data, int len);
  void FlushCom();
  void FlushClient();

  wxEvtHandler* owner_;
  int socketId_;
  CSerial serial_;
  int comNumber_ = 0;
  wxString comError_;
  wxSocketServer* server_ = nullptr;
  wxSocketBase* client_ = nullptr;
  wxString serverError_;
  std::string comOut_;
  std::string clientOut_;
};
