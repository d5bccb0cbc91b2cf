// The virtual modem's Hayes command interpreter. Alarm-panel software writes to the PC side of the
// virtual modem as if it were a dial-up modem; the interpreter cuts those bytes into lines, runs the
// AT commands among them as orders for the device (dial, answer, hang up), answers with result
// codes, and while the device reports the line up (data mode) forwards the software's bytes to the
// device. The bridge around it (the virtual modem panel) delivers the PC's chunks and the device's
// line events and carries out what the interpreter asks through a Port.
//
// Lines are recognised at chunk ends only: a chunk whose last byte is CR, LF or ';' ends the line
// collected so far (a CR inside a chunk stays in the line). A line that begins with "+++" is
// answered OK; one that begins with "at" (any case) runs its commands; in data mode anything else
// is forwarded. Data mode forwards every chunk whatever the length of the line it belongs to, so a
// binary transfer is never cut; the line kept for command recognition stops growing at
// kLineCap bytes (one more than the longest command line).
//
// No window code: the interpreter is tested alone. GUI thread only.
#pragma once

#include <string>

class CHayes {
 public:
  static constexpr int kMaxLine = 512;           // longest command line
  static constexpr int kLineCap = kMaxLine + 1;  // bytes kept of a line: a longer one is no command
  static constexpr int kMaxChunk = 512;          // bytes of one stream frame
  static constexpr unsigned char kOrderModemCall = 1;
  static constexpr unsigned char kOrderComClose = 11;
  static constexpr char kDefaultMode = '4';  // the mode ATZ restores; also the mode at start

  // What the interpreter asks of the bridge.
  class Port {
   public:
    virtual ~Port() = default;
    // Result-code bytes for the PC side.
    virtual void SendResult(const unsigned char* bytes, int len) = 0;
    // An order for the device: ORDER_MODEM_CALL with the modem mode, ORDER_COM_CLOSE without data.
    virtual void SendOrder(unsigned char order, const unsigned char* data, int len) = 0;
    // PC bytes for the device, as one stream frame (at most kMaxChunk bytes).
    virtual void SendStream(const unsigned char* data, int len) = 0;
    // Log entries: a command line as received (lower-cased), the text of a result code, and
    // forwarded bytes with their log colour (true blue, false red).
    virtual void LogCommand(const std::string& line) = 0;
    virtual void LogResult(const std::string& text) = 0;
    virtual void LogForwarded(const unsigned char* data, int len, bool direction) = 0;
  };

  explicit CHayes(Port& port) : port_(port) {}

  // One chunk of PC bytes as read (a longer input is taken in chunks of kMaxChunk).
  void ProcessFrameFromPC(const unsigned char* data, int len);
  // Runs the line now collected, which the chunk (data, len) ended. False when the line was no
  // command for its length.
  bool HayesDecode(const unsigned char* data, int len);

  // Result codes, sent through the port and logged.
  void SendOk();
  void SendConnect();
  void SendRing();
  void SendNoCarrier();

  // The device's line events.
  void LineUp();    // data mode on, CONNECT
  void LineDown();  // data mode off, NO CARRIER
  void Ring();      // ring pending, RING

  // ---- state ----
  bool DataMode() const { return dataMode_; }
  void SetDataMode(bool on) { dataMode_ = on; }
  bool Verbose() const { return verbose_; }
  bool Q6() const { return q6_; }
  bool RingPending() const { return ringPending_; }
  char ModemMode() const { return mode_; }
  void SetModemMode(char mode) { mode_ = mode; }
  // The line collected so far (lower-cased), and how many bytes it really had.
  const std::string& Line() const { return line_; }
  size_t LineLength() const { return lineLength_; }

 private:
  void SendCode(const char* verbose, const char* numeric, const char* log);
  void RunCommands();
  void Call();  // ORDER_MODEM_CALL with the mode
  void Forward(const unsigned char* data, int len, bool direction);
  void Chunk(const unsigned char* data, int len);

  Port& port_;
  std::string line_;       // at most kLineCap bytes
  size_t lineLength_ = 0;  // bytes received since the last line end
  bool dataMode_ = false;
  bool verbose_ = true;
  bool q6_ = false;
  bool ringPending_ = false;
  char mode_ = kDefaultMode;
};
