/*
 * Packs beacon values into fixed 16-byte records and builds the demo list by passing each row of a
 * constant table through the same packer. Each call returns fresh records, in table order.
 */
#include "tools/simdevice/SimBeacons.h"

namespace sim {

Bytes BeaconRecord(const uint8_t mac[6], uint16_t ttl, int16_t acc, int8_t rssi, uint8_t status) {
  // Starts all zero, so the reserved bytes 8, 9, 12 and 15 need no writes.
  Bytes r(16, 0);
  for (int i = 0; i < 6; ++i) r[i] = mac[i];
  r[6] = static_cast<uint8_t>(ttl & 0xFF);
  r[7] = static_cast<uint8_t>(ttl >> 8);
  // Going through the unsigned type keeps the two's complement bits for the shifts: -1003 becomes
  // 0xFC15 and is stored as 15 FC.
  const auto a = static_cast<uint16_t>(acc);
  r[10] = static_cast<uint8_t>(a & 0xFF);
  r[11] = static_cast<uint8_t>(a >> 8);
  r[13] = static_cast<uint8_t>(rssi);
  r[14] = status;
  return r;
}

std::vector<Bytes> DemoBeacons() {
  struct Tag {
    uint8_t mac[6];
    uint16_t ttl;
    int16_t acc;
    // Stored as its raw byte, so -48 travels as 0xD0.
    int8_t rssi;
    uint8_t status;
  };
  // Status bits as the tags report them: 0x01 button pressed, 0x04 battery low, 0x10 moving.
  static const Tag kTags[] = {
      {{0xC8, 0x4F, 0x0E, 0x21, 0x7A, 0x03}, 300, 1002, -48, 0x00},
      {{0xC8, 0x4F, 0x0E, 0x21, 0x7A, 0x1C}, 296, 998, -55, 0x00},
      {{0xC8, 0x4F, 0x0E, 0x21, 0x80, 0xB5}, 281, 1011, -61, 0x00},
      {{0xC8, 0x4F, 0x0E, 0x22, 0x05, 0x6E}, 240, 2450, -67, 0x10},
      {{0xC8, 0x4F, 0x0E, 0x22, 0x11, 0x42}, 298, 1004, -72, 0x04},
      {{0xD4, 0x3A, 0x2C, 0x90, 0x01, 0x5F}, 177, -1003, -74, 0x00},
      {{0xD4, 0x3A, 0x2C, 0x90, 0x02, 0xA8}, 299, 15, -79, 0x01},
      {{0xD4, 0x3A, 0x2C, 0x90, 0x0C, 0x37}, 96, 987, -83, 0x00},
      {{0xD4, 0x3A, 0x2C, 0x91, 0x44, 0xE0}, 45, 1009, -88, 0x04},
      {{0xE2, 0x17, 0x6B, 0x0A, 0x3D, 0x91}, 12, 995, -94, 0x00},
  };
  std::vector<Bytes> out;
  for (const Tag& t : kTags) out.push_back(BeaconRecord(t.mac, t.ttl, t.acc, t.rssi, t.status));
  return out;
}

}  // namespace sim
