// The bridges' start orders while the session does not know the device's serial number (a level-5
// session on a serial link sends no establish request): a request then goes to every device and
// nobody acknowledges it, so an order would pass for heard whoever heard it. The bridges follow
// the session's rule for writes: the number is learnt from a small read first; on a silent line
// no order goes out and the bridge's log says why; on RS485 the user chooses, once per order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BridgeFixture.h"
#include "gateways/VCOMPanel.h"
#include "gateways/VModemPanel.h"

namespace bridgetest {
namespace {

bool Broadcast(const sim::Frame& f) {
  return f.head.sn[0] == 0xFF && f.head.sn[1] == 0xFF && f.head.sn[2] == 0xFF && f.head.sn[3] == 0xFF;
}

enum class Bridge { VModem, VCom };

struct StartCase {
  const char* name;
  Bridge bridge;
  int link;
  bool silent;
  UiServices::Answer answer;  // to the question asked on RS485 (only there)
  const char* refusal;        // the reason the bridge logs; null when the order goes out
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

const StartCase kStarts[] = {
    {"VModemAnsweringDevice", Bridge::VModem, CON_TCPIP, false, UiServices::ANSWER_YES, nullptr},
    {"VModemSilentLine", Bridge::VModem, CON_TCPIP, true, UiServices::ANSWER_YES, "no device answered"},
    {"VComAnsweringDevice", Bridge::VCom, CON_TCPIP, false, UiServices::ANSWER_YES, nullptr},
    {"VComSilentLine", Bridge::VCom, CON_TCPIP, true, UiServices::ANSWER_YES, "no device answered"},
    {"VModemRs485FirstAnswering", Bridge::VModem, CON_RS485, false, UiServices::ANSWER_NO, nullptr},
    {"VComRs485Cancelled", Bridge::VCom, CON_RS485, false, UiServices::ANSWER_CANCEL, "MSG_ERROR_USER_ABORT"},
};

class BridgeOrderTarget : public BridgeFixture, public ::testing::WithParamInterface<StartCase> {
 protected:
  // Starts the bridge as the user does; the start order's payload as hex text.
  std::string StartBridge(const StartCase& c) {
    if (c.bridge == Bridge::VModem) {
      auto* modem = new VModemPanel(frame, wxID_ANY);
      modem->SetPelmora(&o.s);
      panel = modem;
      Place(panel);
      panel->SetParams(o.s.engine.get(), &o.s.config);  // sends the start order
      return "00 02";
    }
    panel = new VCOMPanel(&o.s, frame, wxID_ANY);
    Place(panel);
    panel->SetParams(o.s.engine.get(), &o.s.config);
    o.ui.QueueText("3");  // the device's port to open
    Click(panel->GetStartButton());
    return "00 0A 03";
  }
  BridgePanel* panel = nullptr;
};

TEST_P(BridgeOrderTarget, TheStartOrderGoesOnlyToADeviceThatAnsweredARead) {
  const StartCase& c = GetParam();
  Open(c.link);
  o.s.engine->SetSN("FFFFFFFF");
  o.s.devSN = "FFFFFFFF";
  o.dev.device.SetSilent(c.silent);
  const bool rs485 = c.link == CON_RS485;
  if (rs485) o.ui.QueueAnswer(c.answer);
  const std::string order = StartBridge(c);
  const std::string log = Text(panel->GetLog()->GetValue());
  EXPECT_EQ(o.ui.Count("Ask"), rs485 ? 1 : 0);

  std::vector<sim::Frame> orders;  // command frames (0x60) that carry an order (0x00, code, ...)
  for (const sim::Frame& f : o.dev.device.Received())
    if (f.head.Type() == 0x60 && !f.payload.empty() && f.payload[0] == 0x00) orders.push_back(f);
  if (!c.refusal) {
    EXPECT_EQ(o.s.engine->GetSN(), kWireSN);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_FALSE(Broadcast(orders[0]));
    EXPECT_EQ(Orders(), (std::vector<std::string>{order}));
    EXPECT_EQ(log.find("not sent"), std::string::npos) << log;
    if (c.bridge == Bridge::VModem) {
      EXPECT_NE(log.find("**<< DEVICE ONLINE **\r\n"), std::string::npos) << log;
    }
  } else {
    EXPECT_TRUE(orders.empty()) << "an order went out";
    EXPECT_NE(log.find(std::string("not sent: ") + c.refusal + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("**<< DEVICE ONLINE **"), std::string::npos) << log;
    if (c.bridge == Bridge::VModem) {
      EXPECT_NE(log.find("**<< DEVICE DOES NOT ANSWER, TRY LATER **\r\n"), std::string::npos) << log;
    }
  }
  EXPECT_FALSE(o.s.IsExchangeRunning());
  EXPECT_TRUE(panel->GetTimer().IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Starts, BridgeOrderTarget, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bridgetest
