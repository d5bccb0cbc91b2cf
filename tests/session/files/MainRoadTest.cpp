// The main road without a window: open the demo installation, connect to the simulated device
// over loopback TCP, receive every group, change values, send them, verify them against the
// device, save, open the file again and find the same values.
#include <gtest/gtest.h>

#include <map>

#include "core/Helpers.h"
#include "session/files/FilesFixture.h"
#include "session/InstallTree.h"
#include "model/Model.h"
#include "session/SessionFixture.h"

namespace {

class MainRoad : public FilesFixture {
 protected:
  TreeItemId ModelItem() { return tree.Find(session.profile.GetControlPanel()->GetDescr()); }

  DeviceLink dev;
};

TEST_F(MainRoad, OpenConnectReceiveChangeSendVerifySaveReopen) {
  // The demo installation, as a file.
  std::string path = dir.file("demo.qvi");
  ASSERT_TRUE(NewDemo());
  ASSERT_TRUE(session.SaveProfile(path)) << session.GetLastError();
  session.CloseProfile();
  ASSERT_TRUE(session.OpenProfile(path)) << session.GetLastError();

  // The device: an Alder4 at 2.30 whose memory holds values other than the file's.
  dev.device.SetIdentity({0x40, 0x02, 0x30, 17, 12, 26, 0x0A, 22, 0x02, 0x20, 1, 1, 19});
  sim::Bytes ram(0x2200, 0);
  ram[0x0006] = 7;    // CDD
  ram[0x06BC] = 12;   // zone count
  ram[0x0800] = 3;    // Z1TYPE
  ram[0x0904] = 0x34;  // OUT2 = 0x1234
  ram[0x0905] = 0x12;
  dev.device.SetRam(0, ram);
  dev.device.SetFlash(0, sim::Bytes(0x2000, 0));
  ASSERT_TRUE(dev.Open(CON_TCPIP));
  session.Init();
  ASSERT_TRUE(session.SetConnectionParams(CON_TCPIP, 0, "", false, false, "127.0.0.1", dev.port, "", 0));
  ASSERT_TRUE(session.Connect()) << session.GetLastError();

  // Every group, through the model item.
  const TreeItemId model = ModelItem();
  ASSERT_TRUE(model.IsOk());
  ASSERT_TRUE(session.ReceiveValues(model)) << session.GetLastError();
  EXPECT_EQ(sToI(Val("CDD")), 7);
  EXPECT_EQ(sToI(Val("6BC")), 12);
  EXPECT_EQ(sToI(Val("Z1TYPE")), 3);
  EXPECT_EQ(sToI(Val("OUT2")), 0x1234);

  // Changed values go to the device and verify against it.
  Set("CDD", "9");
  Set("Z1TYPE", "2");
  Set("OUT2", "513");
  ASSERT_TRUE(session.SendValues(model, true)) << session.GetLastError();
  EXPECT_EQ(dev.device.ReadRam(0x0006, 1), sim::Bytes{9});
  EXPECT_EQ(dev.device.ReadRam(0x0800, 1), sim::Bytes{2});
  EXPECT_EQ(dev.device.ReadRam(0x0904, 2), (sim::Bytes{0x01, 0x02}));
  // The device now holds what the installation holds, group by group.
  for (const char* group : {"MDL_GR_GENERAL", "MDL_GR_ZONE1", "MDL_GR_OUTPUTS"}) {
    SCOPED_TRACE(group);
    ASSERT_TRUE(tree.Find(group).IsOk());
    EXPECT_TRUE(session.VerifyValues(tree.Find(group))) << session.GetLastError();
  }

  const std::map<std::string, std::string> sent = Values();
  ASSERT_TRUE(session.SaveProfile()) << session.GetLastError();
  EXPECT_TRUE(session.Disconnect()) << session.GetLastError();
  session.CloseProfile();

  ASSERT_TRUE(session.OpenProfile(path)) << session.GetLastError();
  EXPECT_EQ(Values(), sent);
  EXPECT_EQ(session.zoneCount, 12);
  EXPECT_FALSE(session.isToSaveProfile());
}

TEST_F(MainRoad, ChangesSavedBeforeTheyAreSentStillGetTheirApplyAtDisconnect) {
  // Saving takes every value as the installation's initial one; the device has not had them yet.
  ASSERT_TRUE(NewDemo());
  dev.device.SetIdentity({0x40, 0x02, 0x30, 17, 12, 26, 0x0A, 22, 0x02, 0x20, 1, 1, 19});
  dev.device.SetRam(0, sim::Bytes(0x2200, 0));
  ASSERT_TRUE(dev.Open(CON_TCPIP));
  session.Init();
  session.privLevel = 4;
  ASSERT_TRUE(session.SetConnectionParams(CON_TCPIP, 0, "", false, false, "127.0.0.1", dev.port, "", 0));
  ASSERT_TRUE(session.Connect()) << session.GetLastError();

  Set("CDD", "9");
  std::string path = dir.file("site.qvi");
  ASSERT_TRUE(session.SaveProfile(path)) << session.GetLastError();
  const TreeItemId general = tree.Find("MDL_GR_GENERAL");
  ASSERT_TRUE(general.IsOk());
  ASSERT_TRUE(session.SendValues(general, false)) << session.GetLastError();
  EXPECT_EQ(dev.device.ReadRam(0x0006, 1), sim::Bytes{9});

  ui.QueueAnswer(UiServices::ANSWER_YES);
  EXPECT_TRUE(session.Disconnect()) << session.GetLastError();
  ASSERT_EQ(ui.Count("Ask"), 1);
  EXPECT_EQ(ui.Last("Ask")->text, "APPLY on exit?");
  const std::vector<std::string> sent = dev.Payloads();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], kApplyEvent);
  EXPECT_EQ(sent.back(), kGoodbye);
}

}  // namespace
