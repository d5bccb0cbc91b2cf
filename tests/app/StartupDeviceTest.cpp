// The start-up's connection to the simulated device named on the command line, and the close of a
// window that is online.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "AppTestHelpers.h"
#include "DemoDevice.h"
#include "UiExpect.h"
#include "app/MainFrame.h"
#include "app/MainIds.h"
#include "app/Startup.h"
#include "core/Language.h"
#include "core/UiServices.h"
#include "session/Pelmora.h"
#include "model/Data.h"
#include "model/DevProfile.h"
#include "model/Model.h"
#include "model/ProfileKey.h"
#include "platform/ExeDir.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"
#include "tools/simdevice/SimCommands.h"
#include "tools/simdevice/SimDevice.h"

namespace {

wxArrayString Args(std::initializer_list<std::string> list) {
  wxArrayString a;
  for (const std::string& s : list) a.Add(wxString::FromUTF8(s));
  return a;
}

wxString Text(MyFrame* frame, const char* key) { return frame->GetLanguage()->GetAppMiss(key); }

class StartupDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = ServeDemoDevice(device_, commands_);
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    MyFrame::SetLoginFunction(nullptr);
    for (wxWindow* w : wxTopLevelWindows)
      if (dynamic_cast<MyFrame*>(w)) w->Destroy();
    guitest::Pump(20);
    SetUiServices(nullptr);
    device_.Stop();
  }

  // A first run of the program saves the demo installation into the test's folder.
  std::string SaveDemo() {
    EXPECT_TRUE(TempDir::Write(dir_.file("config.xml"), ShippedConfig("false")));
    MyFrame* frame = StartUp(Args({"pelmora"}), StartUpOptions{wxString::FromUTF8(dir_.path())});
    if (!frame) return std::string();
    CData data;
    data.setname("Site A");
    std::string path = dir_.file("site.qvi");
    bool ok = frame->Getpelmora()->NewInstal("Alder4", "230", &data) && frame->Getpelmora()->SaveProfile(path);
    EXPECT_TRUE(ok) << frame->Getpelmora()->GetLastError();
    frame->Close(false);
    guitest::Pump(20);
    return ok ? path : std::string();
  }

  TempDir dir_;
  sim::SimDevice device_;
  sim::SimCommands commands_{device_};
  int port_ = 0;
};

TEST_F(StartupDeviceTest, FileHostAndPortConnectAndTheWindowGoesOnline) {
  std::string path = SaveDemo();
  ASSERT_FALSE(path.empty());
  MyFrame* frame =
      StartUp(Args({"pelmora", path, "127.0.0.1", std::to_string(port_)}), StartUpOptions{wxString::FromUTF8(dir_.path())});
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->IsOnline()) << frame->Getpelmora()->GetLastError();
  EXPECT_TRUE(frame->Getpelmora()->IsOnline());
  for (int id : {idToolDisconnect, idToolRebre, idToolEnviar}) EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(id));
  EXPECT_FALSE(frame->GetToolBar()->GetToolEnabled(idToolConnectar));
  EXPECT_EQ(frame->GetTitle(), "site - Site A - TCP/IP : " + Text(frame, "MSG_DLG_CON_CONNECTED") + "Pelmora");
  guitest::Pump(200);
  SaveMainWindowPicture(frame, "app_main_window_online");

  // Without a login the close asks nothing, and the link is closed before the window goes.
  wxWeakRef<MyFrame> alive(frame);
  Cpelmora* session = frame->Getpelmora();
  frame->Close(false);
  EXPECT_FALSE(session->IsOnline()) << "disconnected before the window is destroyed";
  guitest::Pump(20);
  EXPECT_FALSE(alive);
}

TEST_F(StartupDeviceTest, HostWithoutPortIsIgnored) {
  std::string path = SaveDemo();
  ASSERT_FALSE(path.empty());
  MyFrame* frame = StartUp(Args({"pelmora", path, "127.0.0.1"}), StartUpOptions{wxString::FromUTF8(dir_.path())});
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsInstOberta());
  EXPECT_FALSE(frame->IsOnline());
  EXPECT_TRUE(device_.Received().empty()) << "no connection was tried";
}

