// The virtual modem bridge against the simulated device over loopback TCP, with a pseudo-terminal
// as the PC's COM port and TCP clients of its server: the start order, dialling, answering and
// hanging up through AT commands, result codes on the side that spoke, data mode both ways (a
// binary burst arrives whole), line events in bursts, device bytes the PC does not read at once,
// the modem type, and the start order, which goes out only when the PC's COM port opened.
#include <gtest/gtest.h>

#include <wx/choice.h>

#include <string>

#include "BridgeFixture.h"
#include "gateways/VModemPanel.h"

namespace bridgetest {
namespace {

const std::string kOk = "\r\nOK\r\n";
const std::string kConnect = "\r\nCONNECT\r\n";

class VModemPanelTest : public BridgeFixture {
 protected:
  VModemPanel* Make() {
    panel = new VModemPanel(frame, wxID_ANY);
    panel->SetPelmora(&o.s);
    Place(panel);
    panel->SetParams(o.s.engine.get(), &o.s.config);
    return panel;
  }
  wxTextCtrl* Log() const { return panel->GetLog(); }
  bool PcGets(const std::string& bytes, int ms = 5000) {
    return guitest::PumpUntil([&] { return pty.Read() == bytes; }, ms);
  }
  VModemPanel* panel = nullptr;
};

TEST_F(VModemPanelTest, DialsTalksAndHangsUpOverTheComPort) {
  Open();
  Make();
  EXPECT_TRUE(Contains(Log(), ">> DEVICE REQUEST >>\r\n"));
  EXPECT_TRUE(Contains(Log(), "**<< DEVICE ONLINE **\r\n")) << Text(Log()->GetValue());
  EXPECT_EQ(Orders(), (std::vector<std::string>{"00 02"}));
  EXPECT_EQ(panel->Hayes().ModemMode(), '4');
  EXPECT_EQ(panel->GetModemChoice()->GetSelection(), VModemPanel::kInitialModemType);

  pty.Write("AT\r");
  EXPECT_TRUE(PcGets(kOk)) << ::testing::PrintToString(pty.Read()) << Text(Log()->GetValue());
  pty.Forget();
  pty.Write("ATDT5551234\r");
  // The device dials and reports the line up: CONNECT, and data mode.
  EXPECT_TRUE(PcGets(kConnect)) << pty.Read();
  EXPECT_TRUE(HasOrder("00 01 34"));
  EXPECT_TRUE(panel->Hayes().DataMode());

  bridge->SetEcho(true);
  pty.Forget();
  pty.Write("hello");
  EXPECT_TRUE(DeviceGets("hello"));
  EXPECT_TRUE(PcGets("hello")) << "the far end echoes";
  // Device stream frames (0x70) carry nothing for the modem.
  Device("streams 70 5858");
  Device("streams A0 21");
  EXPECT_TRUE(PcGets("hello!"));
  // The line goes on until its end; "+++" counts only at the start of a line.
  pty.Write(" there\r");
  EXPECT_TRUE(DeviceGets("hello there\r"));
  EXPECT_TRUE(PcGets("hello! there\r"));

  pty.Forget();
  pty.Write("+++\r");
  EXPECT_TRUE(PcGets(kOk));
  EXPECT_TRUE(panel->Hayes().DataMode()) << "only the device's line down ends data mode";
  pty.Forget();
  pty.Write("ATH\r");
  EXPECT_TRUE(PcGets(kOk + "\r\nNO CARRIER\r\n")) << pty.Read();
  EXPECT_TRUE(HasOrder("00 0B"));
  EXPECT_FALSE(panel->Hayes().DataMode());
  // The command lines and results are in the log.
  EXPECT_TRUE(Contains(Log(), "atdt5551234\r"));
  EXPECT_TRUE(Contains(Log(), "\r\nNO CARRIER\r\n"));
  EXPECT_FALSE(guitest::SaveScreenshot(frame, "vmodem-panel").empty());
}

TEST_F(VModemPanelTest, ABinaryBurstInDataModeArrivesWholeAndTheReplyIsNotDropped) {
  Open();
  Make();
  pty.Write("ATD\r");
  ASSERT_TRUE(PcGets(kConnect));
  std::string burst;
  for (int i = 0; i < 2000; ++i) burst += static_cast<char>((i * 131 + 7) & 0xFF);
  pty.Write(burst);
  EXPECT_TRUE(DeviceGets(burst, 10000)) << Stream().size() << " of 2000 bytes";

  // 64 KiB from the device while the software does not read: the port takes what it can, the
  // rest waits, and everything arrives in order once it reads.
  pty.Forget();
  std::string big;
  for (int f = 0; f < 128; ++f) {
    std::string hex;
    for (int i = 0; i < 512; ++i) {
      char b[3];
      std::snprintf(b, sizeof b, "%02X", (f * 512 + i) * 7 & 0xFF);
      hex += b;
      big += static_cast<char>((f * 512 + i) * 7 & 0xFF);
    }
    Device("streams A0 " + hex);
  }
  EXPECT_TRUE(guitest::PumpUntil([&] { return panel->Pc().PendingCom() > 0; }, 5000)) << "the port took it all";
  EXPECT_TRUE(guitest::PumpUntil([&] { return pty.Read().size() >= big.size(); }, 20000)) << pty.Read().size();
  EXPECT_TRUE(pty.Read() == big) << "bytes lost or out of order";
}

TEST_F(VModemPanelTest, RingsAndTheLineUpOfOneBurstAllReachTheClient) {
  Open();
  Make();
  Client client(port);
  ASSERT_TRUE(WaitLog(Log(), "***Client TCP Connected***\r\n"));
  // Ring, ring, answered elsewhere: three events in one write, three result codes in order.
  Device("lines 15 15 10");
  EXPECT_TRUE(guitest::PumpUntil([&] { return client.Read() == "\r\nRING\r\n\r\nRING\r\n" + kConnect; }))
      << client.Read();
  EXPECT_TRUE(panel->Hayes().RingPending());
  EXPECT_EQ(pty.Read(), "") << "the COM port's software has not spoken";
  client.Forget();
  client.Write("ATA\r");
  EXPECT_TRUE(guitest::PumpUntil([&] { return HasOrder("00 01 34"); }));
}

// The device is asked into virtual-modem mode (ORDER_VMODEM_START) only when the PC's COM port
// opened; with the TCP server alone it is not, and a client's software still dials through it.
struct StartCase {
  const char* name;
  bool comOpens;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class VModemStart : public VModemPanelTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(VModemStart, TheDeviceIsAskedIntoModemModeOnlyForTheComPort) {
  const StartCase& c = GetParam();
  Open();
  if (!c.comOpens) o.s.config.SetParamConexio("vmodemCOM", "9");  // no such port here
  Make();
  EXPECT_EQ(panel->Pc().ComOpen(), c.comOpens);
  EXPECT_TRUE(panel->Pc().HasServer());
  EXPECT_EQ(Contains(Log(), "COMPORT open failure\r\n"), !c.comOpens);
  EXPECT_EQ(Contains(Log(), "**<< DEVICE ONLINE **\r\n"), c.comOpens) << Text(Log()->GetValue());
  EXPECT_FALSE(Contains(Log(), "DEVICE DOES NOT ANSWER"));
  EXPECT_EQ(Orders(), c.comOpens ? std::vector<std::string>{"00 02"} : std::vector<std::string>{});

  // A TCP client's software talks to the modem and dials either way.
  Client client(port);
  ASSERT_TRUE(guitest::PumpUntil([&] { return panel->IsClientConnected(); }));
  client.Write("ATV0\r");
  EXPECT_TRUE(guitest::PumpUntil([&] { return client.Read() == "\r0\r"; })) << client.Read();
  client.Forget();
  client.Write("ATDT1\r");
  EXPECT_TRUE(guitest::PumpUntil([&] { return client.Read() == "1\r"; })) << client.Read();
  EXPECT_TRUE(HasOrder("00 01 34"));
  EXPECT_EQ(HasOrder("00 02"), c.comOpens) << ::testing::PrintToString(Orders());
}

INSTANTIATE_TEST_SUITE_P(PcSides, VModemStart,
                         ::testing::Values(StartCase{"ComPortOpened", true}, StartCase{"OnlyTcpServer", false}),
                         [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

TEST_F(VModemPanelTest, TheDeviceNotAnsweringTheStartIsSaid) {
  Open();
  o.dev.device.SetSilent(true);
  Make();
  EXPECT_TRUE(Contains(Log(), "**<< DEVICE DOES NOT ANSWER, TRY LATER **\r\n"));
  EXPECT_TRUE(panel->GetTimer().IsRunning());
}

TEST_F(VModemPanelTest, TheModemTypeGivesTheCallsMode) {
  Open();
  Make();
  wxChoice* choice = panel->GetModemChoice();
  ASSERT_EQ(choice->GetCount(), 18u);
  EXPECT_EQ(choice->GetString(7), "Vista 4140");
  Pick(choice, 7);
  pty.Write("ATD\r");
  EXPECT_TRUE(guitest::PumpUntil([&] { return HasOrder("00 01 39"); })) << ::testing::PrintToString(Orders());
}

TEST_F(VModemPanelTest, StopHangsUpAndEndsTheBridge) {
  Open();
  Make();
  Click(panel->GetStopButton());
  ExpectStopped(panel);
  // The start button starts again (and asks the device again).
  Click(panel->GetStartButton());
  EXPECT_TRUE(panel->Pc().ComOpen());
  EXPECT_EQ(Orders(), (std::vector<std::string>{"00 02", "00 0B", "00 02"}));
}

TEST_F(VModemPanelTest, OfflineTheBridgeDoesNotStart) {
  Open();
  o.s.engine->Stop();
  Make();
  EXPECT_TRUE(Contains(Log(), "** Need to be Online before Start Virtual Modem **\r\n"));
  EXPECT_FALSE(panel->Pc().ComOpen());
  EXPECT_TRUE(Orders().empty());
}

}  // namespace
}  // namespace bridgetest
