// The device operations' plain helpers: consecutive-group request planning, flash signatures, the
// event ring's runs and the memory-block arrival tracker.
#include <gtest/gtest.h>

#include <vector>

#include "session/DeviceOps.h"

using devops::GroupPiece;

namespace {

struct PlanCase {
  const char* name;
  int keys, stride, limit;
  // offset, length, firstKey, keyCount per piece
  std::vector<std::vector<int>> pieces;
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

const PlanCase kPlans[] = {
    // 50 keys of 4 bytes: 128 bytes (keys 0..31) and 72 bytes (keys 32..49).
    {"Stride4", 50, 4, 128, {{0, 128, 0, 32}, {128, 72, 32, 18}}},
    // Stride 3 does not divide 128: 42 whole keys (126 bytes) per request, never a cut key.
    {"Stride3", 50, 3, 128, {{0, 126, 0, 42}, {126, 24, 42, 8}}},
    // A slot wider than a request: a read takes the start of each slot only.
    {"Stride200Read", 2, 200, 128, {{0, 128, 0, 1}, {200, 128, 1, 1}}},
    // 16 keys of 4 bytes with 32 bytes per request.
    {"Usb64Bytes", 16, 4, 32, {{0, 32, 0, 8}, {32, 32, 8, 8}}},
    {"ExactlyOneRequest", 32, 4, 128, {{0, 128, 0, 32}}},
    {"SingleKey", 1, 2, 128, {{0, 2, 0, 1}}},
    {"NoKeys", 0, 4, 128, {}},
    {"ZeroStride", 4, 0, 128, {}},
};

class PlanGroupTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanGroupTest, PiecesStartOnKeysAndStayWithinTheLimitAndTheImage) {
  const PlanCase& c = GetParam();
  const std::vector<GroupPiece> got = devops::PlanGroup(c.keys, c.stride, c.limit);
  ASSERT_EQ(got.size(), c.pieces.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].offset, c.pieces[i][0]) << i;
    EXPECT_EQ(got[i].length, c.pieces[i][1]) << i;
    EXPECT_EQ(got[i].firstKey, c.pieces[i][2]) << i;
    EXPECT_EQ(got[i].keyCount, c.pieces[i][3]) << i;
    EXPECT_LE(got[i].length, c.limit);
    EXPECT_LE(got[i].offset + got[i].length, c.keys * c.stride);
  }
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanGroupTest, ::testing::ValuesIn(kPlans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Signatures, ByteAndWordWiseOfAShortImage) {
  const unsigned char image[] = {0x01, 0x02, 0x03};
  // Byte-wise 1 + 2 + 3 = 6. Word-wise (01,02): 1 + 512 + 1 + 2 = 516; (03,00): 3 + 0 + 3 + 0 = 6.
  EXPECT_EQ(devops::SectorSignature(image, 3, false), 0x0006);
  EXPECT_EQ(devops::SectorSignature(image, 3, true), 0x020A);
}

TEST(Signatures, EverySectorOfAnImageAndTheUnwrappedSum) {
  // 4096 bytes of 0xFF then 10 bytes of 0x01: sector 0 sums 4096 * 255 = 1044480 = 0xFF000, whose
  // low 16 bits are 0xF000; sector 1 sums 10. The image's sum keeps every bit: 1044490.
  std::vector<unsigned char> image(4096, 0xFF);
  image.insert(image.end(), 10, 0x01);
  uint16_t sigs[4] = {};
  uint32_t sum = 0;
  EXPECT_EQ(devops::ImageSignatures(image.data(), image.size(), false, sigs, 4, &sum), 2);
  EXPECT_EQ(sigs[0], 0xF000);
  EXPECT_EQ(sigs[1], 10);
  EXPECT_EQ(sum, 1044490u);
}

TEST(Signatures, NoMoreSectorsThanTheArrayHolds) {
  std::vector<unsigned char> image(3 * 4096, 0x01);
  uint16_t sigs[3] = {0xAAAA, 0xAAAA, 0xAAAA};
  uint32_t sum = 0;
  EXPECT_EQ(devops::ImageSignatures(image.data(), image.size(), false, sigs, 2, &sum), 2);
  EXPECT_EQ(sigs[2], 0xAAAA);
  EXPECT_EQ(sum, 3u * 4096u);
}

TEST(Signatures, AnswersGiveLittleEndianWordsUpToWhatWasAskedFor) {
  uint16_t sigs[4] = {0, 0, 0, 0xEEEE};
  const unsigned char first[] = {0x34, 0x12, 0xEF, 0xBE, 0x07};  // the odd last byte is no signature
  int n = devops::TakeSignatures(first, 5, sigs, 0, 3);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(sigs[0], 0x1234);
  EXPECT_EQ(sigs[1], 0xBEEF);
  const unsigned char second[] = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00};  // one more than asked
  n = devops::TakeSignatures(second, 6, sigs, n, 3);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(sigs[2], 0x0001);
  EXPECT_EQ(sigs[3], 0xEEEE) << "nothing beyond what was asked for";
  EXPECT_EQ(devops::TakeSignatures(nullptr, 4, sigs, 3, 3), 3);
}

