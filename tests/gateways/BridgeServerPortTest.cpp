// The bridges' TCP server port, the setting "ipvmodemport", at every start of both bridges: empty
// or 0 (what the COM choice stores for an emptied field) means no server was asked for, which the
// log says as a plain line and not as an error; a good port gets its server; a port that is set
// but not from 1 to 65535 starts no server and is logged as the error it is. The COM port serves
// in every case.
#include <gtest/gtest.h>

#include <string>

#include "BridgeFixture.h"
#include "gateways/VCOMPanel.h"
#include "gateways/VModemPanel.h"

namespace bridgetest {
namespace {

enum class Bridge { VModem, VCom };

enum class Outcome { NotAsked, Listens, Refused };

struct PortCase {
  const char* name;
  Bridge bridge;
  const char* text;  // the setting; nullptr: the fixture's free port
  Outcome outcome;
};
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

const char kNotAsked[] = "No TCP server asked for (the setting ipvmodemport is empty or 0)\r\n";
const char kRefused[] = "TCP server not started";

class BridgeServerPort : public BridgeFixture, public ::testing::WithParamInterface<PortCase> {};

TEST_P(BridgeServerPort, EmptyOrZeroAsksForNoServerAndAWrongPortIsAnError) {
  const PortCase& c = GetParam();
  Open();
  const std::string text = c.text ? c.text : std::to_string(port);
  o.s.config.SetParamTcpIp("ipvmodemport", text);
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

  switch (c.outcome) {
    case Outcome::NotAsked:
      EXPECT_FALSE(panel->Pc().HasServer());
      EXPECT_EQ(panel->ListeningPort(), 0);
      EXPECT_NE(log.find(kNotAsked), std::string::npos) << log;
      EXPECT_EQ(log.find(kRefused), std::string::npos) << log;
      break;
    case Outcome::Listens:
      EXPECT_TRUE(panel->Pc().HasServer());
      EXPECT_EQ(panel->ListeningPort(), port);
      EXPECT_NE(log.find("TCP server on 127.0.0.1:" + text + "\r\n"), std::string::npos) << log;
      EXPECT_EQ(log.find(kNotAsked), std::string::npos) << log;
      break;
    case Outcome::Refused:
      EXPECT_FALSE(panel->Pc().HasServer());
      EXPECT_EQ(panel->ListeningPort(), 0);
      EXPECT_NE(log.find(std::string(kRefused) + ": port \"" + text + "\" is not from 1 to 65535\r\n"),
                std::string::npos)
          << log;
      EXPECT_EQ(log.find(kNotAsked), std::string::npos) << log;
      break;
  }
  if (auto* vcom = dynamic_cast<VCOMPanel*>(panel)) {
    EXPECT_EQ(Text(vcom->GetPortField()->GetValue()), text);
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
    ::testing::Values(PortCase{"VModemEmpty", Bridge::VModem, "", Outcome::NotAsked},
                      PortCase{"VModemBlanks", Bridge::VModem, "  ", Outcome::NotAsked},
                      PortCase{"VModemZero", Bridge::VModem, "0", Outcome::NotAsked},
                      PortCase{"VModemGoodPort", Bridge::VModem, nullptr, Outcome::Listens},
                      PortCase{"VModemNoNumber", Bridge::VModem, "abc", Outcome::Refused},
                      PortCase{"VModemTooLarge", Bridge::VModem, "70000", Outcome::Refused},
                      PortCase{"VComEmpty", Bridge::VCom, "", Outcome::NotAsked},
                      PortCase{"VComZero", Bridge::VCom, "0", Outcome::NotAsked},
                      PortCase{"VComGoodPort", Bridge::VCom, nullptr, Outcome::Listens},
                      PortCase{"VComTooLarge", Bridge::VCom, "65536", Outcome::Refused},
                      PortCase{"VComNegative", Bridge::VCom, "-5", Outcome::Refused},
                      PortCase{"VComNoNumber", Bridge::VCom, "abc", Outcome::Refused}),
    [](const ::testing::TestParamInfo<PortCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace bridgetest
