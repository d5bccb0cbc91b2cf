// Writes while the device's serial number is not known (a level-5 session on a serial link sends
// no establish request): requests then go to every device on the line, and nobody acknowledges
// such a request. A write is never reported as done on that basis: the number is learnt from a
// small read first, a silent line fails the write with its text, and on RS485 a write to every
// device goes out only when the user asked for exactly that.
#include <gtest/gtest.h>

#include <functional>

#include "OpsFixture.h"
#include "model/Device.h"
#include "model/FlashFile.h"
#include "model/Status.h"

namespace {

using Type = CProfileKey::DataType;

constexpr uint32_t kFlashBase = 0x100000;
constexpr const char* kNoDevice = "no device answered";

bool Broadcast(const sim::Frame& f) {
  return f.head.sn[0] == 0xFF && f.head.sn[1] == 0xFF && f.head.sn[2] == 0xFF && f.head.sn[3] == 0xFF;
}

std::string SnOf(const sim::Frame& f) {
  char t[9];
  std::snprintf(t, sizeof t, "%02X%02X%02X%02X", f.head.sn[0], f.head.sn[1], f.head.sn[2], f.head.sn[3]);
  return t;
}

// A level-5 session on a serial link whose device's number is not known yet.
struct Unknown {
  bool Open(int type) {
    o.dev.device.SetRam(0, Pattern(0x1000));
    o.dev.device.SetFlash(kFlashBase, sim::Bytes(0x4000, 0xFF));
    if (!o.Open(type, 5)) return false;
    o.s.engine->SetSN("FFFFFFFF");
    o.s.devSN = "FFFFFFFF";
    group = o.Group("G", nullptr, &groupItem);
    key = o.Key(group, Type::TYPE_UINT16, 0x1A0);
    std::string v = "513";
    key->SetStringVal(v);
    CStatus* st = o.model.GetStatus();
    st->SetStEeprom(CStatus::StBlockAreas, "500");
    st->SetStMemLen(CStatus::StBlockAreas, 8);
    sounds = std::make_unique<CFlashFileGr>();
    sounds->SetId("Sounds");
    auto* slot = new CFlashFile;
    slot->SetFileExt("bin");
    slot->SetLon(1);
    slot->SetAddress(HexText(kFlashBase));
    const std::string path = dir.file("sound.bin");
    const sim::Bytes bytes = Pattern(300);
    TempDir::Write(path, std::string(bytes.begin(), bytes.end()));
    slot->setFileName(path);
    slot->SetSelec(true);
    sounds->Addfilef(slot);
    return true;
  }

  OpsSession o;
  TempDir dir;
  CGroup* group = nullptr;
  TreeItemId groupItem;
  CProfileKey* key = nullptr;
  std::unique_ptr<CFlashFileGr> sounds;
};

struct WriteCase {
  const char* name;
  std::function<bool(Unknown&)> write;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase kWrites[] = {
    {"SendCodeValue", [](Unknown& u) { return u.o.s.SendCodeValue(u.key, false, true); }},
    {"SendValues", [](Unknown& u) { return u.o.s.SendValues(u.groupItem, false); }},
    {"SendFlashFile", [](Unknown& u) { return u.o.s.SendFlashFile(u.sounds.get(), u.sounds->GetFile(0)); }},
    {"TxFlashFile",
     [](Unknown& u) {
       const sim::Bytes bytes = Pattern(300);
       return u.o.s.TxFlashFile(300, HexText(kFlashBase), bytes.data());
     }},
    {"TxMemBlock",
     [](Unknown& u) {
       const unsigned char bytes[4] = {1, 2, 3, 4};
       return u.o.s.TxMemBlock(4, "100", bytes, true);
     }},
    {"SendDateTime",
     [](Unknown& u) {
       const unsigned char clock[6] = {9, 5, 30, 7, 3, 24};
       return u.o.s.SendDateTime(clock);
     }},
    {"SendAreaArm", [](Unknown& u) { return u.o.s.SendAreaArm(1, true); }},
    {"RecordWave", [](Unknown& u) { return u.o.s.RecordWave(1, 10); }},
    {"ApplyProg", [](Unknown& u) { return u.o.s.ApplyProg(TreeItemId()); }},
    {"SendReportTest", [](Unknown& u) { return u.o.s.SendReportTest(); }},
    {"TxPacket",
     [](Unknown& u) {
       const unsigned char cmd[2] = {0x00, 0x09};
       return u.o.s.TxPacket(0x63, cmd, 2);
     }},
};

class UnknownOnUsb : public ::testing::TestWithParam<WriteCase> {};

TEST_P(UnknownOnUsb, ASilentLineFailsTheWriteWithItsText) {
  Unknown u;
  ASSERT_TRUE(u.Open(CON_USB));
  u.o.dev.device.SetSilent(true);
  EXPECT_FALSE(GetParam().write(u));
  EXPECT_EQ(u.o.s.GetLastError(), kNoDevice);
  EXPECT_EQ(u.o.ui.Count("PlaySound"), 0);
  // Only the small read went out: no write to whoever might be listening.
  const std::vector<sim::Frame> got = u.o.dev.device.Received();
  ASSERT_FALSE(got.empty());
  for (const sim::Frame& f : got) EXPECT_EQ(f.head.Type(), 0x40);
  EXPECT_FALSE(u.o.s.IsExchangeRunning());
  EXPECT_FALSE(u.o.s.IsTxOn());
}

TEST_P(UnknownOnUsb, TheAnsweringDevicesNumberIsLearntAndTheWriteGoesToIt) {
  Unknown u;
  ASSERT_TRUE(u.Open(CON_USB));
  EXPECT_TRUE(GetParam().write(u)) << u.o.s.GetLastError();
  EXPECT_EQ(u.o.s.engine->GetSN(), kWireSN);
  EXPECT_EQ(u.o.s.GetDevSN(), kSessionSN);
  const std::vector<sim::Frame> got = u.o.dev.device.Received();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].head.Type(), 0x40);  // the small read, to all
  EXPECT_TRUE(Broadcast(got[0]));
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(SnOf(got[i]), kWireSN) << "request " << i;
}

