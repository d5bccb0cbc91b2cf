// A serial port opened by COM number (see platform/SerialPorts.h for the map), on termios.
//
// The port is raw and non-blocking (reads return at once with what is queued), ignores the modem
// lines for carrier (CLOCAL) and has no flow control unless RTS handshaking is asked for. It is
// opened exclusively: TIOCEXCL keeps other programs out, and an flock on the node keeps out other
// openers that TIOCEXCL lets through (root). Writes wait a bounded time for room and report how
// many bytes really went out.
//
// Not thread-safe: the protocol engine serialises its calls under its own lock.
#pragma once

struct termios;

// Makes `tio` a raw, non-canonical line with CLOCAL, no flow control, reads that return at once,
// and the given settings (codes as CSerial's); an unknown baud rate or byte size keeps the value in
// `tio`. Pseudo-terminals force 8 bits without parity, so the bits the port would get are checked
// here rather than read back from a pty.
void SerialApplySettings(struct termios& tio, int baud, int byteSize, int stopBits, int parity);

class CSerial {
 public:
  // Stop-bit codes (as stored in settings): one, one and a half (treated as one), two.
  enum { STOP_ONE = 0, STOP_ONE_HALF = 1, STOP_TWO = 2 };
  // Parity codes: none, odd, even, mark, space.
  enum { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2, PARITY_MARK = 3, PARITY_SPACE = 4 };
  // SetRTS modes with a fixed meaning; any other mode means "toggle" (on) or "handshake" (off).
  enum { RTS_MODE_ENABLE = 254, RTS_MODE_DISABLE = 255 };

  static constexpr int kDefaultWriteTimeoutMs = 5000;

  CSerial();
  ~CSerial();
  CSerial(const CSerial&) = delete;
  CSerial& operator=(const CSerial&) = delete;

  // Opens COM `port` with the given settings; true when open (at once when already open). An
  // unknown baud rate or byte size keeps the port's current value. DTR is raised, RTS raised or,
  // with rtsToggle, driven by the kernel's RS485 mode where the driver has it (else kept raised).
  // The last argument is not used.
  bool Open(int port, int baud, int byteSize, int stopBits, int parity, bool rtsToggle, bool unused = false);

  // Opens a node by path with the same settings (the COM map ends here too).
  bool OpenPath(const char* path, int baud, int byteSize, int stopBits, int parity, bool rtsToggle);
  // Why the last Open or OpenPath failed, as an errno value: ENODEV the number names no port,
  // ENOENT no such node, EACCES or EPERM no permission, EBUSY held by another program, ENOTTY
  // not a serial line; 0 after a success.
  int OpenError() const { return openError_; }

  // Bytes read, at most toRead; 0 when nothing is queued, the port is closed or the read fails.
  int ReadData(void* buffer, int toRead);

  // Writes the block, waiting at most the write time-out for room. Returns the bytes that went
  // out: less than len when the write failed or timed out, 0 when the port is closed.
  int SendData(const char* data, int len, bool unused = false);

  // Modem-control lines. A port without them (a pseudo-terminal) accepts the call without effect.
  // False when the port is closed or the driver refused the change.
  bool SetDTR(bool on);
  bool SetRTS(bool on, int mode);

  bool Close();  // always true
  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }

  // Whether the write time-out is kept small in tests; default kDefaultWriteTimeoutMs.
  void SetWriteTimeout(int ms) { writeTimeoutMs_ = ms; }
  int GetWriteTimeout() const { return writeTimeoutMs_; }

  // True when RTS is driven by the kernel's RS485 mode (toggle asked and the driver has it).
  bool IsRs485Toggle() const { return rs485_; }

  // Whether COM `port` exists: true when it opens, and also when it exists but is held by another
  // program; false when there is no such port.
  static bool IsAvailable(int port);

 private:
  bool Configure(int baud, int byteSize, int stopBits, int parity);
  bool ModemLine(int bit, bool on);
  bool SetRs485(bool on);

  int fd_ = -1;
  int openError_ = 0;
  bool rs485_ = false;
  int writeTimeoutMs_ = kDefaultWriteTimeoutMs;
};
