// Raw memory against the simulated device: block reads in any order and with a frame missing,
// block writes, and the fast read of the programming memory with its alias question.
#include <gtest/gtest.h>

#include "OpsFixture.h"

namespace {

using Type = CProfileKey::DataType;
using Shape = sim::SimCommands::ReadShape;

// Copies the key's raw value bytes out, so a value taken before a read can still be compared with
// the key afterwards.
sim::Bytes ValueOf(CProfileKey* k) { return sim::Bytes(k->GetVal(), k->GetVal() + k->GetValLength()); }

// One order or loss of answer frames, with the result RxMemBlock must return for it.
struct ShapeCase {
  const char* name;
  Shape shape;
  bool ok;
};
// GoogleTest finds this by overload and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

const ShapeCase kShapes[] = {
    {"InOrder", Shape::InOrder, true},
    {"Reversed", Shape::Reversed, true},  // the end first: the read still waits for the rest
    {"ForeignFirst", Shape::ForeignFirst, true},
    {"MiddleFrameMissing", Shape::Gap, false},
};

// Runs each answer shape over each carrier, since frames out of order or missing must be handled
// alike on TCP and on the pty.
class MemoryOnDevice : public ::testing::TestWithParam<std::tuple<Carrier, ShapeCase>> {
 protected:
  void SetUp() override {
    o.dev.device.SetRam(0, Pattern(0x4000));
    ASSERT_TRUE(o.Open(std::get<0>(GetParam()).type));
  }
  OpsSession o;
};

TEST_P(MemoryOnDevice, ABlockSucceedsOnlyWhenEveryByteArrived) {
  const ShapeCase& c = std::get<1>(GetParam());
  o.dev.commands.SetReadShape(c.shape);
  // The fill marks bytes that were never stored. Offset 130 is RAM address 0x1082, where the
  // pattern holds 0x91 (4226 * 7 + 3, low byte), so 0x5A there can't be device data.
  std::vector<unsigned char> buf(300, 0x5A);
  EXPECT_EQ(o.s.RxMemBlock(300, "1000", buf.data(), true), c.ok) << o.s.GetLastError();
  const sim::Bytes want = o.dev.device.ReadRam(0x1000, 300);
  if (c.ok) {
    EXPECT_EQ(sim::Bytes(buf.begin(), buf.end()), want);
  } else {
    EXPECT_FALSE(o.s.GetLastError().empty());
    EXPECT_EQ(buf[130], 0x5A);  // the middle frame never came
  }
  // Checked for both outcomes: a failed read must also release the session and close its dialog,
  // or the next operation would find it busy.
  EXPECT_FALSE(o.s.IsTxOn());
  EXPECT_FALSE(o.ui.ProgressActive());
}

INSTANTIATE_TEST_SUITE_P(Shapes, MemoryOnDevice,
                         ::testing::Combine(::testing::ValuesIn(kCarriers), ::testing::ValuesIn(kShapes)),
                         [](const auto& info) {
                           // GoogleTest needs unique names of letters, digits and underscores, so
                           // the two parts are joined without a separator, as in TcpReversed.
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

class MemoryOnTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    o.dev.device.SetRam(0, Pattern(0x4000));
    // Factors other than the RAM pattern's, so bytes taken from the wrong memory space don't
    // match.
    o.dev.device.SetFlash(0x80000, Pattern(0x1000, 3, 1));
    ASSERT_TRUE(o.Open(CON_TCPIP));
  }
  OpsSession o;
};

TEST_F(MemoryOnTcp, FlashSpaceReadsAndLengthChecks) {
  std::vector<unsigned char> buf(200);
  // The address is hex text and the last argument selects RAM; false reads flash space. The block
  // starts 16 bytes into the installed flash, so its first byte is 16 * 3 + 1 = 49.
  ASSERT_TRUE(o.s.RxMemBlock(200, "80010", buf.data(), false)) << o.s.GetLastError();
  EXPECT_EQ(sim::Bytes(buf.begin(), buf.end()), o.dev.device.ReadFlash(0x80010, 200));
  EXPECT_FALSE(o.s.RxMemBlock(0, "0", buf.data(), true));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_MEM_LEN");
  // A read request carries its length in two bytes, so 65536 would be sent as 0 if it were not
  // refused.
  EXPECT_FALSE(o.s.RxMemBlock(65536, "0", buf.data(), true));
  std::vector<unsigned char> big(600, 1);
  EXPECT_FALSE(o.s.TxMemBlock(600, "100", big.data(), true));
  EXPECT_EQ(o.s.GetLastError(), "MSG_ERROR_MEM_LEN");
  EXPECT_EQ(o.dev.device.Received().size(), 1u);  // only the good read went out
}

TEST_F(MemoryOnTcp, WritesAreAcknowledgedOrReportTheEnginesText) {
  const unsigned char bytes[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(o.s.TxMemBlock(5, "2A0", bytes, true)) << o.s.GetLastError();
  EXPECT_EQ(o.dev.device.ReadRam(0x2A0, 5), sim::Bytes(bytes, bytes + 5));
  // Three refusals in a row are enough to fail one write.
  o.dev.device.NakNext(3);
  EXPECT_FALSE(o.s.TxMemBlock(5, "2B0", bytes, true));
  EXPECT_EQ(o.s.GetLastError(), "NO ANSWER");
  EXPECT_EQ(o.s.engine->errorPoints.load(), 0);  // a raw write adds no error points
  EXPECT_FALSE(o.s.IsTxOn());
}

class FastRead : public MemoryOnTcp {
 protected:
  // Call this first in each test. The keys sit on either side of each limit: 0x100 lies inside the
  // 0x800-byte image, 0x120 has an address in that range but belongs to flash, 0x900 lies above
  // the image, and 0x2010 falls in the alias block.
  void Build() {
    o.model.SetsizeofMsk(0x800);
    prog = o.Group("Programacio", nullptr, &item);
    inImage = o.Key(prog, Type::TYPE_INT32, 0x100);
    inFlash = o.Key(prog, Type::TYPE_INT32, 0x120, "", false);
    CGroup* sub = o.Group("Sub", prog);
    aboveImage = o.Key(sub, Type::TYPE_INT32, 0x900);
    inAlias = o.Key(sub, Type::TYPE_INT32, 0x2010);
    for (CProfileKey* k : {inImage, inFlash, aboveImage, inAlias}) {
      std::string v = "123456";
      k->SetStringVal(v);
    }
    // All four keys hold the same type and text, so the bytes of one serve as the untouched value
    // for all.
    installed = ValueOf(inImage);
  }
  TreeItemId item;
  CGroup* prog = nullptr;
  CProfileKey *inImage = nullptr, *inFlash = nullptr, *aboveImage = nullptr, *inAlias = nullptr;
  sim::Bytes installed;
};

TEST_F(FastRead, AliasAnsweredNoKeepsKeysOutsideTheReadBytes) {
  Build();
  o.ui.QueueAnswer(UiServices::ANSWER_NO);
  ASSERT_TRUE(o.s.ReceiveValues(item)) << o.s.GetLastError();
  // RAM holds 03 0A 11 18 here, while 123456 is stored as different bytes, so a match proves the
  // key was updated.
  EXPECT_EQ(ValueOf(inImage), o.dev.device.ReadRam(0x100, 4));
  EXPECT_EQ(ValueOf(inFlash), installed);     // flash-space keys are not taken from RAM
  EXPECT_EQ(ValueOf(aboveImage), installed);  // beyond the programming image
  EXPECT_EQ(ValueOf(inAlias), installed);     // the alias block was not read
  const auto reads = o.Requests(0x40);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(U32At(reads[0], 0), 0u);
  // Payload bytes 0 to 3 are the address and 4 to 5 the length, low byte first: the whole image is
  // asked for in one request.
  EXPECT_EQ(reads[0][4] | reads[0][5] << 8, 0x800);
  EXPECT_EQ(o.ui.Last("Ask")->text, "MSG_DLG_ASK_RXALIAS");
}

TEST_F(FastRead, AliasAnsweredYesReadsTheAliasBlock) {
  Build();
  o.ui.QueueAnswer(UiServices::ANSWER_YES);
  ASSERT_TRUE(o.s.ReceiveValues(item)) << o.s.GetLastError();
  EXPECT_EQ(ValueOf(inAlias), o.dev.device.ReadRam(0x2010, 4));
  // 0x900 lies between the image's end at 0x800 and the alias block's start at 0x2000, so neither
  // read covers it.
  EXPECT_EQ(ValueOf(aboveImage), installed);
  const auto reads = o.Requests(0x40);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(U32At(reads[1], 0), 0x2000u);
  EXPECT_EQ(reads[1][4] | reads[1][5] << 8, 4096);
}

// Part of the image does arrive here, yet the key must keep its old value: keys may be filled only
// once the read is complete.
TEST_F(FastRead, AFailedReadChangesNoKeyAndTellsTheDevice) {
  Build();
  o.dev.commands.SetReadShape(Shape::Gap);
  EXPECT_FALSE(o.s.ReceiveValues(item));
  EXPECT_EQ(ValueOf(inImage), installed);
  ASSERT_FALSE(o.dev.commands.Orders().empty());
  EXPECT_EQ(o.dev.commands.Orders().back(), (sim::Bytes{0x00, 36}));
  // Last returns a pointer, so the test must stop here on null before the next line reads its
  // text.
  ASSERT_NE(o.ui.Last("Inform"), nullptr);
  EXPECT_EQ(o.ui.Last("Inform")->text, "MSG_ERROR_TIMEOUT");
  EXPECT_FALSE(o.s.IsTxOn());
}

}  // namespace
