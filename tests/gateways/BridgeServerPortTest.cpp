// The bridges' TCP server port, the setting "ipvmodemport", at every start of both bridges: empty
// means no server was asked for, which the log says as a plain line and not as an error; a port
// that is set but not from 1 to 65535 starts no server and is logged as the error it is. The COM
// port serves in every case.
#include <gtest/gtest.h>

#include <string>

#include "BridgeFixture.h"
#include "gateways/VCOMPanel.h"
#include "gateways/VModemPanel.h"

namespace bridgetest {
namespace {

enum class Bridge { VModem, VCom };

struct PortCase {
  const char* name;
  Bridge bridge;
  const char* text;  // the setting
  bool refused;      // an error line, rather than the line that no server was asked for
};
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

const char kNotAsked[] = "No TCP server asked for (the setting ipvmodemport is empty)\r\n";
const char kRefused[] = "TCP server not started";

class BridgeServerPort : public BridgeFixture, public ::testing::WithParamInterface<PortCase> {};

TEST_P(BridgeServerPort, EmptyAsksForNoServerAndAWrongPortIsAnError) {
  const PortCase& c = GetParam();
  Open();
  o.s.config.SetParamTcpIp("ipvmodemport", c.text);
  BridgePanel* panel = nullptr;
  if (c.bridge == Bridge::VModem) {
    auto* modem = new VModemPanel(frame, wxID_ANY);
    modem->SetPelmora(&o.s);
    panel = modem;
  } else {
    panel = new VCOMPanel(&o.s, frame, wxID_ANY);
  }
  Place(panel);
  panel->SetParams(o.s.engine.get(), &o.s.config);
  const std::string log = Text(panel->GetLog()->GetValue());

  EXPECT_FALSE(panel->Pc().HasServer());
  EXPECT_EQ(panel->ListeningPort(), 0);
  if (c.refused) {
    EXPECT_NE(log.find(std::string(kRefused) + ": port \"" + c.text + "\" is not from 1 to 65535\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(kNotAsked), std::string::npos) << log;
  } else {
    EXPECT_NE(log.find(kNotAsked), std::string::npos) << log;
    EXPECT_EQ(log.find(kRefused), std::string::npos) << log;
  }
  if (auto* vcom = dynamic_cast<VCOMPanel*>(panel)) {
    EXPECT_EQ(Text(vcom->GetPortField()->GetValue()), c.text);
  }

  // The COM port serves all the same.
  ASSERT_TRUE(panel->Pc().ComOpen()) << log;
  if (c.bridge == Bridge::VModem) {
    EXPECT_TRUE(HasOrder("00 02"));
    pty.Write("AT\r");
    EXPECT_TRUE(guitest::PumpUntil([&] { return pty.Read() == "\r\nOK\r\n"; })) << pty.Read();
  } else {
    pty.Write("still");
    EXPECT_TRUE(DeviceGets("still"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BridgeServerPort,
    ::testing::Values(PortCase{"VModemEmpty", Bridge::VModem, "", false},
                      PortCase{"VModemBlanks", Bridge::VModem, "  ", false},
                      PortCase{"VModemZero", Bridge::VModem, "0", true},
                      PortCase{"VModemNoNumber", Bridge::VModem, "abc", true},
                      PortCase{"VComEmpty", Bridge::VCom, "", false},
                      PortCase{"VComZero", Bridge::VCom, "0", true},
                      PortCase{"VComTooLarge", Bridge::VCom, "65536", true},
                      PortCase{"VComNegative", Bridge::VCom, "-5", true},
                      PortCase{"VComNoNumber", Bridge::VCom, "abc", true}),
    [](const ::testing::TestParamInfo<PortCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace bridgetest
