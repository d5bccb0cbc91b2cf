// The bridge nodes of the main window's tree, online with the simulated device: each builds its
// bridge panel, which starts at once; a tree click while the modem's start order waits is refused
// and the panel stays; the window closes with a bridge shown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <string>

#include "DevCmdsFixture.h"
#include "app/TreeView.h"
#include "app/WorkPanel.h"
#include "gateways/VCOMPanel.h"
#include "gateways/VModemPanel.h"
#include "platform/SerialPorts.h"
#include "session/TreeCtrl.h"

namespace {

class BridgeNodesTest : public DevCmdsTest {
 protected:
  void SetUp() override {
    DevCmdsTest::SetUp();
    // No serial port of this computer is touched: the bridges find none.
    SetSerialRoot(ports_.path());
  }
  void TearDown() override {
    DevCmdsTest::TearDown();
    SetComPortOverride(kPcCom, "");
    if (pty_ >= 0) close(pty_);
    SetSerialRoot("");
  }
  // Online, with the bridges' TCP port set and a pseudo-terminal as the PC's COM port (the modem
  // is started for a COM port only).
  void Online() {
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
    session_->config.SetParamTcpIp("ipvmodemport", wxString::Format("%d", ClosedPort()));
    pty_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    ASSERT_TRUE(pty_ >= 0 && grantpt(pty_) == 0 && unlockpt(pty_) == 0 && ptsname_r(pty_, name, sizeof name) == 0);
    SetComPortOverride(kPcCom, name);
    session_->config.SetParamConexio("vmodemCOM", wxString::Format("%d", kPcCom));
  }
  wxTreeItemId Node(int kind) {
    return FindNode(frame_->GetTree(),
                    [&](const wxTreeItemId& item) { return session_->treeReg.GetTypeCon(CTreeView::Wrap(item)) == kind; });
  }
  bool OrderSent(uint8_t code) const {
    for (const sim::Bytes& o : commands_.Orders())
      if (o.size() >= 2 && o[1] == code) return true;
    return false;
  }
  static std::string LogOf(BridgePanel* panel) { return panel->GetLog()->GetValue().ToStdString(); }

  static constexpr int kPcCom = 21;
  TempDir ports_;
  int pty_ = -1;
};

TEST_F(BridgeNodesTest, EachBridgeNodeShowsItsPanelWhichStartsAtOnce) {
  Online();
  const wxTreeItemId modem = Node(NK_VMODEM);
  ASSERT_TRUE(modem.IsOk());
  frame_->GetTree()->SelectItem(modem);
  auto* vmodem = dynamic_cast<VModemPanel*>(frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_VMODEM));
  ASSERT_NE(vmodem, nullptr);
  EXPECT_TRUE(vmodem->Pc().HasServer());
  EXPECT_TRUE(vmodem->Pc().ComOpen());
  EXPECT_TRUE(OrderSent(2)) << "the modem is started for the COM port";
  EXPECT_NE(LogOf(vmodem).find("**<< DEVICE ONLINE **"), std::string::npos) << LogOf(vmodem);

  const wxTreeItemId com = Node(NK_VCOM);
  ASSERT_TRUE(com.IsOk());
  frame_->GetTree()->SelectItem(com);
  EXPECT_EQ(frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_VMODEM), nullptr);
  auto* vcom = dynamic_cast<VCOMPanel*>(frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_VCOM));
  ASSERT_NE(vcom, nullptr);
  EXPECT_NE(LogOf(vcom).find("** DEVICE ONLINE **"), std::string::npos);
  EXPECT_TRUE(vcom->Pc().HasServer());
  guitest::Pump(50);
  // The window closes with the bridge shown; the bridge goes before the session does.
  frame_->Close(false);
  guitest::Pump(50);
}

TEST_F(BridgeNodesTest, ATreeClickWhileTheModemStartWaitsIsRefusedAndThePanelStays) {
  Online();
  const wxTreeItemId modem = Node(NK_VMODEM);
  const wxTreeItemId data = Node(NK_DATA);
  ASSERT_TRUE(modem.IsOk() && data.IsOk());
  device_.SetDelay(600);  // the start order's answer comes late: the GUI runs meanwhile
  bool tried = false;
  bool stillThere = false;
  ui_->onIdle = [&] {
    if (tried || !session_->IsExchangeRunning()) return;
    wxWindow* shown = frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_VMODEM);
    if (!shown) return;
    tried = true;
    wxWeakRef<wxWindow> alive(shown);
    frame_->GetTree()->SelectItem(data);
    stillThere = alive.get() != nullptr;
  };
  frame_->GetTree()->SelectItem(modem);
  ui_->onIdle = nullptr;
  device_.SetDelay(0);
  ASSERT_TRUE(tried);
  EXPECT_TRUE(stillThere);
  EXPECT_EQ(frame_->GetTree()->GetSelection(), modem);
  auto* vmodem = dynamic_cast<VModemPanel*>(frame_->GetWorkPanel()->GetPanel(CWorkPanel::K_VMODEM));
  ASSERT_NE(vmodem, nullptr);
  EXPECT_NE(LogOf(vmodem).find("**<< DEVICE ONLINE **"), std::string::npos) << LogOf(vmodem);
}

}  // namespace
