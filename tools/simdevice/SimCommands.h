// The simulated device's command set: everything the tool's request builders send besides plain
// memory access, answered as a device does.
//
// - establish (0x08): a command answer with the result byte and the 13-byte identity record;
// - orders (0x00), events (0x01), firmware actions, wave recording, Modbus, RPC and text frames:
//   recorded for the tests and acknowledged when asked for (orders sent without ACK get none);
//   the bridge orders answer with line events (COM open: line up 10, COM close: line down 11,
//   modem call: line up 1); the apply (9) and save-to-flash (27) orders make the device take the
//   serial number its serial number key holds (SimDevice::SetSerialKey);
// - arm/disarm areas, bypass zones, outputs on/off: change the device's status and answer with a
//   status report (areas, outputs, zones), or with nothing when reports are switched off; a
//   bypass order turns the zone's bypass over (the tool's Omit and Restore send the same order),
//   or restores the zone when its value is 0;
// - flash signatures (0x0B): 16-bit sector sums of the flash image, byte-wise or word-wise by the
//   boot version of the identity record (word-wise above 2.11), 64 per answer frame;
// - beacon status (0x0E): the beacon records, 8 per answer frame;
// - stream frames: collected, and echoed back as stream frames on request;
// - memory reads: answered in chunks carrying their address, in order or reversed, with a frame
//   for a foreign address first, or with one chunk left out.
//
// Install it on a device before Start; it must outlive the device's serving (its destructor
// removes its handlers).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tools/simdevice/SimDevice.h"

namespace sim {

class SimCommands {
 public:
  enum class ReadShape { InOrder, Reversed, ForeignFirst, Gap };
  static constexpr int kAreas = 8;
  static constexpr int kOutputs = 8;
  static constexpr int kZones = 64;

  explicit SimCommands(SimDevice& device);
  ~SimCommands();
  SimCommands(const SimCommands&) = delete;
  SimCommands& operator=(const SimCommands&) = delete;

  // ---- behaviour ----
  void SetEstablishResult(uint8_t result);  // default 1 (accepted)
  void SetStatusReports(bool on);           // default on
  void SetBeacons(const std::vector<Bytes>& records);  // 16 bytes each
  void SetReadShape(ReadShape shape);
  void SetStreamEcho(bool on);
  // What answers a stream frame, in place of the echo above (the bridges' device side, see
  // SimBridge.h); called after the bytes are recorded, under this object's lock: it must not call
  // back into the command set. Null restores the echo.
  using StreamHook = std::function<void(SimDevice&, const Frame&, Reply&)>;
  void SetStreamHook(StreamHook hook);
  // The identity record answered to establish; a default one (model code 0x40, firmware 2.30,
  // boot 2.21) until set.
  static Bytes DefaultIdentity();

  // ---- what the device saw and holds ----
  std::vector<Bytes> Commands() const;  // payloads of every command request, in order
  std::vector<Bytes> Orders() const;    // payloads of the CMD_ORDER requests (0x00, code, data)
  Bytes StreamIn() const;               // bytes of every stream frame, concatenated
  std::vector<std::string> Texts() const;
  uint8_t Area(int i) const;    // bit 0 in use, bit 1 armed
  uint8_t Output(int i) const;  // bit 0 on
  uint8_t Zone(int i) const;    // bit 4 bypassed

  // ---- the live state, as the device's status memory shows it ----
  void SetArea(int i, uint8_t state);
  void SetOutput(int i, uint8_t state);
  void SetZone(int i, uint8_t flags);  // the low byte of the zone's flags word
  // Bypass orders for this zone are refused (NAK), as for a zone that may not be bypassed.
  void RefuseBypass(int zone, bool refuse);
  // Called after every change of areas, outputs or zones (commands and setters), outside this
  // object's lock: it may read the state through the getters. Null removes it.
  void SetStateListener(std::function<void()> listener);

  // ---- device-initiated traffic ----
  void SendLineEvent(uint8_t code);  // command frame 00 code, asking for an ACK
  void SendStream(const Bytes& bytes);

  // Command channel lines of the command set ("" when the line is not one of them).
  std::string Command(const std::string& line);
  static const char* CommandHelp();

  // Signature of one sector: 16-bit wrapping sum of the bytes, or word-wise (lo, hi) pairs each
  // adding lo + 256 hi + lo + hi, the last odd byte paired with 0.
  static uint16_t Signature(const Bytes& bytes, bool wordWise);

 private:
  void OnCommand(SimDevice& d, const Frame& f, Reply& r);
  void OnStream(SimDevice& d, const Frame& f, Reply& r);
  void OnText(SimDevice& d, const Frame& f, Reply& r);
  void OnRead(SimDevice& d, const Frame& f, Reply& r, bool ram);
  Bytes StatusReport() const;
  bool WordWise(const Bytes& identity) const;

  SimDevice& device_;
  mutable std::mutex m_;
  uint8_t establishResult_ = 1;
  bool statusReports_ = true;
  bool streamEcho_ = false;
  StreamHook streamHook_;
  ReadShape shape_ = ReadShape::InOrder;
  std::vector<Bytes> beacons_;
  std::vector<Bytes> commands_;
  std::vector<Bytes> orders_;
  Bytes streamIn_;
  std::vector<std::string> texts_;
  uint8_t areas_[kAreas] = {};
  uint8_t outputs_[kOutputs] = {};
  uint8_t zones_[kZones] = {};
  bool refusedBypass_[kZones] = {};
  std::function<void()> listener_;
  // Sets one byte of the state and tells the listener.
  void SetState(uint8_t* bytes, int count, int i, uint8_t value);
};

}  // namespace sim