INSTANTIATE_TEST_SUITE_P(Writes, UnknownOnUsb, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- RS485: several devices may share the line ----

TEST(UnknownOnRs485, AWriteToEveryDeviceGoesOutOnlyWhenTheUserAsksForIt) {
  struct Choice {
    UiServices::Answer answer;
    bool written;
    bool broadcast;
  };
  for (const Choice c : {Choice{UiServices::ANSWER_YES, true, true}, Choice{UiServices::ANSWER_NO, true, false},
                         Choice{UiServices::ANSWER_CANCEL, false, false}}) {
    SCOPED_TRACE(c.answer);
    Unknown u;
    ASSERT_TRUE(u.Open(CON_RS485));
    u.o.ui.QueueAnswer(c.answer);
    EXPECT_EQ(u.o.s.SendCodeValue(u.key, false, true), c.written) << u.o.s.GetLastError();
    ASSERT_EQ(u.o.ui.Count("Ask"), 1);
    EXPECT_EQ(u.o.ui.Last("Ask")->value, 1);  // with a Cancel button
    std::vector<sim::Frame> writes;
    for (const sim::Frame& f : u.o.dev.device.Received())
      if (f.head.Type() == 0x20) writes.push_back(f);
    ASSERT_EQ(writes.size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(Broadcast(writes[0]), c.broadcast);
    } else {
      EXPECT_EQ(u.o.s.GetLastError(), "MSG_ERROR_USER_ABORT");
    }
    if (c.answer == UiServices::ANSWER_NO) {
      EXPECT_EQ(u.o.s.GetDevSN(), kSessionSN);
    }
  }
}

TEST(UnknownOnRs485, TheAnswerHoldsForOneOperationOnly) {
  Unknown u;
  ASSERT_TRUE(u.Open(CON_RS485));
  CProfileKey* second = u.o.Key(u.group, Type::TYPE_UINT16, 0x1A2);
  std::string v = "7";
  second->SetStringVal(v);
  u.o.ui.QueueAnswer(UiServices::ANSWER_YES);
  ASSERT_TRUE(u.o.s.SendValues(u.groupItem, false)) << u.o.s.GetLastError();
  EXPECT_EQ(u.o.ui.Count("Ask"), 1);  // one question for both keys of the send
  u.o.ui.QueueAnswer(UiServices::ANSWER_YES);
  ASSERT_TRUE(u.o.s.SendCodeValue(second, false, true)) << u.o.s.GetLastError();
  EXPECT_EQ(u.o.ui.Count("Ask"), 2);  // the next operation asks again
}

}  // namespace
