// A simulated device that speaks the device protocol on the wire: a loopback TCP port and a
// pseudo-terminal, both served by one thread. It holds a RAM image and a flash image, its serial
// number, session key and identity record; it acknowledges in the 18-byte form the tool sends
// (16 bytes on command) and answers memory reads and writes. It sends the frames of one answer
// back to back, as a fast device does. Faults are injected through the API or the command
// channel (Command(), also reachable on a loopback control port and on the program's stdin).
//
// Other requests plug in as handlers per frame type (SetHandler), so later work can add the
// command set without touching the frame layer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/simdevice/SimFrame.h"

namespace sim {

// One memory space of the device: `bytes` mapped from address `base` on.
struct MemoryImage {
  uint32_t base = 0;
  Bytes bytes;
  bool Contains(uint32_t address, size_t n) const {
    return address >= base && address - base <= bytes.size() && n <= bytes.size() - (address - base);
  }
};

// What a request handler decides. The ACK or NAK goes out only when the request asked for one;
// `frames` (built with SimDevice::BuildAnswer) follow the ACK back to back.
struct Reply {
  enum class Ack { Ack, Nak, None };
  Ack ack = Ack::Ack;
  std::vector<Bytes> frames;
};

// What goes out for one request, for fault injection (see SetOutputFilter): `now` is written at
// once, in order (the ACK or NAK first, then the answer frames); each `later` entry is written
// `ms` after the request arrived, while the device goes on receiving; `close` ends the
// connection once `now` is written (network links; a pseudo-terminal stays open).
struct Outgoing {
  std::vector<Bytes> now;
  std::vector<std::pair<int, Bytes>> later;
  bool close = false;
};

struct Stats {
  unsigned long framesReceived = 0;  // well-formed frames addressed to the device
  unsigned long badFrames = 0;       // refused (length, crc, AES without crc)
  unsigned long foreignFrames = 0;   // for another serial number
  unsigned long acksReceived = 0;
  unsigned long naksReceived = 0;
  unsigned long framesSent = 0;
  unsigned long acksSent = 0;
  unsigned long naksSent = 0;
};

class SimDevice {
 public:
  using Handler = std::function<void(SimDevice&, const Frame&, Reply&)>;

  SimDevice();
  ~SimDevice();
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  // ---- identity and memory (thread-safe; a later task fills them from a model) ----
  // Serial number as it travels in frames: 8 hex digits, first pair first ("0012A3F4").
  bool SetSerial(const std::string& hex8);
  std::string GetSerial() const;
  // The RAM address of the key that holds the serial number. A board answers under the serial
  // number its saved parameters hold, so once it applies or saves them (the orders, see
  // SimCommands) it takes that key's 4 bytes, in wire order, as its serial number
  // (TakeSerialFromKey). Without an address only SetSerial changes it.
  void SetSerialKey(uint32_t ramAddress);
  // The key's bytes become the serial number. False, with the serial number unchanged, without a
  // key address, when the key lies outside RAM, or when it is erased (FF FF FF FF, which every
  // device answers anyway).
  bool TakeSerialFromKey();
  void SetSessionKey(const std::string& text);
  void SetIdentity(const Bytes& record);
  Bytes GetIdentity() const;
  void SetRam(uint32_t base, const Bytes& bytes);
  void SetFlash(uint32_t base, const Bytes& bytes);
  Bytes ReadRam(uint32_t address, size_t n) const;    // empty when outside the image
  Bytes ReadFlash(uint32_t address, size_t n) const;
  // Write into the images; false (nothing written) when the bytes do not lie inside.
  bool WriteRam(uint32_t address, const Bytes& bytes);
  bool WriteFlash(uint32_t address, const Bytes& bytes);
  // Runs `work` under the device's lock, the one its request handlers run under: state kept beside
  // the device (its status memory, its event ring) then changes in step with what it answers.
  void Locked(const std::function<void()>& work);
  // Data bytes per answer frame of a memory read (default 128).
  void SetAnswerChunk(int bytes);
  int GetAnswerChunk() const;
  // Answers enciphered with the session key (default off).
  void SetEncryptAnswers(bool on);
  // Answer frames ask the tool for an ACK (default off).
  void SetAnswersNeedAck(bool on);
  // Extension point: requests of one frame type (high nibble of the flags).
  void SetHandler(uint8_t frameType, Handler handler);

  // Extension point for fault injection (tools/simdevice/SimFaults.h): called for every
  // well-formed request addressed to the device, under the device's lock, with what the device
  // is about to send for it; it may change, reorder, drop, delay or add frames, or close the
  // connection. It may call BuildAnswer, ReadRam and ReadFlash. Null removes it.
  using OutputFilter = std::function<void(SimDevice&, const Frame& request, Outgoing&)>;
  void SetOutputFilter(OutputFilter filter);

  // Extension point for bytes that arrive outside any frame (text the tool sends unframed, noise):
  // called with them, in arrival order, under the device's lock (tools/simdevice/SimTextLines.h).
  // Null removes it; without one they are skipped.
  using UnframedSink = std::function<void(const uint8_t* bytes, size_t n)>;
  void SetUnframedSink(UnframedSink sink);

