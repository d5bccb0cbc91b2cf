// Connection settings, connect, disconnect and the hello tick of the main window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "DevCmdsFixture.h"
#include "app/AppTestHelpers.h"
#include "app/ConfigDialog.h"
#include "link/ProtocolQLAP.h"
#include "model/DevProfile.h"
#include "platform/SerialPorts.h"

namespace {

// The connection-settings dialog, ended with `result` (the chosen type, or -1).
class ExpectConfig : public wxExpectModalBase<ConfigDialog, ExpectConfig> {
 public:
  explicit ExpectConfig(int result) : result_(result) {}

 protected:
  int OnInvoked(ConfigDialog*) const override { return result_; }

 private:
  int result_;
};

const ScriptedUi::Call* LastSound(const ScriptedUi& ui) { return ui.Last("PlaySound"); }

// Each sound played was preceded at once by stopping the one that may still play.
int SoundsPlayedOverAnother(const ScriptedUi& ui) {
  int over = 0;
  for (size_t i = 0; i < ui.calls.size(); ++i)
    if (ui.calls[i].what == "PlaySound" && (i == 0 || ui.calls[i - 1].what != "StopSound")) ++over;
  return over;
}

TEST_F(DevCmdsTest, ConnectToolGoesOnlineWithTheTadaSoundAndShowsTheDevice) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(frame_->GetToolBar()->GetToolEnabled(idToolConnectar));
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();

  const ScriptedUi::Call* sound = LastSound(*ui_);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->text, "tada.wav");
  EXPECT_EQ(ui_->Count("PlaySound"), 1);
  EXPECT_EQ(SoundsPlayedOverAnother(*ui_), 0);
  EXPECT_EQ(ui_->Count("Inform"), 0) << "no error box";
  const ScriptedUi::Call* ask = ui_->Last("Ask");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->title, Text("MSG_DLG_TIT_CONFIRM"));
  EXPECT_TRUE(ask->text.StartsWith(Text("MSG_DLG_CON_CONNECTED")));
  EXPECT_EQ(frame_->GetTitle(), "site - Site A - TCP/IP : " + Text("MSG_DLG_CON_CONNECTED") + "Pelmora");
  for (int id : {idToolDisconnect, idToolRebre, idToolEnviar, idToolAplicar, idToolVerificar, idToolFlash,
                 idToolEepReset})
    EXPECT_TRUE(frame_->GetToolBar()->GetToolEnabled(id)) << id;
  EXPECT_FALSE(frame_->GetToolBar()->GetToolEnabled(idToolConnectar));

  guitest::Pump(200);
  SaveMainWindowPicture(frame_, "devcmds_connected");

  // Connect while online does nothing.
  const size_t before = ui_->calls.size();
  Command(idMenuConnect);
  EXPECT_EQ(ui_->calls.size(), before);
  EXPECT_TRUE(frame_->IsOnline());

  // A second connect stops what the first may still play before it plays its own sound.
  Command(idToolDisconnect);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  EXPECT_EQ(ui_->Count("PlaySound"), 2);
  EXPECT_EQ(ui_->Count("StopSound"), 2);
  EXPECT_EQ(SoundsPlayedOverAnother(*ui_), 0);
}

TEST_F(DevCmdsTest, ConnectFailurePlaysTheChordAndShowsTheControllersErrorOffline) {
  ASSERT_NE(Start(), nullptr);
  std::string none;
  ASSERT_TRUE(session_->SetConnectionParams(2, 0, none, false, false, "127.0.0.1", ClosedPort(), none, 0));
  Command(idToolConnectar);

  EXPECT_FALSE(frame_->IsOnline());
  EXPECT_FALSE(session_->IsOnline());
  const ScriptedUi::Call* sound = LastSound(*ui_);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->text, "chord.wav");
  EXPECT_EQ(SoundsPlayedOverAnother(*ui_), 0);
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
  EXPECT_FALSE(session_->GetLastError().empty());
  EXPECT_EQ(box->text, wxString::From8BitData(session_->GetLastError().c_str()));
  EXPECT_EQ(ui_->Count("Ask"), 0) << "no identity question after a failure";
  EXPECT_TRUE(frame_->GetToolBar()->GetToolEnabled(idToolConnectar));
}

