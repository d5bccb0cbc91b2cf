// The "exchange running" mark against the simulated device: every operation that talks to the
// device holds it for as long as it runs (the GUI runs meanwhile, and a window must see it up),
// and it is down again once the operation returned, whether the device answered or refused.
#include <gtest/gtest.h>

#include <functional>

#include "OpsFixture.h"
#include "model/Device.h"
#include "model/Event.h"
#include "model/FlashFile.h"
#include "model/Status.h"

namespace {

using Type = CProfileKey::DataType;

constexpr uint32_t kFlashBase = 0x100000;
constexpr uint32_t kRing = 0x90000;
constexpr uint32_t kFwBase = 0x380000;  // firmware update address of flash size code 22
constexpr int kSys = kSystemBlock;
// Identity: firmware of 5/6/23, flash size code 22, boot 2.21.
const sim::Bytes kIdentity = {0x40, 0x02, 0x30, 5, 6, 23, 0x01, 22, 0x02, 0x21, 3, 5, 21};

// A session with something of every kind to talk about: a plain group and a consecutive one, the
// status blocks, an event ring with two records pending, a flash slot and a firmware slot.
struct MarkBench {
  MarkBench() {
    o.dev.device.SetRam(0, Pattern(0x4000));
    // One flash image from the event ring to past the firmware area.
    sim::Bytes flash(kFwBase + 0x10000 - kRing, 0xFF);
    const sim::Bytes ring = Pattern(100 * 16, 5, 1);
    std::copy(ring.begin(), ring.end(), flash.begin());
    o.dev.device.SetFlash(kRing, flash);
  }

  bool Open() {
    if (!o.Open(CON_TCPIP, 5)) return false;
    group = o.Group("G", nullptr, &groupItem);
    key = o.Key(group, Type::TYPE_UINT16, 0x1A0);
    std::string v = "513";
    key->SetStringVal(v);
    consecutive = o.Group("S");
    consecutive->SetFollowpKeys();
    for (int i = 0; i < 4; ++i) o.Key(consecutive, Type::TYPE_UINT16, 0x200 + 2 * i);
    PlaceStatusBlocks(o.model.GetStatus());
    CEventList* list = o.model.GetEventList();
    list->SetDirFlash(HexText(kRing));
    list->SetMaxPunter(100);
    list->SetBytesEvent(16);
    list->SetPunter(10);
    o.s.rawMem[kSys + 0x20] = 12;
    o.dev.device.SetIdentity(kIdentity);
    CDevice device;
    device.Construct(kIdentity.data(), static_cast<int>(kIdentity.size()));
    o.model.SetDevice(device);
    flash = Slots("Sounds", "sounds");
    firmware = Slots("Update Firmware", "firmware");
    return true;
  }

  std::unique_ptr<CFlashFileGr> Slots(const std::string& id, const std::string& name) {
    auto g = std::make_unique<CFlashFileGr>();
    g->SetId(id);
    auto* slot = new CFlashFile;
    slot->SetFileExt("bin");
    slot->SetLon(4);
    slot->SetSector(0);
    slot->SetAddress(HexText(kFlashBase));
    const std::string path = dir.file(name + ".bin");
    const sim::Bytes bytes = Pattern(5000);  // one whole sector to compare
    TempDir::Write(path, std::string(bytes.begin(), bytes.end()));
    slot->setFileName(path);
    slot->SetSelec(true);
    g->Addfilef(slot);
    return g;
  }

