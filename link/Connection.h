// The transport: opens and closes the link to a device (USB virtual COM port, RS485 line, TCP
// client, TLS session to the cloud relay), moves raw bytes both ways without blocking and answers
// the protocol engine's timing questions. It knows nothing of frames.
//
// Waits that involve the user (the TCP connect's rounds, the cloud goodbye pause) go through the
// GUI seam (core/UiServices.h), so the window stays painted and a scripted seam runs them in
// virtual time. The class has no lock: the protocol engine serialises its calls.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>

#include "platform/Serial.h"

class CLanguage;
class TlsSession;

enum ConnectionType { CON_NONE = -1, CON_USB = 0, CON_RS485 = 1, CON_TCPIP = 2, CON_CLOUD = 3 };

class CConnection {
 public:
  // The device's USB virtual COM port, found by these ids when no port number is set.
  static constexpr unsigned kUsbVendorId = 0x0483;
  static constexpr unsigned kUsbProductId = 0x5740;
  static constexpr int kNoUsbPort = 255;
  static constexpr int kTcpConnectRounds = 40;  // of kTcpRoundMs each
  static constexpr int kTcpRoundMs = 500;
  static constexpr int kMaxAnswerWaitMs = 4000;
  // The cloud relay's session opens with 0x02 and ends with 0x00, followed by these pauses.
  static constexpr int kCloudOpenPauseMs = 100;
  static constexpr int kCloudClosePauseMs = 500;

  CConnection();
  ~CConnection();
  CConnection(const CConnection&) = delete;
  CConnection& operator=(const CConnection&) = delete;

  // ---- settings ----
  bool SetType(int type);  // 0..3 stored; anything else stores -1 and gives false
  int GetTypeCon() const { return typeCon; }
  bool SetBaud(int value);      // 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200
  bool SetBitsData(int value);  // 1..8
  bool SetBitsStop(int count);  // 0 or 1 -> one stop bit (code 0), 2 -> two (code 2)
  bool SetParity(int code);     // 0 none, 1 odd, 2 even, 3 mark, 4 space; stored as given
  bool SetPortCom(int n);
  bool SetPortComUSB(int n);    // 0 or less: search the port by the USB ids
  bool SetDestIP(const std::string& host);
  bool SetIPPort(int port);
  bool IsConfigured() const;
  int GetBaud() const { return baud; }
  int GetBitsData() const { return bitsData; }
  int GetBitsStop() const { return bitsStop; }
  int GetParity() const { return parity; }
  int GetPortCom() const { return portCom; }
  int GetPortComUSB() const { return portComUSB; }
  std::string GetIPDesti() const { return destIP; }
  int GetIPPort() const { return ipPort; }
  int GetAvTimeOut() const { return avTimeOut; }
  bool IsReliefMode() const { return reliefMode; }
  void SetReliefMode(bool on) { reliefMode = on; }

  // The language table for error texts (not owned; null shows the keys).
  void SetLanguage(CLanguage* language) { lang = language; }
  // The session's progress counter while its progress dialog runs (not owned; null when none).
  void SetProgressCounter(int* counter) { progressCount = counter; }
  // How long a serial or TCP write may wait for room before it counts as failed.
  void SetWriteTimeout(int ms);
  // The cloud relay's certificate must chain to the certificate store "qrb.zpy" of this folder
  // (default: the working folder, which is the program folder), deciphered in memory at each
  // connect. SetCloudCa gives the authorities (PEM text) directly instead; empty uses the store.
  void SetCertFolder(const std::string& folder) { certFolder = folder; }
  void SetCloudCa(const std::string& pem) { cloudCa = pem; }

  // ---- the link ----
  bool Connect();
  bool Disconnect();
  bool IsConnected() const { return connected; }
  // True only when every byte went out; a short or failed write sets the last error.
  bool SendData(const unsigned char* buff, int len);
  // Bytes read without waiting (0 when nothing is waiting); -1 for an unknown type, and when the
  // network peer closed or reset the link (the last error says which; the link is closed then).
  int ReceiveData(unsigned char* buff, int max);
  // Whether the TCP peer closed or reset the link, found without taking any byte that waits; a
  // closed link is closed here as a read would close it. False on other link types.
  bool PeerClosed();
  const wxString& GetLastError() const { return lastError; }

  // ---- timing ----
  int GetTimeoutAck();
  int GetAnswerTimeOut() { return GetTimeoutAck(); }
  int CalcAvTimeOut(int ms);
  int GetResolucioProcessRx() const;
  int GetMaxQLAPInfLen() const;

  // ---- sockets and ports ----
  bool SetSocketTCPIP(int fd);  // adopts a connected socket as the data socket; negative is ignored
  int GetSocketTCPIP() const { return socketTCPIP; }  // the data socket, -1 when none
  void SocketLost();            // forgets the sockets without closing them
  bool AvailableComPort(int n) { return CSerial::IsAvailable(n); }
  int checkUSB();               // COM number of the device's USB port, kNoUsbPort when none

  CSerial& Serial() { return serial; }

 private:
  wxString Text(const char* key) const;
  int BaseWait() const;
  bool ConnectSerial(int port, int baudRate, int byteSize, int stopCode, int parityCode);
  // Why COM `port` did not open, in words, naming the port and its node.
  wxString SerialOpenText(int port) const;
  // Why a TCP connect failed (an errno value; 0: no answer within the connect's rounds), naming
  // the host and port.
  wxString TcpFailureText(int err) const;
  bool ConnectTcp();
  bool ConnectCloud();
  bool SendTcp(const unsigned char* buff, int len);
  int TcpRead(unsigned char* buff, int max, int flags);
  bool Progres(const wxString& text);
  void CloseTcp();
  void CloseCloud();

  int typeCon = CON_USB;
  int baud = -1;
  int bitsData = -1;
  int bitsStop = 0;
  int parity = -1;
  int portCom = -1;
  int portComUSB = -1;
  CSerial serial;
  int socketTCPIP = -1;   // the data socket of type 2
  int clientSocket = -1;  // the socket made by the TCP connect
  std::string destIP;
  int ipPort = 0;
  int avTimeOut = 1500;
  wxString lastError;
  bool reliefMode = false;
  CLanguage* lang = nullptr;
  int* progressCount = nullptr;
  bool connected = false;
  int writeTimeoutMs = CSerial::kDefaultWriteTimeoutMs;
  std::unique_ptr<TlsSession> cloud;  // the TLS session of type 3
  std::string cloudCa;
  std::string certFolder = ".";
};
