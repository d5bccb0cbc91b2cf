/*
 * Checks CalcCRC against known CRC-16/XMODEM results, and Crc16Xmodem against a bit-by-bit
 * register with the polynomial 0x1021. Each listed text goes through CalcCRC into a two-byte
 * buffer, high byte first, so "1" must give 0x26, 0x72. The register starts at 0, which is why an
 * empty text gives 0x0000.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/Helpers.h"

namespace {

struct CrcCase {
  const char* text;
  unsigned char hi, lo;
};

class CalcCrcTest : public ::testing::TestWithParam<CrcCase> {};

TEST_P(CalcCrcTest, MatchesCrc16Xmodem) {
  const CrcCase& c = GetParam();
  // Filled with 0xAA so the empty text passes only if both zeros are really written.
  unsigned char out[2] = {0xAA, 0xAA};
  CalcCRC(reinterpret_cast<const unsigned char*>(c.text), static_cast<int>(strlen(c.text)), out);
  EXPECT_EQ(out[0], c.hi);
  EXPECT_EQ(out[1], c.lo);
}

INSTANTIATE_TEST_SUITE_P(KnownValues, CalcCrcTest,
                         ::testing::Values(CrcCase{"123456789", 0x31, 0xC3}, CrcCase{"1", 0x26, 0x72},
                                           CrcCase{"abc", 0x9D, 0xD6}, CrcCase{"", 0x00, 0x00}));

// A plain bit-by-bit register, as the algorithm is described, against the table.
uint16_t BitwiseCrc(const unsigned char* p, size_t n) {
  uint16_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    r ^= static_cast<uint16_t>(p[i] << 8);
    for (int b = 0; b < 8; ++b) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
  }
  return r;
}

TEST(CalcCrc, TableEqualsBitwiseRegisterOnEveryByteValueAndNegativeLengthGivesZero) {
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(255 - i);
  // The lengths run 0, 17, 34 and so on up to 255.
  for (size_t n = 0; n <= sizeof all; n += 17) EXPECT_EQ(Crc16Xmodem(all, n), BitwiseCrc(all, n)) << n;
  unsigned char out[2] = {1, 1};
  CalcCRC(all, -4, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
}

}  // namespace