  OpsSession o;
  TempDir dir;
  CGroup* group = nullptr;
  CGroup* consecutive = nullptr;
  TreeItemId groupItem;
  CProfileKey* key = nullptr;
  std::unique_ptr<CFlashFileGr> flash, firmware;
};

struct MarkCase {
  const char* name;
  // Queues what the operation asks of the user, then runs it.
  std::function<void(MarkBench&)> run;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

void Yes(MarkBench& b) { b.o.ui.QueueAnswer(UiServices::ANSWER_YES); }

const MarkCase kMarkCases[] = {
    {"ReceivepKeyValue", [](MarkBench& b) { b.o.s.ReceivepKeyValue(b.key, false); }},
    {"SendCodeValue", [](MarkBench& b) { b.o.s.SendCodeValue(b.key, false, true); }},
    {"ReceiveValuesOfANode", [](MarkBench& b) { b.o.s.ReceiveValues(b.groupItem); }},
    {"ReceiveValuesOfAGroup", [](MarkBench& b) { b.o.s.ReceiveValues(b.group); }},
    {"VerifyValues", [](MarkBench& b) { b.o.s.VerifyValues(b.groupItem); }},
    {"SendValuesOfANode", [](MarkBench& b) { b.o.s.SendValues(b.groupItem, false); }},
    {"SendValuesOfAGroup", [](MarkBench& b) { b.o.s.SendValues(b.group, false); }},
    {"ReceiveConsecutiveValues", [](MarkBench& b) { b.o.s.ReceiveConsecutiveValues(b.consecutive, false); }},
    {"SendConsecutiveValues", [](MarkBench& b) { b.o.s.SendConsecutiveValues(b.consecutive, false); }},
    {"ApplyProg", [](MarkBench& b) { b.o.s.ApplyProg(TreeItemId()); }},
    {"RxMemBlock",
     [](MarkBench& b) {
       unsigned char buf[300];
       b.o.s.RxMemBlock(300, "100", buf, true);
     }},
    {"TxMemBlock",
     [](MarkBench& b) {
       const unsigned char bytes[4] = {1, 2, 3, 4};
       b.o.s.TxMemBlock(4, "100", bytes, true);
     }},
    {"FastRxProg",
     [](MarkBench& b) {
       b.o.model.SetsizeofMsk(0x100);
       b.o.ui.QueueAnswer(UiServices::ANSWER_NO);  // no alias block (asked only after a good read)
       b.o.s.FastRxProg(b.groupItem, false);
     }},
    {"CheckFlashFile",
     [](MarkBench& b) {
       Yes(b);
       b.o.s.CheckFlashFile(b.firmware.get(), b.firmware->GetFile(0), true, true);
     }},
    {"SendFlashFile", [](MarkBench& b) { b.o.s.SendFlashFile(b.flash.get(), b.flash->GetFile(0)); }},
    {"SendGroupValuesFlash", [](MarkBench& b) { b.o.s.SendGroupValuesFlash(b.flash.get()); }},
    {"TxFlashFile",
     [](MarkBench& b) {
       const sim::Bytes bytes = Pattern(300);
       b.o.s.TxFlashFile(300, HexText(kFlashBase), bytes.data());
     }},
    {"RxStatus", [](MarkBench& b) { b.o.s.RxStatus(CStatus::StBlockAreas); }},
    {"RxEvents",
     [](MarkBench& b) {
       b.o.s.RxEvents();
       b.o.s.EndOperation();
     }},
    {"SendAreaArm", [](MarkBench& b) { b.o.s.SendAreaArm(1, true); }},
    {"SendZBypass", [](MarkBench& b) { b.o.s.SendZBypass(3); }},
    {"SendOutputAct", [](MarkBench& b) { b.o.s.SendOutputAct(1, true); }},
    {"RecordWave", [](MarkBench& b) { b.o.s.RecordWave(1, 10); }},
    {"SendDateTime",
     [](MarkBench& b) {
       const unsigned char clock[6] = {9, 5, 30, 7, 3, 24};
       b.o.s.SendDateTime(clock);
     }},
    {"SendReportTest", [](MarkBench& b) { b.o.s.SendReportTest(); }},
    {"OneShotOrder", [](MarkBench& b) { b.o.s.SetEepReset(); }},
    {"SendOrderPacket", [](MarkBench& b) { b.o.s.SendOrderPacket(42, 0, 1, 2, 3, 0, 3); }},
    {"RequestBleDevSt",
     [](MarkBench& b) {
       unsigned char buf[256];
       b.o.s.RequestBleDevSt(buf, 256);
     }},
    {"TxPacket",
     [](MarkBench& b) {
       const unsigned char cmd[2] = {0x00, 0x09};
       b.o.s.TxPacket(0x63, cmd, 2);
     }},
    {"Disconnect",
     [](MarkBench& b) {
       Yes(b);  // "APPLY on exit?"
       b.o.s.Disconnect();
     }},
};

// Whether the device answers, or refuses every request that asks for an acknowledgement.
struct Outcome {
  const char* name;
  bool refuses;
};
void PrintTo(const Outcome& c, std::ostream* os) { *os << c.name; }

class MarkDuringExchange : public ::testing::TestWithParam<std::tuple<MarkCase, Outcome>> {};

TEST_P(MarkDuringExchange, IsUpWhileTheOperationRunsAndDownAfter) {
  const MarkCase& c = std::get<0>(GetParam());
  MarkBench b;
  ASSERT_TRUE(b.Open());
  if (std::get<1>(GetParam()).refuses) b.o.dev.device.NakNext(1000);
  int up = 0, down = 0;
  b.o.ui.onIdle = [&] { ++(b.o.s.IsExchangeRunning() ? up : down); };
  EXPECT_FALSE(b.o.s.IsExchangeRunning());
  c.run(b);
  b.o.ui.onIdle = nullptr;
  EXPECT_EQ(down, 0) << "the GUI ran while the operation talked to the device without the mark";
  EXPECT_GT(up, 0);
  EXPECT_FALSE(b.o.s.IsExchangeRunning());
  EXPECT_FALSE(b.o.dev.device.Received().empty());  // it did talk to the device
}

INSTANTIATE_TEST_SUITE_P(Operations, MarkDuringExchange,
                         ::testing::Combine(::testing::ValuesIn(kMarkCases),
                                            ::testing::Values(Outcome{"Answered", false}, Outcome{"Refused", true})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
