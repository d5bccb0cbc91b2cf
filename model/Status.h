// The program's picture of a device's live state: zones, outputs, areas and the system block.
// Filled from the status blocks of device memory (through the controller's memory image) or
// from the short status report the device sends after area, zone and output commands. Every
// index and length that comes from the device or a model file is bounded by the fixed records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CStatus {
 public:
  static constexpr int kMaxZones = 256;
  static constexpr int kMaxOutputs = 64;
  static constexpr int kMaxAreas = 64;
  static constexpr int kZoneSize = 12;  // TZoneSt
  static constexpr int kOutSize = 8;    // TOutSt
  static constexpr int kAreaSize = 4;   // TAreaSt
  static constexpr int kSysSize = 176;  // TSysSt
  static constexpr size_t kImageSize = 65536;  // the controller's memory image

  // Status blocks of device memory (model file "estat").
  enum StatusBlock { StBlockAll = 0, StBlockZones = 1, StBlockOutputs = 2, StBlockAreas = 3, StBlockSystem = 4 };

  // Status packet tags.
  enum : unsigned char {
    ST_TAG_SYS = 0xF0,
    ST_TAG_SYSEXT = 0xF1,
    ST_TAG_AREAS = 0xF8,
    ST_TAG_OUTPUTS = 0xFB,
    ST_TAG_ZONES = 0xFC,
  };

  // System block offsets read by the program.
  enum SysOffset {
    SYS_EVENT_INDEX = 0x20,  // int32 LE: ring slot the device writes next
    SYS_AREA_SUMMARY = 0x34,
    SYS_PANEL = 0x35,
    SYS_HOUR = 0x36,
    SYS_DAY = 0x39,
    SYS_COVERAGE = 0x52,
    SYS_COMM_PATHS = 0x60,
    SYS_ETHERNET = 0x6F,
  };

  // Area and zone counts depend on the device type (0x40: 8 areas and 64 zones).
  explicit CStatus(unsigned char deviceType = 0x40);

  // Zone count 16, area count 4, event write index 0; everything else stays.
  void Clear();

  bool SetNumZ(int n) { numZones_ = n; return true; }
  bool SetNumOuts(int n) { numOuts_ = n; return true; }
  bool SetNumUsers(int n) { numUsers_ = n; return true; }
  bool SetNumAreas(int n);  // negative: false, unchanged
  int GetNumZones() const { return numZones_; }
  int GetNumSortides() const { return numOuts_; }
  int GetNumAreas() const { return numAreas_; }
  int GetNumUsers() const { return numUsers_; }

  void SetStEeprom(int block, const std::string& address);
  std::string GetStEeprom(int block) const;
  void SetStMemLen(int block, int length);
  int GetStMemLen(int block) const;

  bool IsDetecting(int zone) const { return ZoneBit(zone, 0x01); }
  bool IsAlarm(int zone) const { return ZoneBit(zone, 0x02); }
  bool IsOmiting(int zone) const { return ZoneBit(zone, 0x10); }
  bool IsAvery(int zone) const { return ZoneBit(zone, 0x20); }
  bool SetDetectZ(int zone) { return SetZoneBit(zone, 0x01); }
  bool SetAlarmZ(int zone) { return SetZoneBit(zone, 0x02); }
  bool SetOmitZ(int zone) { return SetZoneBit(zone, 0x10); }
  bool SetAveriaZ(int zone) { return SetZoneBit(zone, 0x20); }
  uint16_t GetZoneFlags(int zone) const;  // 0 outside the records

  int GetAreaSt(int area) const;
  bool GetOutSt(int output) const;
  bool SetAreaSt(uint16_t value);
  void SetStPanel(unsigned char value) { sys_[SYS_PANEL] = value; }
  unsigned char GetStPanel() const { return sys_[SYS_PANEL]; }
  void SetPunterEvents(int index) { punterEvents_ = index; }
  int GetPunterEvents() const { return punterEvents_; }
  bool HasBeacons() const { return hasBeacons_; }
  void SetHasBeacons(bool has) { hasBeacons_ = has; }
  void SetDev(const std::string& model, const std::string& version, const std::string& date,
              const std::string& hardId);

  std::string GetDate() const;  // dd/mm/yy of the device clock
  std::string GetTime() const;  // hh:mm:ss

  // The system block, readable in place (kSysSize bytes).
  const unsigned char* GetSysSt() const { return sys_.data(); }

  // Applies a device status packet. False at the first malformed element (elements applied
  // before stay applied); records beyond the fixed capacities are dropped.
  bool parseDevStPkt(const unsigned char* data, int length);

  // Copies status block `block` (1..4) from the memory image: the block's address is an offset
  // into the image. The copy is cut to the image and to the block's records.
  void UpdateFromRawMem(const unsigned char* image, int block, size_t imageSize = kImageSize);

 private:
  bool ZoneBit(int zone, unsigned bit) const;
  bool SetZoneBit(int zone, unsigned bit);
  bool ZoneInUse(int zone) const { return zone >= 0 && zone < numZones_ && zone < kMaxZones; }

  int numZones_;
  int numUsers_ = 0;
  int numAreas_;
  int punterEvents_ = 0;
  int numOuts_ = 0;
  bool hasBeacons_ = true;
  std::array<std::string, 5> blockAddr_;
  std::array<int, 5> blockLen_{};
  std::array<unsigned char, kMaxZones * kZoneSize> zones_{};
  std::array<unsigned char, kMaxOutputs * kOutSize> outs_{};
  std::array<unsigned char, kMaxAreas * kAreaSize> areas_{};
  std::array<unsigned char, kSysSize> sys_{};
  std::string devModel_, devVersion_, devDate_, devHardId_;
};
