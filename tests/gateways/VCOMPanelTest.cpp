// The virtual COM bridge against the simulated device over loopback TCP, with a pseudo-terminal as
// the PC's COM port and TCP clients of its server: bytes both ways through each side, the device's
// line events and bursts, stream frames that wait while an order goes out, the second client, the
// server's address, the hex field and the channel tests, the COM port choice, and the
// exchange mark.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/bmpbuttn.h>

#include <string>
#include <thread>
#include <vector>

#include "BridgeFixture.h"
#include "gateways/VCOMPanel.h"
#include "platform/gui/LcdWindow.h"

namespace bridgetest {
namespace {

class VCOMPanelTest : public BridgeFixture {
 protected:
  VCOMPanel* Make(bool start = true) {
    panel = new VCOMPanel(&o.s, frame, wxID_ANY);
    Place(panel);
    if (start) panel->SetParams(o.s.engine.get(), &o.s.config);
    return panel;
  }
  wxTextCtrl* Log() const { return panel->GetLog(); }
  VCOMPanel* panel = nullptr;
};

TEST_F(VCOMPanelTest, ComPortBytesReachTheDeviceAndDeviceStreamsOfBothTypesComeBack) {
  Open();
  Make();
  EXPECT_TRUE(Contains(Log(), "** DEVICE ONLINE **\r\n"));
  ASSERT_TRUE(panel->Pc().ComOpen()) << Text(Log()->GetValue());
  EXPECT_TRUE(panel->IsLinkOpen());
  EXPECT_TRUE(panel->IsComSide());
  EXPECT_EQ(panel->GetComNumber(), kPcCom);

  pty.Write("ATI3\r\x01\xFF");
  EXPECT_TRUE(DeviceGets("ATI3\r\x01\xFF"));
  // Two device frames in one write, one of each stream type: both reach the port, in order.
  Device("streams 70 414243 0D0A");
  Device("streams A0 00FF");
  EXPECT_TRUE(guitest::PumpUntil([&] { return pty.Read() == std::string("ABC\r\n\x00\xFF", 7); }));
  // Each chunk is one traffic line, blue (device to PC) or red (PC to device).
  EXPECT_TRUE(Contains(Log(), ">41, 42, 43\n"));
  EXPECT_TRUE(Contains(Log(), ">41, 54, 49, 33, 0D, 01, FF\n"));
  const auto requests = o.Requests(0xA0);
  ASSERT_FALSE(requests.empty());
  for (const sim::Bytes& r : requests) EXPECT_LE(r.size(), 512u);
  Client client(port);
  ASSERT_TRUE(WaitLog(Log(), "***Client TCP Connected***"));
  EXPECT_FALSE(guitest::SaveScreenshot(frame, "vcom-panel").empty());
}

TEST_F(VCOMPanelTest, ATcpClientTakesTheDeviceBytesFromTheComPortUntilTheComPortSpeaks) {
  Open();
  Make();
  ASSERT_EQ(panel->ListeningPort(), port);
  Client client(port);
  ASSERT_TRUE(client.Ok());
  ASSERT_TRUE(WaitLog(Log(), "***Client TCP Connected***\r\n"));
  EXPECT_TRUE(panel->IsClientConnected());
  EXPECT_FALSE(panel->IsComSide());

  client.Write("from tcp");
  EXPECT_TRUE(DeviceGets("from tcp"));
  // Two device frames in one TCP segment: the client gets both.
  Device("streams 70 6F6E65 74776F");
  EXPECT_TRUE(guitest::PumpUntil([&] { return client.Read() == "onetwo"; }));
  EXPECT_EQ(pty.Read(), "") << "the COM port is not the PC side while the client is";

  // The COM port's software speaks: from now on both sides get the device's bytes.
  pty.Write("x");
  EXPECT_TRUE(DeviceGets("from tcpx"));
  client.Forget();
  Device("streams A0 2A");
  EXPECT_TRUE(guitest::PumpUntil([&] { return client.Read() == "*" && pty.Read() == "*"; }));

  client.Close();
  EXPECT_TRUE(WaitLog(Log(), "***Client Disconnected***\r\n"));
  EXPECT_FALSE(panel->IsClientConnected());
}

TEST_F(VCOMPanelTest, ASecondClientIsClosedAtOnceAndLaterConnectionsAreStillServed) {
  Open();
  Make();
  Client first(port);
  ASSERT_TRUE(WaitLog(Log(), "***Client TCP Connected***"));
  Client second(port);
  ASSERT_TRUE(second.Ok());
  EXPECT_TRUE(guitest::PumpUntil([&] {
    second.Read();
    return second.closed;
  }));
  EXPECT_TRUE(Contains(Log(), "***Second client refused"));
  // The first is still served.
  first.Write("1");
  EXPECT_TRUE(DeviceGets("1"));
  first.Close();
  ASSERT_TRUE(WaitLog(Log(), "***Client Disconnected***"));
  Client third(port);
  ASSERT_TRUE(guitest::PumpUntil([&] { return panel->IsClientConnected(); }));
  third.Write("3");
  EXPECT_TRUE(DeviceGets("13"));
}

TEST_F(VCOMPanelTest, AStartWhileAClientIsConnectedClosesIt) {
  Open();
  Make();
  Client client(port);
  ASSERT_TRUE(guitest::PumpUntil([&] { return panel->IsClientConnected(); }));
  panel->Start();
  EXPECT_FALSE(panel->IsClientConnected());
  EXPECT_TRUE(guitest::PumpUntil([&] {
    client.Read();
    return client.closed;
  }));
  // The new server serves a new client.
  Client again(port);
  EXPECT_TRUE(guitest::PumpUntil([&] { return panel->IsClientConnected(); }));
}

TEST_F(VCOMPanelTest, StartAsksTheDeviceToOpenItsPortAndAStreamWaitingMeanwhileStillReachesThePc) {
  Open();
  Make();
  pty.Write("?");  // the COM port's software has spoken
  ASSERT_TRUE(DeviceGets("?"));
  // The device's bytes are on their way when the order goes out: none may be lost to it.
  Device("streams 70 5354524541 4D");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  o.ui.QueueText("3");
  Click(panel->GetStartButton());
  EXPECT_TRUE(HasOrder("00 0A 03"));
  EXPECT_TRUE(guitest::PumpUntil([&] { return pty.Read() == "STREAM"; })) << pty.Read();
  // The device answered with line up: the line is open.
  EXPECT_TRUE(guitest::PumpUntil([&] { return panel->IsLinkOpen(); }));
  EXPECT_EQ(o.ui.Last("PromptText")->title, "deviceCOM");

  // Cancel sends port 0.
  o.ui.QueueTextCancel();
  Click(panel->GetStartButton());
  EXPECT_TRUE(HasOrder("00 0A 00"));
}

TEST_F(VCOMPanelTest, ALongStreamBurstDuringAnOrdersWaitReachesThePcWholeAndInOrder) {
  Open();
  Make();
  // A slow device: the order's acknowledgement comes late, and meanwhile the far end of the line
  // keeps talking, far more frames than the bridge could take while it waits.
  o.dev.device.SetDelay(400);
  std::string expected;
  for (const uint8_t type : {sim::SimBridge::kComStream, sim::SimBridge::kTunnelStream}) {
    SCOPED_TRACE(type);
    std::vector<sim::Bytes> payloads;
    for (int i = 0; i < 200; ++i) {
      char text[40];
      const int n = std::snprintf(text, sizeof text, "%02X frame %03d of the burst|", type, i);
      payloads.emplace_back(text, text + n);
      expected.append(text, static_cast<size_t>(n));
    }
    // The burst leaves the device once it has the start's port order, before it acknowledges it.
    const size_t ordersBefore = Orders().size();
    bool sent = false;
    o.ui.onIdle = [&] {
      if (!sent && Orders().size() > ordersBefore) {
        sent = true;
        bridge->SendStreams(type, payloads);
      }
      wxTheApp->Yield(true);
    };
    o.ui.QueueText("3");
    Click(panel->GetStartButton());
    EXPECT_TRUE(sent);
    EXPECT_EQ(Orders().back(), "00 0A 03");
    EXPECT_TRUE(guitest::PumpUntil([&] { return pty.Read().size() >= expected.size(); }));
    EXPECT_EQ(pty.Read(), expected);
  }
}

TEST_F(VCOMPanelTest, LineEventsCloseAndOpenTheLineEvenInOneBurst) {
  Open();
  Make();
  Device("lines 11");
  ASSERT_TRUE(guitest::PumpUntil([&] { return !panel->IsLinkOpen(); }));
  pty.Write("dropped");
  guitest::Pump(200);
  EXPECT_EQ(Stream(), "") << "the PC's bytes have nowhere to go while the line is down";
  // Down and up again in one write: the last word is the line's.
  Device("lines 8 10");
  ASSERT_TRUE(guitest::PumpUntil([&] { return panel->IsLinkOpen(); }));
  pty.Write("kept");
  EXPECT_TRUE(DeviceGets("kept"));
}

TEST_F(VCOMPanelTest, StopClosesTheDevicesPortAndEndsTheBridge) {
  Open();
  Make();
  Click(panel->GetStopButton());
  ExpectStopped(panel);
}

struct HexCase {
  const char* name;
  std::string text;
  std::string sent;  // the stream bytes; empty: nothing sent
  bool refused;
};
void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

class VCOMHexField : public VCOMPanelTest, public ::testing::WithParamInterface<HexCase> {};

TEST_P(VCOMHexField, SendsWholeBytesOfTheTypedHex) {
  const HexCase& c = GetParam();
  Open();
  Make();
  panel->GetHexField()->ChangeValue(c.text);
  Click(panel->GetSendButton());
  if (c.sent.empty()) {
    guitest::Pump(150);
    EXPECT_EQ(Stream(), "");
  } else {
    EXPECT_TRUE(DeviceGets(c.sent));
  }
  EXPECT_EQ(o.ui.Count("Inform"), c.refused ? 1 : 0);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VCOMHexField,
    ::testing::Values(HexCase{"OddLastCharacterNotSent", "0A1", "\x0A", false},
                      HexCase{"NonHexCountsAsZero", "zz", std::string(1, '\0'), false},
                      HexCase{"OneCharacterSendsNothing", "7", "", false},
                      HexCase{"FiveHundredTwelveCharacters", Repeat("4F", 256), Repeat("O", 256), false},
                      HexCase{"LongerIsRefused", Repeat("4F", 256) + "41", "", true}),
    [](const ::testing::TestParamInfo<HexCase>& i) { return std::string(i.param.name); });

struct ChannelCase {
  const char* name;
  bool ch2;
  std::string text;
  std::string order;
};
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class VCOMChannelTest : public VCOMPanelTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(VCOMChannelTest, SendsTheChannelTestOrder) {
  const ChannelCase& c = GetParam();
  Open();
  Make();
  panel->GetHexField()->ChangeValue(c.text);
  Click(c.ch2 ? static_cast<wxWindow*>(panel->GetCh2Button()) : panel->GetCh1Button());
  EXPECT_TRUE(guitest::PumpUntil([&] { return HasOrder(c.order); })) << ::testing::PrintToString(Orders());
}

INSTANTIATE_TEST_SUITE_P(Buttons, VCOMChannelTest,
                         ::testing::Values(ChannelCase{"Ch1Empty", false, "", "00 2A 00 35 52 30"},
                                           ChannelCase{"Ch2FourDigits", true, "1234", "00 2A 01 12 34 30"},
                                           ChannelCase{"Ch2OneCharacter", true, "7", "00 2A 01 35 52 30"}),
                         [](const ::testing::TestParamInfo<ChannelCase>& i) { return std::string(i.param.name); });

TEST_F(VCOMPanelTest, TheServerListensOnTheLoopbackAddressUnlessTheSettingNamesAnother) {
  Open();
  Make();
  EXPECT_TRUE(Contains(Log(), wxString::Format("TCP server on 127.0.0.1:%d", port).ToStdString()));
  o.s.config.SetParamTcpIp("ipbridgelisten", "0.0.0.0");
  panel->Start();
  EXPECT_TRUE(Contains(Log(), wxString::Format("TCP server on 0.0.0.0:%d", port).ToStdString()));
  Client client(port);
  EXPECT_TRUE(guitest::PumpUntil([&] { return panel->IsClientConnected(); }));
  // A name (never looked up) and an address of no interface here.
  for (const char* address : {"no.such.host", "192.0.2.1"}) {
    o.s.config.SetParamTcpIp("ipbridgelisten", address);
    Log()->Clear();
    panel->Start();
    EXPECT_TRUE(Contains(Log(), "UNABLE TO CREATE VCOM SOCKET\r\n")) << address;
    EXPECT_FALSE(panel->Pc().HasServer());
    EXPECT_FALSE(panel->IsClientConnected());
  }
}

TEST_F(VCOMPanelTest, ThePortChoiceListsThePortsFoundAndReopensThePcPortWhenItChanges) {
  Open();
  PcPty other;
  ASSERT_TRUE(other.Ok());
  SetComPortOverride(kPcCom2, other.SlavePath());
  Make();
  wxChoice* choice = panel->GetComChoice();
  ASSERT_EQ(choice->GetCount(), 2u);
  EXPECT_EQ(panel->ComNumberAt(0), kPcCom);
  EXPECT_EQ(panel->ComNumberAt(1), kPcCom2);
  EXPECT_EQ(choice->GetSelection(), 0);
  EXPECT_TRUE(Text(choice->GetString(1)).rfind("COM22", 0) == 0);

  Pick(choice, 1);
  EXPECT_EQ(panel->Pc().ComNumber(), kPcCom2);
  EXPECT_EQ(o.s.config.GetConnectionParam("vmodemCOM"), "22");
  other.Write("B");
  EXPECT_TRUE(DeviceGets("B"));
  Device("streams 70 21");
  EXPECT_TRUE(guitest::PumpUntil([&] { return other.Read() == "!"; }));
  EXPECT_EQ(pty.Read(), "");
}

TEST_F(VCOMPanelTest, AStoredPortThatIsNotPresentIsShownAndItsFailureSaysWhy) {
  Open();
  o.s.config.SetParamConexio("vmodemCOM", "7");
  Make();
  EXPECT_EQ(panel->GetComNumber(), 7);
  EXPECT_EQ(Text(panel->GetComChoice()->GetStringSelection()), "COM7");
  EXPECT_TRUE(Contains(Log(), "COMPORT open failure\r\nCOM7"));
  EXPECT_FALSE(panel->IsLinkOpen());
}

TEST_F(VCOMPanelTest, OfflineTheBridgeDoesNotStart) {
  Open();
  o.s.engine->Stop();
  Make();
  EXPECT_TRUE(Contains(Log(), "** Need to be Online before Start Virtual COMPORT **\r\n"));
  EXPECT_FALSE(panel->Pc().HasServer());
  EXPECT_FALSE(panel->Pc().ComOpen());
  EXPECT_EQ(panel->GetTimer().GetInterval(), VCOMPanel::kTickBeforeStart);
}

TEST_F(VCOMPanelTest, TheElapsedCounterShowsSecondsNotTicks) {
  Open();
  Make();
  guitest::Pump(100);
  EXPECT_EQ(panel->GetElapsedDisplay()->GetValue(), "0");
  o.ui.now += 5400;
  EXPECT_TRUE(guitest::PumpUntil([&] { return panel->GetElapsedDisplay()->GetValue() == "5"; }))
      << panel->GetElapsedDisplay()->GetValue();
  panel->Start();
  EXPECT_EQ(panel->GetElapsedDisplay()->GetValue(), "0");
}

TEST_F(VCOMPanelTest, WhileAnExchangeRunsTheBridgeLeavesTheEngineAloneAndRefusesItsCommands) {
  Open();
  Make();
  {
    Cpelmora::ExchangeMark mark(o.s);
    Device("streams 70 4142");
    guitest::Pump(300);
    EXPECT_EQ(pty.Read(), "") << "no tick took the device's frames";
    panel->GetHexField()->ChangeValue("41");
    Click(panel->GetSendButton());
    Click(panel->GetStopButton());
    EXPECT_EQ(o.ui.Count("Inform"), 2);
    EXPECT_TRUE(panel->Pc().HasServer());
  }
  EXPECT_TRUE(guitest::PumpUntil([&] { return pty.Read() == "AB"; }));
  EXPECT_EQ(Stream(), "");
}

TEST_F(VCOMPanelTest, LoggingOffKeepsTrafficOutOfTheLogButNotTheStateMessages) {
  Open();
  Make();
  panel->GetLoggingOffBox()->SetValue(true);
  const long before = Log()->GetLastPosition();
  pty.Write("quiet");
  ASSERT_TRUE(DeviceGets("quiet"));
  Device("streams 70 71");
  ASSERT_TRUE(guitest::PumpUntil([&] { return pty.Read() == "q"; }));
  EXPECT_EQ(Log()->GetLastPosition(), before);
  Client client(port);
  EXPECT_TRUE(WaitLog(Log(), "***Client TCP Connected***"));
}

TEST_F(VCOMPanelTest, TextModeChangesTheLogOnlyAndTheBytesReachThePortOnce) {
  Open();
  Make();
  panel->GetTextModeBox()->SetValue(true);
  Device("streams A0 48690D");
  ASSERT_TRUE(guitest::PumpUntil([&] { return pty.Read().size() >= 3; }));
  guitest::Pump(100);
  EXPECT_EQ(pty.Read(), "Hi\r");
  EXPECT_TRUE(Contains(Log(), ">Hix0D\n"));
}

// On a serial device link the engine's worker reads between exchanges; a bridge keeps it from the
// link while it pumps and gives it back when it goes, so that the device's notifications are
// acknowledged again without waiting for the next command.
TEST_F(VCOMPanelTest, TheWorkerGetsTheLinkBackWhenThePanelGoes) {
  Open(CON_RS485);
  Make();
  guitest::Pump(100);  // a few ticks: the worker is off
  panel->Destroy();
  panel = nullptr;
  guitest::Pump(20);
  const unsigned long acks = o.dev.device.GetStats().acksReceived;
  o.dev.device.SendUnsolicited(0x60, {0x21, 0x01});
  EXPECT_TRUE(guitest::PumpUntil([&] { return o.dev.device.GetStats().acksReceived > acks; }));
}

}  // namespace
}  // namespace bridgetest