// A connection asked for on the command line that cannot be made says why; the window opens the
// file and stays offline.
TEST_F(StartupDeviceTest, AConnectionThatFailsAtStartSaysWhy) {
  std::string path = SaveDemo();
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* name;
    std::string host, port;
    std::string key;     // the cause's text, after the link text when the link was tried
    std::string detail;  // what follows it
    bool tried;
  };
  const Case cases[] = {
      {"UnknownHost", "no-such-host.invalid", "4000", "MSG_ERROR_TCP_UNKNOWNHOST", "no-such-host.invalid", true},
      {"PortIsNoNumber", "127.0.0.1", "abc", "MSG_ERROR_IPPORT", ": abc", false},
      {"PortOutOfRange", "127.0.0.1", "70000", "MSG_ERROR_IPPORT", ": 70000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MyFrame* frame = nullptr;
    wxString message;
    wxTEST_DIALOG(frame = StartUp(Args({"pelmora", path, c.host, c.port}), StartUpOptions{wxString::FromUTF8(dir_.path())}),
                  CaptureMessage(&message));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsInstOberta());
    EXPECT_FALSE(frame->IsOnline());
    const wxString cause = Text(frame, c.key.c_str()) + wxString::FromUTF8(c.detail);
    EXPECT_EQ(message, c.tried ? Text(frame, "MSG_ERROR_CON_START") + cause : cause);
    frame->Destroy();
    guitest::Pump(20);
  }
  EXPECT_TRUE(device_.Received().empty());
}