  // Builds an answer frame of the device (its serial number, the request's hops, its own seq),
  // enciphered when answers are. For handlers. The seq is the device's count of the frames it has
  // accepted (requests, the tool's ACKs and NAKs, frames for other devices), as a real device's
  // frame codec numbers its frames: every frame built for one request carries the same number, and
  // no frame built before a request carries the number of that request's answer.
  Bytes BuildAnswer(uint8_t flags, const Bytes& payload, const Frame& request);

  // ---- wire ----
  // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, or -1.
  int ListenTcp(uint16_t port = 0);
  // Opens a pseudo-terminal in raw mode; returns the path to open, or "".
  std::string OpenPty();
  // Listens for command lines on 127.0.0.1 (one reply line per command). Returns the port, or -1.
  int ListenControl(uint16_t port = 0);
  bool Start();
  void Stop();

  // ---- faults ----
  void SetDelay(int ms);              // before every answer; unsolicited frames are not held up
  void SetSilent(bool on);            // receive, never answer
  void NakNext(int count);            // NAK the next requests that ask for an ACK
  void FlipCrcNext(int count);        // one bit of the CRC of the next frames sent with a CRC
  void SetSplit(int bytes, int gapMs);  // writes in pieces with gaps; bytes 0: off
  void SetAckTrailer(bool on);        // 18-byte ACK/NAK (default) or 16-byte form
  // Sent at once on every open connection:
  void SendUnsolicited(uint8_t frameType, const Bytes& payload);  // asks for an ACK
  void SendTextLine(const std::string& text);                     // text and CR
  void SendOverlong(uint16_t lenField);                           // header announcing lenField
  void SendRaw(const Bytes& bytes);
  // Closes every network connection at once, as a device that goes away (a pseudo-terminal stays).
  void CloseConnections();

  // The command channel's language; returns one reply line ("OK ..." or "ERR ...").
  std::string Command(const std::string& line);
  // Commands of an extension (the command set): asked for lines the device does not know; an
  // empty reply means "not mine either". Null removes it.
  void SetCommandExtension(std::function<std::string(const std::string&)> extension);
  std::function<std::string(const std::string&)> GetCommandExtension() const;
  static const char* CommandHelp();

  Stats GetStats() const;
  // Requests received (well-formed, addressed to the device), oldest first.
  std::vector<Frame> Received() const;

  // Transport-free core: the bytes to send for one complete received frame. Used by the
  // server loop; tests of the device itself may call it directly.
  std::vector<Bytes> HandleFrame(const uint8_t* raw, size_t n);

 private:
  struct Conn;
  struct Later {
    std::chrono::steady_clock::time_point due;
    Conn* conn;
    Bytes bytes;
  };
  Outgoing Respond(const uint8_t* raw, size_t n);
  void Loop();
  void SendDue();
  int MsToNextDue() const;
  void Wake();
  void Serve(Conn& c, const uint8_t* data, size_t n);
  void SendOn(Conn& c, const std::vector<Bytes>& frames);
  void WriteOut(Conn& c, const Bytes& bytes);  // in pieces while a split is set
  void Broadcast(const Bytes& bytes);
  bool WriteAll(int fd, const uint8_t* p, size_t n);
  void CloseConn(Conn& c);
  void HandleMemory(const Frame& req, Reply& reply, bool ram, bool read);

  mutable std::recursive_mutex m_;  // handlers run under it and may call BuildAnswer
  // device state (under m_)
  uint8_t sn_[4] = {0x00, 0x12, 0xA3, 0xF4};
  bool hasSerialKey_ = false;
  uint32_t serialKey_ = 0;  // RAM address of the serial number key
  uint8_t key_[16] = {0};
  Bytes identity_;
  MemoryImage ram_, flash_;
  int chunk_ = 128;
  bool encrypt_ = false;
  bool answersNeedAck_ = false;
  uint16_t seq_ = 0;
  std::map<uint8_t, Handler> handlers_;
  std::function<std::string(const std::string&)> commandExtension_;
  Stats stats_;
  std::vector<Frame> received_;
  // faults (under m_)
  int delayMs_ = 0;
  bool silent_ = false;
  int nakNext_ = 0;
  int flipNext_ = 0;
  int splitBytes_ = 0;
  int splitGapMs_ = 10;
  bool ackTrailer_ = true;
  std::vector<Bytes> outbox_;  // "send now" bytes for every connection
  bool closeAll_ = false;      // close every network connection at the next turn
  OutputFilter outputFilter_;
  UnframedSink unframedSink_;

  // wire (loop thread, except setup before Start)
  int tcpListen_ = -1;
  int ctlListen_ = -1;
  int ptyMaster_ = -1;
  int ptySlave_ = -1;  // kept open so the master never sees a hang-up between clients
  std::string ptyPath_;
  int wake_[2] = {-1, -1};
  std::vector<std::unique_ptr<Conn>> conns_;
  std::vector<Later> later_;  // delayed writes, in due order
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace sim