// Every failed connect names its cause in the error box: the reason follows the colon.
TEST_F(DevCmdsTest, EachFailedConnectNamesItsCause) {
  ASSERT_NE(Start(), nullptr);
  const int closed = ClosedPort();
  struct Case {
    const char* name;
    int type;
    std::string host;
    int port;
    wxString cause;
  };
  const Case cases[] = {
      {"RefusedTcpPort", CON_TCPIP, "127.0.0.1", closed,
       Text("MSG_ERROR_TCP_REFUSED") + wxString::Format("127.0.0.1:%d", closed)},
      {"UnknownHost", CON_TCPIP, "no-such-host.invalid", 4000, Text("MSG_ERROR_TCP_UNKNOWNHOST") + "no-such-host.invalid"},
      {"MissingSerialPort", CON_USB, "", 0, Text("MSG_ERROR_SERIAL_NOTFOUND") + "COM77 (/nonexistent/ttyACM9)"},
  };
  SetComPortOverride(77, "/nonexistent/ttyACM9");
  ui_->onIdle = []() { ::usleep(200); };  // a host-name look-up runs in real time
  std::string none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(session_->SetConnectionParams(c.type, 0, none, false, false, c.host, c.port, none, 0));
    if (c.type == CON_USB) session_->config.SetParamConexio("portcom", "77");
    ui_->calls.clear();
    Command(idToolConnectar);
    EXPECT_FALSE(frame_->IsOnline());
    const ScriptedUi::Call* box = ui_->Last("Inform");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
    EXPECT_EQ(box->text, Text("MSG_ERROR_CON_START") + c.cause);
  }
  ClearComPortOverrides();
}

// Where the last tool of the toolbar (Quit) is on the screen. The toolkit cannot say where a tool
// is, so it is found in the toolbar's picture: the rightmost column that differs from the empty
// end of the toolbar is the right edge of the last tool's icon (32 pixels wide).
bool LastToolOnScreen(wxToolBar* bar, wxPoint* at) {
  const wxImage shot = guitest::Capture(bar);
  if (!shot.IsOk()) return false;
  const int y = shot.GetHeight() / 2;
  const int w = shot.GetWidth();
  auto differs = [&](int x) {
    for (int row = 0; row < shot.GetHeight(); ++row) {
      if (shot.GetRed(x, row) != shot.GetRed(w - 2, row) || shot.GetGreen(x, row) != shot.GetGreen(w - 2, row) ||
          shot.GetBlue(x, row) != shot.GetBlue(w - 2, row))
        return true;
    }
    return false;
  };
  int right = w - 3;
  while (right > 0 && !differs(right)) --right;
  if (right < 32) return false;
  *at = bar->ClientToScreen(wxPoint(right - 14, y));
  return true;
}

