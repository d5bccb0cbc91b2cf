#include "core/Helpers.h"

namespace {

// CRC-16/XMODEM, one table entry per byte value (MSB first, polynomial 0x1021).
struct CrcTable {
  uint16_t t[256];
  constexpr CrcTable() : t{} {
    for (int i = 0; i < 256; ++i) {
      uint16_t r = static_cast<uint16_t>(i << 8);
      for (int b = 0; b < 8; ++b) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
      t[i] = r;
    }
  }
};
constexpr CrcTable kCrc;

}  // namespace

uint16_t Crc16Xmodem(const unsigned char* bytes, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ kCrc.t[((crc >> 8) ^ bytes[i]) & 0xFF]);
  return crc;
}

void CalcCRC(const unsigned char* bytes, int length, unsigned char out[2]) {
  uint16_t crc = length > 0 ? Crc16Xmodem(bytes, static_cast<size_t>(length)) : 0;
  out[0] = static_cast<unsigned char>(crc >> 8);
  out[1] = static_cast<unsigned char>(crc & 0xFF);
}
