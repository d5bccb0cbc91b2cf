// The privilege level checked when an operation runs, not only when the tree was built: a user who
// logged in again at a lower level must not send firmware or parameters from a node, row or
// command that the lower level would not show.
#include <gtest/gtest.h>

#include <functional>

#include "OpsFixture.h"
#include "model/FlashFile.h"

namespace {

using Type = CProfileKey::DataType;

constexpr uint32_t kFlashBase = 0x100000;

// Built at level 5 (firmware slots, engineer groups and keys shown), then the level drops.
struct StaleNodes {
  bool Open(int level) {
    o.dev.device.SetRam(0, Pattern(0x1000));
    o.dev.device.SetFlash(kFlashBase, sim::Bytes(0x4000, 0xFF));
    if (!o.Open(CON_TCPIP, 5)) return false;
    group = o.Group("Engineer", nullptr, &groupItem);
    group->SetUpl(5);
    key = o.Key(group, Type::TYPE_UINT16, 0x1A0);
    key->SetUpl(5);
    std::string def = "1", v = "513";
    key->SetDefVal(def);
    key->SetStringVal(v);
    firmware = std::make_unique<CFlashFileGr>();
    firmware->SetId("Update Firmware");
    firmware->SetUpl(5);
    auto* slot = new CFlashFile;
    slot->SetFileExt("bin");
    slot->SetLon(2);
    slot->SetAddress(HexText(kFlashBase));
    const std::string path = dir.file("fw.bin");
    const sim::Bytes bytes = Pattern(5000);
    TempDir::Write(path, std::string(bytes.begin(), bytes.end()));
    slot->setFileName(path);
    slot->SetSelec(true);
    firmware->Addfilef(slot);
    firmwareItem = o.tree.NewItem(o.modelItem);
    o.s.treeReg.Add(firmwareItem, firmware.get());
    o.s.privLevel = level;  // a new login at a lower level
    return true;
  }

  OpsSession o;
  TempDir dir;
  CGroup* group = nullptr;
  TreeItemId groupItem, firmwareItem;
  CProfileKey* key = nullptr;
  std::unique_ptr<CFlashFileGr> firmware;
};

struct GuardedCase {
  const char* name;
  int level;  // the lower level the user logged in at
  std::function<bool(StaleNodes&)> run;
};
void PrintTo(const GuardedCase& c, std::ostream* os) { *os << c.name; }

const GuardedCase kGuarded[] = {
    {"SendFirmwareNode", 4, [](StaleNodes& n) { return n.o.s.SendValues(n.firmwareItem, false); }},
    {"SendFlashFile", 4, [](StaleNodes& n) { return n.o.s.SendFlashFile(n.firmware.get(), n.firmware->GetFile(0)); }},
    {"SendGroupValuesFlash", 4, [](StaleNodes& n) { return n.o.s.SendGroupValuesFlash(n.firmware.get()); }},
    {"CheckFirmwareNode", 4, [](StaleNodes& n) { return n.o.s.ReceiveValues(n.firmwareItem); }},
    {"CheckFlashFile",
     4,
     [](StaleNodes& n) { return n.o.s.CheckFlashFile(n.firmware.get(), n.firmware->GetFile(0), true, true); }},
    {"SendGroupNode", 4, [](StaleNodes& n) { return n.o.s.SendValues(n.groupItem, false); }},
    {"SendGroup", 4, [](StaleNodes& n) { return n.o.s.SendValues(n.group, false); }},
    {"ReceiveGroupNode", 4, [](StaleNodes& n) { return n.o.s.ReceiveValues(n.groupItem); }},
    {"ReceiveGroup", 4, [](StaleNodes& n) { return n.o.s.ReceiveValues(n.group); }},
    {"VerifyGroupNode", 4, [](StaleNodes& n) { return n.o.s.VerifyValues(n.groupItem); }},
    {"ResetGroupNode", 4, [](StaleNodes& n) { return n.o.s.ResetGroup(n.groupItem); }},
    {"SendKeyRow", 4, [](StaleNodes& n) { return n.o.s.SendCodeValue(n.key, false, true); }},
    {"RawFlashWrite",
     1,
     [](StaleNodes& n) {
       const sim::Bytes bytes = Pattern(100);
       return n.o.s.TxFlashFile(100, HexText(kFlashBase), bytes.data());
     }},
    {"CustomFrame",
     1,
     [](StaleNodes& n) {
       const unsigned char cmd[2] = {0x00, 0x09};
       return n.o.s.TxPacket(0x63, cmd, 2);
     }},
};

class LevelWhenRun : public ::testing::TestWithParam<GuardedCase> {};

TEST_P(LevelWhenRun, ALowerLevelIsRefusedBeforeAnythingIsSent) {
  StaleNodes n;
  ASSERT_TRUE(n.Open(GetParam().level));
  EXPECT_FALSE(GetParam().run(n));
  EXPECT_EQ(n.o.s.GetLastError(), "MSG_ERROR_LEVEL_OPERATION");
  EXPECT_TRUE(n.o.dev.device.Received().empty());
  EXPECT_EQ(n.key->GetStringVal(), "513");  // a reset changed nothing either
  EXPECT_EQ(n.o.ui.Count("Ask"), 0);
  EXPECT_FALSE(n.o.s.IsTxOn());
  EXPECT_FALSE(n.o.ui.ProgressActive());
}

INSTANTIATE_TEST_SUITE_P(Operations, LevelWhenRun, ::testing::ValuesIn(kGuarded),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelWhenRun, TheLevelTheNodeNeedsStillPasses) {
  StaleNodes n;
  ASSERT_TRUE(n.Open(5));
  n.o.s.firmwareMode = true;  // the image goes to the slot's own address, without questions
  EXPECT_TRUE(n.o.s.SendValues(n.firmwareItem, false)) << n.o.s.GetLastError();
  EXPECT_EQ(n.o.dev.device.ReadFlash(kFlashBase, 5000), Pattern(5000));
  EXPECT_TRUE(n.o.s.SendValues(n.groupItem, false)) << n.o.s.GetLastError();
  EXPECT_EQ(n.o.dev.device.ReadRam(0x1A0, 2), (sim::Bytes{0x01, 0x02}));
  n.o.s.privLevel = 2;
  const sim::Bytes bytes = Pattern(100);
  EXPECT_TRUE(n.o.s.TxFlashFile(100, HexText(kFlashBase), bytes.data())) << n.o.s.GetLastError();
}

}  // namespace
