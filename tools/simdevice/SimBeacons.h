// Beacon records as the device reports the Bluetooth Low Energy tags it hears, and the list the
// demo device serves.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/simdevice/SimFrame.h"

namespace sim {

// One 16-byte record, multi-byte fields little-endian: MAC (6 bytes, in the order shown), time
// to live (u16), two reserved bytes, acceleration (s16), a reserved byte, RSSI (s8), status (u8)
// and a reserved byte. Reserved bytes are 0.
Bytes BeaconRecord(const uint8_t mac[6], uint16_t ttl, int16_t acc, int8_t rssi, uint8_t status);

// Tags around a site as a device hears them: asset and personal tags of two makers at various
// distances, some at rest (about 1000 mg), one moving, one upside down, with their time to live
// counting down and a few status flags (low battery, button pressed).
std::vector<Bytes> DemoBeacons();

}  // namespace sim
