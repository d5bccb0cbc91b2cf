// What the protocol engine needs of a transport: raw bytes both ways without blocking, the
// connection type and its timing rules, relay mode, and open/close.
//
// The product's transport (CConnection) is reached through ConnectionLink; tests put a scripted
// in-memory link here to run the engine in virtual time.
#pragma once

#include <string>

class ProtocolLink {
 public:
  virtual ~ProtocolLink() = default;

  // Connection type (0 USB, 1 RS485, 2 TCP, 3 cloud, -1 none).
  virtual int GetTypeCon() = 0;
  virtual bool SendData(const unsigned char* buff, int len) = 0;
  // Non-blocking read: bytes read, 0 when nothing waits, negative when the link is broken.
  virtual int ReceiveData(unsigned char* buff, int max) = 0;
  virtual std::string GetLastError() = 0;

  // Wait for an acknowledgement or an answer, in ms (the running average included).
  virtual int GetTimeoutAck() = 0;
  virtual int GetAnswerTimeOut() = 0;
  // Folds one measured answer time into the running average; returns the new average.
  virtual int CalcAvTimeOut(int ms) = 0;
  // Poll step in ms.
  virtual int GetResolucioProcessRx() = 0;
  virtual void SetReliefMode(bool on) = 0;

  virtual bool Connect() = 0;
  virtual bool Disconnect() = 0;
  // Whether the link is open (false after a failed connect or once the peer closed it).
  virtual bool IsOpen() { return true; }
  // Whether the peer has closed the link, found without taking any byte (the error text then
  // says so). Links that cannot tell give false; their reads report it.
  virtual bool PeerClosed() { return false; }

  // A descriptor that polls readable when bytes arrive, or -1. With one, the engine's waits run
  // on the real clock and wake as soon as bytes come; without one they sleep through the GUI
  // seam (virtual time in tests).
  virtual int PollHandle() { return -1; }
};