// Closing a window that is online: the close question, then the link goes (the disconnect asks
// about applying at level 4) and the window is offline, then the save question. Nothing but the
// disconnect's apply event and goodbye reaches the device during the close: a Yes at the save
// question writes the file and does not set the device's clock. Cancel there keeps the window,
// offline, with its changes.
TEST_F(StartupDeviceTest, CloseOnlineAsksDisconnectsThenAsksToSaveAndSendsNothingElse) {
  const std::string path = SaveDemo();
  ASSERT_FALSE(path.empty());
  const sim::Bytes bye = {0x00, 0x08};
  const sim::Bytes applyEvent = {0x01, 0x06, 0x83, 0xFF, 0x00, 0x00};
  struct Case {
    const char* name;
    int applyAnswer, saveAnswer;
    bool windowGoes;
  };
  const Case cases[] = {
      {"ApplyAndCancelTheSave", wxID_YES, wxID_CANCEL, false},
      {"NoApplyAndSave", wxID_NO, wxID_YES, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), ShippedConfig("true")));
    MyFrame::SetLoginFunction([](MyFrame*) { return LoginOutcome{4, false}; });
    MyFrame* frame = StartUp(Args({"pelmora", path, "127.0.0.1", std::to_string(port_)}),
                             StartUpOptions{wxString::FromUTF8(dir_.path())});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsOnline()) << frame->Getpelmora()->GetLastError();
    Cpelmora* session = frame->Getpelmora();
    EXPECT_EQ(session->privLevel, 4);
    // An edit that is not saved yet.
    CProfileKey* key = session->profile.GetControlPanel()->GetpKey(0);
    ASSERT_NE(key, nullptr);
    std::string value = key->GetStringVal() == "1" ? "2" : "1";
    key->SetStringVal(value);
    ASSERT_TRUE(session->isToSaveProfile());
    wxWeakRef<MyFrame> alive(frame);

    // No to the close question: nothing happens.
    size_t from = device_.Received().size();
    wxTEST_DIALOG(frame->Close(false),
                  ExpectMessage(Text(frame, "MSG_DLG_ASK_CLOSE"), Text(frame, "MSG_DLG_TIT_CLOSE"), wxID_NO));
    guitest::Pump(20);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(frame->IsOnline());
    EXPECT_EQ(device_.Received().size(), from);

    const std::string cfgBefore = TempDir::Read(dir_.file("config.xml"));
    const std::string fileBefore = TempDir::Read(path);
    from = device_.Received().size();
    if (c.saveAnswer == wxID_YES) {
      wxTEST_DIALOG(frame->Close(false),
                    ExpectMessage(Text(frame, "MSG_DLG_ASK_CLOSE"), Text(frame, "MSG_DLG_TIT_CLOSE"), wxID_YES),
                    ExpectMessage("APPLY on exit?", "APPLY on exit?", c.applyAnswer),
                    ExpectMessage(Text(frame, "MSG_DLG_ASK_SAVENOW"), Text(frame, "MSG_DLG_TIT_SAVE"), wxID_YES),
                    ExpectMessage(Text(frame, "MSG_DLG_INST_SAVED"), Text(frame, "MSG_DLG_TIT_INFO"), wxID_OK));
    } else {
      wxTEST_DIALOG(frame->Close(false),
                    ExpectMessage(Text(frame, "MSG_DLG_ASK_CLOSE"), Text(frame, "MSG_DLG_TIT_CLOSE"), wxID_YES),
                    ExpectMessage("APPLY on exit?", "APPLY on exit?", c.applyAnswer),
                    ExpectMessage(Text(frame, "MSG_DLG_ASK_SAVENOW"), Text(frame, "MSG_DLG_TIT_SAVE"), c.saveAnswer));
    }
    guitest::Pump(20);

    // What reached the device during the close: the disconnect's frames, nothing else.
    const std::vector<sim::Frame> received = device_.Received();
    int byes = 0;
    for (size_t i = from; i < received.size(); ++i) {
      const sim::Bytes& p = received[i].payload;
      EXPECT_TRUE(p == bye || p == applyEvent) << "a frame of type " << int(received[i].head.Type())
                                               << " went out during the close: " << sim::ToHex(p.data(), p.size());
      byes += p == bye;
    }
    // (No to the disconnect's question sends nothing at all, not even the goodbye.)
    EXPECT_EQ(byes, c.applyAnswer == wxID_YES ? 1 : 0);

    if (c.windowGoes) {
      EXPECT_FALSE(alive);
      EXPECT_NE(TempDir::Read(path), fileBefore) << "the edit was saved";
      EXPECT_NE(TempDir::Read(dir_.file("config.xml")), cfgBefore) << "the settings were written";
      continue;
    }
    ASSERT_TRUE(alive) << "Cancel keeps the window";
    EXPECT_FALSE(frame->IsOnline()) << "offline: the link went before the question";
    EXPECT_FALSE(session->IsOnline());
    EXPECT_TRUE(session->isToSaveProfile()) << "the edit is kept";
    EXPECT_EQ(TempDir::Read(path), fileBefore);
    EXPECT_EQ(TempDir::Read(dir_.file("config.xml")), cfgBefore);

    // Closed again, offline now: no disconnect and its question; No at the save question lets it go.
    from = device_.Received().size();
    wxTEST_DIALOG(frame->Close(false),
                  ExpectMessage(Text(frame, "MSG_DLG_ASK_CLOSE"), Text(frame, "MSG_DLG_TIT_CLOSE"), wxID_YES),
                  ExpectMessage(Text(frame, "MSG_DLG_ASK_SAVENOW"), Text(frame, "MSG_DLG_TIT_SAVE"), wxID_NO));
    guitest::Pump(20);
    EXPECT_FALSE(alive);
    EXPECT_EQ(device_.Received().size(), from);
  }
}

TEST_F(StartupDeviceTest, WindowDestroyedWhileOnlineAsksNothingAndSaysGoodbye) {
  std::string path = SaveDemo();
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(TempDir::Write(dir_.file("config.xml"), ShippedConfig("true")));
  MyFrame::SetLoginFunction([](MyFrame*) { return LoginOutcome{5, false}; });
  MyFrame* frame =
      StartUp(Args({"pelmora", path, "127.0.0.1", std::to_string(port_)}), StartUpOptions{wxString::FromUTF8(dir_.path())});
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->IsOnline()) << frame->Getpelmora()->GetLastError();
  size_t before = device_.Received().size();
  wxWeakRef<MyFrame> alive(frame);
  {
    // No question may come up while the window is being destroyed: the scripted seam has no
    // answers queued, so a question fails the test.
    ScriptedUi noQuestions;
    frame->Destroy();
    guitest::Pump(50);
    EXPECT_FALSE(alive);
    for (const ScriptedUi::Call& c : noQuestions.calls) EXPECT_NE(c.what, "Ask") << c.text;
  }
  EXPECT_TRUE(guitest::PumpUntil([&] { return device_.Received().size() > before; }, 2000))
      << "the device got the goodbye";
}

}  // namespace