TEST(Beacons, AnswersAppendUpToTheBufferAndNoFurther) {
  unsigned char buffer[6] = {0, 0, 0, 0, 0, 0};
  const unsigned char a[] = {1, 2, 3, 4};
  int n = devops::AppendBounded(buffer, 0, 5, a, 4);
  EXPECT_EQ(n, 4);
  n = devops::AppendBounded(buffer, n, 5, a, 4);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(buffer[4], 1);
  EXPECT_EQ(buffer[5], 0) << "the byte after the capacity stays";
  EXPECT_EQ(devops::AppendBounded(buffer, n, 5, a, 4), 5);
  EXPECT_EQ(devops::AppendBounded(buffer, 0, 5, nullptr, 4), 0);
  EXPECT_EQ(devops::AppendBounded(buffer, 0, 5, a, -1), 0);
}

struct RingCase {
  const char* name;
  int r, w, c;
  int start, first, second;
};
void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

const RingCase kRings[] = {
    {"Forward", 10, 14, 100, 10, 4, 0},
    {"Wraps", 98, 3, 100, 98, 2, 3},
    {"Equal", 42, 42, 100, 42, 0, 0},
    {"FromZero", 0, 5, 100, 0, 5, 0},
    {"WriteIndexOutsideTheRing", 0, 100, 100, 0, 0, 0},
    {"NoRing", 0, 0, 0, 0, 0, 0},
};

class EventRunsTest : public ::testing::TestWithParam<RingCase> {};

TEST_P(EventRunsTest, RunsUpToTheWriteIndex) {
  const RingCase& c = GetParam();
  const devops::RingRuns runs = devops::EventRuns(c.r, c.w, c.c);
  EXPECT_EQ(runs.start, c.start);
  EXPECT_EQ(runs.firstCount, c.first);
  EXPECT_EQ(runs.secondCount, c.second);
}

INSTANTIATE_TEST_SUITE_P(Rings, EventRunsTest, ::testing::ValuesIn(kRings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventRuns, LastRecordsBeforeTheWriteIndex) {
  // Capacity 1000, write index 60: the last 80 start at 980 (20 before the end and 60 after 0),
  // the last 20 at 40.
  EXPECT_EQ(devops::LastRecordsStart(80, 60, 1000), 980);
  EXPECT_EQ(devops::LastRecordsStart(20, 60, 1000), 40);
  EXPECT_EQ(devops::LastRecordsStart(0, 60, 1000), 60);
  EXPECT_EQ(devops::LastRecordsStart(5000, 60, 1000), 60);  // at most the capacity
  const devops::RingRuns runs = devops::EventRuns(980, 60, 1000);
  EXPECT_EQ(runs.firstCount, 20);
  EXPECT_EQ(runs.secondCount, 60);
}

TEST(MemBlockTracker, AnswersInAnyOrderFillTheBlockByTheirAddress) {
  std::vector<unsigned char> dest(300, 0);
  devops::MemBlockTracker block(0x1000, 300);
  std::vector<unsigned char> a(128, 0xA1), b(128, 0xB2), c(44, 0xC3);
  EXPECT_EQ(block.Place(0x1000 + 256, c.data(), 44, dest.data()), 300);
  EXPECT_FALSE(block.Complete());  // the end arrived first: the middle is still missing
  EXPECT_EQ(block.Prefix(), 0);
  EXPECT_EQ(block.Place(0x1000, a.data(), 128, dest.data()), 128);
  EXPECT_FALSE(block.Complete());
  EXPECT_EQ(block.Missing(), 128);
  EXPECT_EQ(block.Prefix(), 128);  // whole from the start up to the gap
  EXPECT_EQ(block.Place(0x1000 + 128, b.data(), 128, dest.data()), 256);
  EXPECT_TRUE(block.Complete());
  EXPECT_EQ(block.Prefix(), 300);
  EXPECT_EQ(dest[0], 0xA1);
  EXPECT_EQ(dest[128], 0xB2);
  EXPECT_EQ(dest[299], 0xC3);
}

TEST(MemBlockTracker, BytesOutsideTheBlockChangeNothing) {
  std::vector<unsigned char> dest(16, 0);
  devops::MemBlockTracker block(0x100, 16);
  std::vector<unsigned char> x(32, 0xEE);
  EXPECT_EQ(block.Place(0x0FF, x.data(), 32, dest.data()), -1);  // below the block
  EXPECT_EQ(block.Place(0x110, x.data(), 32, dest.data()), -1);  // at its end
  EXPECT_EQ(block.Missing(), 16);
  EXPECT_EQ(block.Place(0x108, x.data(), 32, dest.data()), 16);  // cut at the end
  EXPECT_EQ(block.Missing(), 8);
  EXPECT_EQ(dest[7], 0);
  EXPECT_EQ(dest[8], 0xEE);
  // A repeated answer counts its bytes once.
  EXPECT_EQ(block.Place(0x108, x.data(), 8, dest.data()), 16);
  EXPECT_EQ(block.Missing(), 8);
}

}  // namespace