// While "Connecting" waits for a slow device under its progress dialog, a click on the Quit tool
// and the close box are what a user tries: the window stays, and the status line says why (the
// dialog disables the window, and the toolkit used to drop both without a word). The menus, the
// other tools and the tree wait meanwhile; once the connect has ended everything is as the
// enabling rules say and the reason is gone.
TEST_F(DevCmdsTest, TheQuitToolAndTheCloseBoxDuringASlowConnectSayWhyInTheStatusLine) {
  ASSERT_NE(Start(), nullptr);
  guitest::Pump(100);
  ASSERT_EQ(frame_->GetToolBar()->GetToolPos(idToolQuit),
            static_cast<int>(frame_->GetToolBar()->GetToolsCount()) - 1);
  wxPoint quitAt;
  ASSERT_TRUE(LastToolOnScreen(frame_->GetToolBar(), &quitAt));
  wxStatusBar* status = frame_->GetStatusBar();
  ASSERT_NE(status, nullptr);
  const wxString busy = Text("MSG_ERROR_AUT_PROCES");
  wxWeakRef<MyFrame> alive(frame_);

  struct Seen {
    bool held = false, frameEnabled = false, quitEnabled = false;
    bool treeEnabled = true, configEnabled = true, menusEnabled = true;
    wxString afterQuit, afterClose;
    bool closeSent = false;
  } seen;
  int step = 0, waited = 0;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!alive || !session_->IsExchangeRunning() || !ProgramUi().ProgressActive()) return;
    switch (step) {
      case 0: {
        seen.held = frame_->HeldByProgress();
        seen.frameEnabled = frame_->IsEnabled();
        seen.quitEnabled = frame_->GetToolBar()->GetToolEnabled(idToolQuit);
        seen.treeEnabled = frame_->GetTree()->IsEnabled();
        seen.configEnabled = frame_->GetToolBar()->GetToolEnabled(idToolConfig);
        seen.menusEnabled = frame_->GetMenuBar()->IsEnabledTop(0);
        // The user clicks the Quit tool.
        wxUIActionSimulator sim;
        sim.MouseMove(quitAt);
        sim.MouseClick();
        ++step;
        break;
      }
      case 1:
        if (status->GetStatusText() != busy && ++waited < 20) break;
        seen.afterQuit = status->GetStatusText();
        // Then the close box.
        frame_->SetStatusText(wxString());
        seen.closeSent = RequestCloseLikeTheCloseBox(frame_);
        waited = 0;
        ++step;
        break;
      case 2:
        if (status->GetStatusText() != busy && ++waited < 20) break;
        seen.afterClose = status->GetStatusText();
        ++step;
        break;
      default:
        break;
    }
  });
  // The program's own seam: the real progress dialog over the window, and real message boxes.
  SetUiServices(&ProgramUi());
  device_.SetDelay(1200);  // each answer comes late, well inside the link's wait for it
  timer.Start(100);
  wxTEST_DIALOG(Command(idToolConnectar), wxExpectModal<wxMessageDialog>(wxID_YES).Describe("the device's identity"));
  timer.Stop();
  device_.SetDelay(0);
  SetUiServices(ui_.get());

  ASSERT_TRUE(alive) << "the window stays";
  EXPECT_TRUE(frame_->IsOnline()) << "and the connect went through";
  EXPECT_GE(step, 3) << "the connect ended before the user was done";
  EXPECT_TRUE(seen.held);
  EXPECT_TRUE(seen.frameEnabled) << "the close box reaches the window";
  EXPECT_TRUE(seen.quitEnabled);
  EXPECT_FALSE(seen.treeEnabled);
  EXPECT_FALSE(seen.configEnabled);
  EXPECT_FALSE(seen.menusEnabled);
  EXPECT_EQ(seen.afterQuit, busy) << "the Quit tool says why it does nothing";
  EXPECT_TRUE(seen.closeSent);
  EXPECT_EQ(seen.afterClose, busy) << "the close box says why it does nothing";

  // Afterwards: the reason is gone, and the window is as the rules say for online.
  EXPECT_EQ(status->GetStatusText(), "");
  EXPECT_FALSE(frame_->HeldByProgress());
  EXPECT_TRUE(frame_->GetTree()->IsEnabled());
  EXPECT_TRUE(frame_->GetMenuBar()->IsEnabledTop(0));
  for (int id : {idToolDisconnect, idToolRebre, idToolEnviar, idToolLog, idToolQuit})
    EXPECT_TRUE(frame_->GetToolBar()->GetToolEnabled(id)) << id;
  for (int id : {idToolConnectar, idToolConfig}) EXPECT_FALSE(frame_->GetToolBar()->GetToolEnabled(id)) << id;
}

