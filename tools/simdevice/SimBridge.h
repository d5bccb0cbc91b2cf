// The simulated device's side of the bridges (virtual COM port, virtual modem), on top of the
// command set (SimCommands answers the bridge orders: COM open with line up 10, COM close with
// line down 11, modem call with line up 1, and records the stream bytes it gets):
// - the far end of a bridged line: stream bytes from the tool come back (echo) as device stream
//   frames (0x70) or tunnel stream frames (0xA0), one frame or several in one write;
// - device-initiated traffic as a device sends it in a hurry: several line events in one write
//   (1 line up, 8 or 11 line down, 10 line up, 15 ring), several stream frames in one write.
//
// Install it after the command set and before Start; it must outlive the device's serving. Its
// command lines join the device's command channel (before whatever extension was there).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"

namespace sim {

class SimBridge {
 public:
  enum LineEvent : uint8_t { kLineUpModem = 1, kLineDown = 8, kLineUp = 10, kLineDownClosed = 11, kRing = 15 };
  static constexpr uint8_t kComStream = 0x70;
  static constexpr uint8_t kTunnelStream = 0xA0;

  SimBridge(SimDevice& device, SimCommands& commands);
  ~SimBridge();
  SimBridge(const SimBridge&) = delete;
  SimBridge& operator=(const SimBridge&) = delete;

  // Echo of the stream bytes from the tool: off, or as `frames` frames of `type` (0x70 or 0xA0)
  // written together, the bytes shared out among them in order. Default off.
  void SetEcho(bool on, uint8_t type = kTunnelStream, int frames = 1);

  // Line events, each a command frame 00 code asking for an ACK, all in one write.
  void SendLineEvents(const std::vector<uint8_t>& codes);
  // Stream frames of `type`, one per payload, all in one write.
  void SendStreams(uint8_t type, const std::vector<Bytes>& payloads);

  // Command lines ("" when the line is not one of them):
  //   lines CODE...                 line events in one write (decimal codes)
  //   streams TYPE HEX...           stream frames of TYPE (hex, 70 or A0) in one write
  //   bridgeecho on|off [TYPE [N]]  echo as N frames of TYPE
  std::string Command(const std::string& line);
  static const char* CommandHelp();

 private:
  void OnStream(SimDevice& d, const Frame& f, Reply& r);

  SimDevice& device_;
  SimCommands& commands_;
  std::function<std::string(const std::string&)> previousExtension_;
  mutable std::mutex m_;
  bool echo_ = false;
  uint8_t echoType_ = kTunnelStream;
  int echoFrames_ = 1;
};

}  // namespace sim
