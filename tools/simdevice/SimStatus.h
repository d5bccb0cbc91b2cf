// The simulated device's status memory and event ring, as a device keeps them:
// - the zone, output and area records in RAM follow the live state of the command set (arming,
//   bypasses, outputs), so a status read without a status report finds what the commands did;
// - the system block in RAM holds the panel state bits (0x35), the device clock (0x36-0x3B), the
//   signal coverage (0x52), the communication paths (0x60), the Ethernet state (0x6F) and the
//   ring slot the device writes next (0x20);
// - events go into the ring in flash, 16 bytes per slot, wrapping at the ring's capacity; arming,
//   disarming, bypasses and outputs switched by the tool log their own events.
//
// Install it after the command set (SimCommands) and before Start; it must outlive the device's
// serving. Its command lines join the device's command channel. Its state is kept under the
// device's own lock, so a status read never sees half of a change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"

namespace sim {

struct StatusLayout {
  uint32_t zones = 0x2000;    // RAM address of the zone records (12 bytes each)
  uint32_t outputs = 0x20C0;  // output records (8 bytes each)
  uint32_t areas = 0x20E0;    // area records (4 bytes each)
  uint32_t system = 0x2100;   // the 176-byte system block
  int zoneCount = 16;         // records kept in memory (at most the command set's)
  int outputCount = 4;
  int areaCount = 4;
  uint32_t ring = 0x1F000;    // flash address of ring slot 0
  int ringCapacity = 1024;    // slots
};

class SimStatus {
 public:
  static constexpr int kSysSize = 176;
  enum SysOffset { kWriteIndex = 0x20, kPanel = 0x35, kClock = 0x36, kCoverage = 0x52, kComm = 0x60, kEthernet = 0x6F };

  SimStatus(SimDevice& device, SimCommands& commands, const StatusLayout& layout);
  ~SimStatus();
  SimStatus(const SimStatus&) = delete;
  SimStatus& operator=(const SimStatus&) = delete;

  // ---- the system block ----
  void SetPanelState(uint8_t bits);  // 0 alarm memory, 1 prefire, 2 clock, 3 comm, 6 mains, 7 battery
  void SetCoverage(uint8_t percent);
  void SetCommPaths(uint8_t bits);   // 0 cellular IP, 4 Wi-Fi linked, 5 Wi-Fi failed
  void SetEthernet(uint8_t state);   // 1 linked, 0 failed, other: no Ethernet
  // The device clock from a time in seconds since 1970 (UTC), broken down in local time.
  void SetClock(int64_t time);
  Bytes SystemBlock() const;

  // ---- the event ring ----
  // Writes one 16-byte record at the write index and advances it (wrapping); false when the
  // slot lies outside the flash image or the record is not 16 bytes.
  bool AppendEvent(const Bytes& record);
  int WriteIndex() const;
  // Seconds since 1970 stamped on the events the commands log (default: the PC's clock).
  void SetEventClock(int64_t time);

  // Command lines of the status memory ("" when the line is not one of them), joined to the
  // device's command channel:
  //   panel HEX        panel state bits       coverage N    signal coverage in percent
  //   comm HEX         communication paths    eth N         Ethernet: 1 linked, 0 failed
  //   area I HEX       state of area I        zone I HEX    flags of zone I (0-based)
  //   output I 0|1     output I off or on     events N      N records of a sample log ending now
  //   event HEX32      one 16-byte record
  std::string Command(const std::string& line);

 private:
  // Everything below runs under the device's lock.
  void OnState();
  void WriteSystem();
  void SetSys(int offset, uint8_t value);
  bool Append(const Bytes& record);
  int64_t Now() const;

  SimDevice& device_;
  SimCommands& commands_;
  const StatusLayout layout_;
  uint8_t sys_[kSysSize] = {};
  int writeIndex_ = 0;
  int64_t eventClock_ = -1;
  bool havePrevious_ = false;
  // The command set's state when the listener was last called.
  struct State {
    uint8_t areas[SimCommands::kAreas];
    uint8_t outputs[SimCommands::kOutputs];
    uint8_t zones[SimCommands::kZones];
  };
  State previous_{};
};

// The status memory of the demo model (Alder4), with a ring as large as the program takes it to
// be for the demo identity's flash size.
StatusLayout DemoLayout();

// The signal coverage the demo device reports (its status memory's "RSSI" byte, which the demo
// installation holds too).
inline constexpr uint8_t kDemoCoverage = 78;

// The state the demo shows: areas armed, disarmed, at night and in exit time, zones detecting, in
// alarm, bypassed and in trouble, an output on, panel flags and coverage, and `events` records of
// a realistic log up to `now`.
void FillDemoStatus(SimStatus& status, SimCommands& commands, int events, int64_t now);

}  // namespace sim