TEST_F(DevCmdsTest, DisconnectToolSaysDisconnectedAndBothSidesGoOffline) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  Command(idToolDisconnect);
  EXPECT_FALSE(frame_->IsOnline());
  EXPECT_FALSE(session_->IsOnline());
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, Text("MSG_DLG_CON_DISCONNECTED"));
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_INFO"));
  EXPECT_EQ(frame_->GetTitle(), "site - Site A - " + Text("MSG_DLG_CON_DISCONNECTED") + "Pelmora");
}

TEST_F(DevCmdsTest, FalseHelloTickStopsTheTimerAndTheWindowAndControllerAgreeOffline) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  ASSERT_TRUE(frame_->GetHelloTimer()->IsRunning());
  // The device reported a stalled line: the next tick fails.
  session_->engine->lineFlag = true;
  wxTimerEvent tick(*frame_->GetHelloTimer());
  frame_->ProcessWindowEvent(tick);

  EXPECT_FALSE(frame_->GetHelloTimer()->IsRunning());
  EXPECT_FALSE(frame_->IsOnline());
  EXPECT_FALSE(session_->IsOnline());
  EXPECT_FALSE(session_->engine->IsOnline());
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title, Text("MSG_DLG_TIT_ERROR"));
  EXPECT_FALSE(box->text.empty());
  EXPECT_TRUE(frame_->GetToolBar()->GetToolEnabled(idToolConnectar));
  EXPECT_FALSE(frame_->GetToolBar()->GetToolEnabled(idToolRebre));

  // The link was closed: a new session starts and its ticks pass.
  ASSERT_TRUE(ConnectNow()) << session_->GetLastError();
  frame_->ProcessWindowEvent(tick);
  EXPECT_TRUE(frame_->IsOnline());
  EXPECT_TRUE(session_->IsOnline());
}

TEST_F(DevCmdsTest, TcpSettingsStoreHostAndPortAndRefuseAPortOutsideTheRange) {
  ASSERT_NE(Start(), nullptr);
  CData* data = session_->profile.GetDataObj();
  const int portBefore = data->getport();

  // Out of range: nothing stored in the installation, an error box.
  ui_->QueueText("192.0.2.7");
  ui_->QueueText("65536");
  wxTEST_DIALOG(Command(idToolConfig), ExpectConfig(2));
  EXPECT_EQ(data->getport(), portBefore);
  EXPECT_EQ(data->gethost(), "127.0.0.1");
  const ScriptedUi::Call* box = ui_->Last("Inform");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, Text("MSG_ERROR_IPPORT"));
  ASSERT_GE(ui_->proposals.size(), 2u);
  EXPECT_EQ(ui_->proposals[0], "127.0.0.1") << "the installation's host is proposed";
  EXPECT_EQ(ui_->proposals[1], "") << "no port is proposed";

  ui_->QueueText("192.0.2.7");
  ui_->QueueText("4001");
  wxTEST_DIALOG(Command(idMenuConConfig), ExpectConfig(2));
  EXPECT_EQ(data->gethost(), "192.0.2.7");
  EXPECT_EQ(data->getport(), 4001);
  EXPECT_EQ(session_->config.GetConnectionType(), 2);

  // Cancel in the dialog: nothing asked, nothing changed.
  const size_t before = ui_->calls.size();
  wxTEST_DIALOG(Command(idToolConfig), ExpectConfig(-1));
  EXPECT_EQ(ui_->calls.size(), before);
  EXPECT_EQ(data->getport(), 4001);
}

TEST(TcpPortText, OnlyWholeNumbersFromOneTo65535) {
  struct Case {
    const char* text;
    int port;
  } cases[] = {{"1", 1},      {"65535", 65535}, {" 8080 ", 8080}, {"0", -1},   {"65536", -1},
               {"-1", -1},    {"80x", -1},      {"", -1},         {"0x50", -1}, {"99999999999", -1},
               {"+80", -1},   {"00080", 80}};
  for (const Case& c : cases) EXPECT_EQ(MyFrame::ParseTcpPort(c.text), c.port) << c.text;
}

}  // namespace
