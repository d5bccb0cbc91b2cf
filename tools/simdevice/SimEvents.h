// Event records as the simulated device writes them into its event ring: 16 bytes each, the
// Contact ID code and qualifier in the first word, zone (or user) and area in the second, the
// time in seconds since 1970 (UTC), then the account number, two analog values or a position.
//
// SampleLog makes a realistic log for the demo and the tests: openings and closings every day,
// the daily test report, burglary, fire and panic alarms with their restores, mains and battery
// troubles, bypasses, relay outputs, supervisory events, analog readings and positions.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/simdevice/SimFrame.h"

namespace sim {

struct EventSpec {
  bool isNew = true;     // Contact ID qualifier 1 (new event / opening); false: 3 (restore / closing)
  uint16_t code = 0;     // three hex digits, as 0x130
  int zone = 0;          // zone or user number from 1; 0 none
  int area = 1;          // 1..16
  int64_t time = 0;      // seconds since 1970-01-01 00:00 UTC
  uint16_t account = 0;  // four hex digits, as 0x1234
};

constexpr int kEventRecordSize = 16;

// An event with the account number in its payload.
Bytes EventRecord(const EventSpec& e);
// An analog reading: two raw values worth 0.1 unit each.
Bytes AnalogRecord(const EventSpec& e, uint32_t raw0, uint32_t raw1);
// A position (latitude and longitude in degrees).
Bytes PositionRecord(const EventSpec& e, float latitude, float longitude);

// `count` records, oldest first, of the days that end at `end` (seconds since 1970, UTC): every
// record is older than `end`. The same arguments always give the same log.
std::vector<Bytes> SampleLog(int count, int64_t end, uint16_t account, unsigned seed = 1);

}  // namespace sim
