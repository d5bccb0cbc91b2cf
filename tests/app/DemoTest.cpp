// What ./run.sh does: the demo device program writes the demo installation and serves the device;
// the program started on that file with the device's host and port comes up online, and what the
// demo shows comes from the device. A production run on the demo board passes every check and
// gives the board the production server's serial number, under which it answers from then on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/WorkPanel.h"
#include "gateways/BeaconPanel.h"
#include "app/MainIds.h"
#include "app/Startup.h"
#include "app/TreeView.h"
#include "core/Cipher.h"
#include "core/Language.h"
#include "core/UiServices.h"
#include "model/Model.h"
#include "model/ProfileKey.h"
#include "panels/PanelVerify.h"
#include "session/CustomPackets.h"
#include "session/Pelmora.h"
#include "platform/gui/SpeedButton.h"
#include "platform/ExeDir.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"
#include "tools/tls-test-server/ProductionScript.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

// The demo device program, stopped with SIGTERM at the end.
class DemoDevice {
 public:
  explicit DemoDevice(const std::string& installation) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      const std::string exe = platform::ExecutableDir() + "/demo-device";
      execl(exe.c_str(), exe.c_str(), installation.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
  }
  ~DemoDevice() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_) fclose(out_);
  }
  // The TCP port it prints (0 when it ended without one).
  int Port() {
    char line[512];
    while (out_ && fgets(line, sizeof line, out_)) {
      int port = 0;
      if (std::sscanf(line, "tcp 127.0.0.1 %d", &port) == 1) return port;
    }
    return 0;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

// Every tree item of a kind, depth first.
void ItemsOfKind(wxTreeCtrl* tree, Cpelmora* session, const wxTreeItemId& from, int kind,
                 std::vector<wxTreeItemId>* out) {
  if (!from.IsOk()) return;
  if (session->treeReg.GetTypeCon(CTreeView::Wrap(from)) == kind) out->push_back(from);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(from, cookie); c.IsOk(); c = tree->GetNextChild(from, cookie))
    ItemsOfKind(tree, session, c, kind, out);
}

// Fails the test on any modal dialog and ends it at once: the demo starts without a word when all
// is well, and a start that went wrong says why instead of waiting for a click.
class NoDialogs : public wxModalDialogHook {
 public:
  NoDialogs() { Register(); }
  ~NoDialogs() override { Unregister(); }

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    ADD_FAILURE() << "a dialog: " << dialog->GetTitle() << ": " << (box ? box->GetMessage() : wxString());
    return wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
};

// The program started as ./run.sh starts it: the demo device program first, then the program on
// the installation file named relative to the folder it is started from, with the device's host
// and port.
class Demo : public ::testing::Test {
 protected:
  void TearDown() override {
    if (frame_) {
      wxWeakRef<MyFrame> alive(frame_);
      frame_->Close(false);
      guitest::Pump(20);
      EXPECT_FALSE(alive);
    }
    SetUiServices(nullptr);
  }

  // The main window online with the demo device; null (the test failed) otherwise.
  MyFrame* Start() {
    std::string cfg = TempDir::Read(std::string(PELMORA_SOURCE_DIR) + "/data/config.xml");
    size_t at = cfg.find("<login>true</login>");
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return nullptr;
    cfg.replace(at, 19, "<login>false</login>");
    EXPECT_TRUE(TempDir::Write(dir_.file("config.xml"), cfg));
    if (!TempDir::Exists(dir_.file("demo"))) {
      EXPECT_EQ(mkdir(dir_.file("demo").c_str(), 0700), 0);
    }

    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
    device_ = std::make_unique<DemoDevice>("demo/demo.qvi");
    const int port = device_->Port();
    EXPECT_GT(port, 0);
    EXPECT_TRUE(TempDir::Exists(dir_.file("demo/demo.qvi")));
    if (port <= 0) return nullptr;

    wxArrayString args;
    args.Add("pelmora");
    args.Add("demo/demo.qvi");
    args.Add("127.0.0.1");
    args.Add(wxString::Format("%d", port));
    {
      NoDialogs quiet;
      frame_ = StartUp(args, StartUpOptions{wxString::FromUTF8(dir_.path())});
    }
    EXPECT_NE(frame_, nullptr);
    if (!frame_) return nullptr;
    EXPECT_TRUE(frame_->IsInstOberta());
    EXPECT_TRUE(frame_->IsOnline()) << frame_->Getpelmora()->GetLastError();
    return frame_->IsOnline() ? frame_ : nullptr;
  }

  TempDir dir_;
  std::unique_ptr<DemoDevice> device_;
  MyFrame* frame_ = nullptr;
};

TEST_F(Demo, ProgramOnTheDemoInstallationComesUpConnectedAndTheDeviceHoldsItsValues) {
  MyFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  Cpelmora* session = frame->Getpelmora();
  EXPECT_TRUE(frame->GetTitle().StartsWith("demo - Demo - TCP/IP : ")) << frame->GetTitle();
  EXPECT_EQ(session->GetDevSN(), "F4A31200") << "the installation names the demo device";

  {
    // Receiving everything from the demo device finds the installation's own values, and every
    // group verifies.
    ScriptedUi ui;
    wxTreeCtrl* tree = frame->GetTree();
    std::vector<wxTreeItemId> models, groups;
    ItemsOfKind(tree, session, tree->GetRootItem(), NK_MODEL, &models);
    ItemsOfKind(tree, session, tree->GetRootItem(), NK_GROUP, &groups);
    ASSERT_EQ(models.size(), 1u);
    // The file keeps the model's description as a language key; the tree shows its text.
    EXPECT_EQ(tree->GetItemText(models[0]), frame->GetLanguage()->GetModelMiss("MDL_ALDER4"));
    EXPECT_NE(tree->GetItemText(models[0]), "MDL_ALDER4");
    ASSERT_FALSE(groups.empty());
    ASSERT_FALSE(session->isToSaveProfile());
    EXPECT_TRUE(session->ReceiveValues(CTreeView::Wrap(models[0]))) << session->GetLastError();
    EXPECT_FALSE(session->isToSaveProfile()) << "a value read differs from the installation's";
    int verified = 0;
    for (const wxTreeItemId& g : groups) {
      if (session->NumComPackets(CTreeView::Wrap(g), true, 8) < 1) continue;  // nothing this level reads
      EXPECT_TRUE(session->VerifyValues(CTreeView::Wrap(g))) << tree->GetItemText(g) << ": " << session->GetLastError();
      ++verified;
    }
    EXPECT_GT(verified, 0);
    EXPECT_EQ(ui.Count("Ask"), 0);
  }
}

TEST_F(Demo, AProductionRunPassesEveryCheckAndTheBoardAnswersUnderItsNewSerialNumber) {
  MyFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  Cpelmora* session = frame->Getpelmora();
  // The production server, trusted through a certificate store of the test's own.
  const tlstest::Pki pki = tlstest::MakePki({"localhost"}, {"127.0.0.1"});
  ASSERT_TRUE(CipherTextToFile(pki.caCertPem, dir_.file("qrb.zpy")));
  session->certFolder = dir_.path();
  tlstest::Server server(pki);
  server.SetDefault(tlstest::ProductionScript().AsReply());
  std::string error;
  ASSERT_TRUE(server.Start(0, &error)) << error;
  session->config.SetParamTcpIp("ipclouddest", "127.0.0.1");
  session->config.SetParamTcpIp("ipcloudport", wxString::Format("%d", server.Port() + 1));

  ScriptedUi ui;
  session->privLevel = 10;
  session->FillTreeView();
  wxTreeCtrl* tree = frame->GetTree();
  std::vector<wxTreeItemId> nodes;
  ItemsOfKind(tree, session, tree->GetRootItem(), NK_VERIFY, &nodes);
  ASSERT_EQ(nodes.size(), 1u);
  ui.QueueText("LOT-1");  // lot code, measured voltage, board version
  ui.QueueText("13.79");
  ui.QueueText("3");
  tree->SelectItem(nodes[0]);
  guitest::Pump(50);
  auto* panel = dynamic_cast<CPanelVerify*>(frame->GetWorkPanel()->GetPanel(CWorkPanel::K_VERIFY));
  ASSERT_NE(panel, nullptr);

  ui.QueueText("8934071234567890123");           // Scan Iccid
  ui.QueueAnswer(UiServices::ANSWER_NO);  // no labels
  wxCommandEvent click(wxEVT_BUTTON, panel->GetVerifyButton()->GetId());
  click.SetEventObject(panel->GetVerifyButton());
  panel->GetVerifyButton()->GetEventHandler()->ProcessEvent(click);

  // Every kind of key the line verifies, each passing on the demo board.
  struct Row {
    const char* param;
    const char* result;
    const char* value;  // the start of the value shown
  } rows[] = {
      {"Serial", "INFO", "0012A3F4"},           {"Board version", "OK", "003"},
      {"IMEI", "INFO", "354672100839156"},      {"Firmware text", "OK", "ALDER4 FW 2.30"},
      {"Supply voltage", "OK", "13.80"},        {"Tamper switch", "OK", "001"},
  };
  wxListCtrl* list = panel->GetList();
  ASSERT_EQ(list->GetItemCount(), static_cast<int>(sizeof rows / sizeof rows[0]));
  for (int i = 0; i < list->GetItemCount(); ++i) {
    SCOPED_TRACE(rows[i].param);
    EXPECT_EQ(list->GetItemText(i, CPanelVerify::COL_PARAM), rows[i].param);
    EXPECT_EQ(list->GetItemText(i, CPanelVerify::COL_RESULT), rows[i].result);
    EXPECT_TRUE(list->GetItemText(i, CPanelVerify::COL_VAL).StartsWith(rows[i].value))
        << list->GetItemText(i, CPanelVerify::COL_VAL);
  }
  // The record names the board by its own number; the box, by the server's.
  std::string said;
  for (const ScriptedUi::Call& c : ui.calls) said += c.what + ": " + std::string(c.text.ToUTF8()) + "\n";
  ASSERT_FALSE(server.Received().empty()) << said;
  EXPECT_NE(server.Received().front().find("\"SN\" : \"F4A31200\""), std::string::npos) << server.Received().front();
  const ScriptedUi::Call* verified = ui.Last("Inform");
  ASSERT_NE(verified, nullptr);
  EXPECT_TRUE(verified->text.Contains("CIRCUITO VERIFICADO")) << verified->text;
  EXPECT_TRUE(verified->text.Contains("SN:C5D6E7F8")) << verified->text;
  guitest::Pump(100);
  EXPECT_FALSE(guitest::SaveScreenshot(frame, "demo_production_verify").empty());

  // The board saved its parameters: connecting again reaches it under the server's number.
  auto command = [frame](int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  };
  ui.QueueAnswer(UiServices::ANSWER_NO);  // APPLY on exit?
  command(idToolDisconnect);
  EXPECT_FALSE(frame->IsOnline());
  ui.QueueAnswer(UiServices::ANSWER_YES);  // the connected device's identity
  command(idToolConnectar);
  EXPECT_TRUE(frame->IsOnline()) << session->GetLastError();
  EXPECT_EQ(session->GetDevSN(), "C5D6E7F8");

  // The installation keeps the board's new number; the window closes without asking.
  ui.QueueAnswer(UiServices::ANSWER_NO);
  command(idToolDisconnect);
  EXPECT_TRUE(session->SaveProfile()) << session->GetLastError();
  EXPECT_EQ(ui.Count("Ask"), 4);
}

// The demo device keeps no state of its own: it starts from the installation file. One saved
// after a production run names the board's new serial number, and the board answers under it.
TEST_F(Demo, TheDemoBoardAnswersUnderTheSerialNumberItsInstallationHolds) {
  ASSERT_EQ(mkdir(dir_.file("demo").c_str(), 0700), 0);
  {
    Cpelmora writer(nullptr);
    CData data;
    data.setname("Demo");
    data.setconType(2);
    data.sethost("127.0.0.1");
    ASSERT_TRUE(writer.NewInstal("Alder4", "230", &data)) << writer.GetLastError();
    CProfileKey* sn = writer.profile.GetControlPanel()->GetpKeyById("SN");
    ASSERT_NE(sn, nullptr);
    std::string serial = "F8E7D6C5";  // C5D6E7F8, little-endian as the board keeps it
    sn->SetStringVal(serial);
    std::string path = dir_.file("demo/demo.qvi");
    ASSERT_TRUE(writer.SaveProfile(path)) << writer.GetLastError();
  }
  MyFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Getpelmora()->GetDevSN(), "C5D6E7F8");
}

TEST_F(Demo, TheBleDevicesNodeListsTheTagsTheDemoDeviceHears) {
  MyFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  Cpelmora* session = frame->Getpelmora();
  wxTreeCtrl* tree = frame->GetTree();
  std::vector<wxTreeItemId> sections;
  ItemsOfKind(tree, session, tree->GetRootItem(), NK_SECTION, &sections);
  wxTreeItemId ble;
  for (const wxTreeItemId& s : sections)
    if (tree->GetItemText(s) == "BLE Devices") ble = s;
  ASSERT_TRUE(ble.IsOk());
  tree->SelectItem(ble);
  guitest::Pump(50);
  auto* panel = dynamic_cast<BeaconPanel*>(frame->GetWorkPanel()->GetPanel(CWorkPanel::K_BEACONS));
  ASSERT_NE(panel, nullptr);

  ScriptedUi ui;
  wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, panel->GetDownloadButton()->GetId());
  click.SetEventObject(panel->GetDownloadButton());
  panel->GetDownloadButton()->GetEventHandler()->ProcessEvent(click);
  wxListCtrl* list = panel->GetList();
  EXPECT_GE(list->GetItemCount(), 8) << "a site's worth of tags";
  // Every row a tag: 12 hex digits of MAC, an RSSI below 0.
  for (long r = 0; r < list->GetItemCount(); ++r) {
    EXPECT_EQ(list->GetItemText(r, 1).length(), 12u) << r;
    EXPECT_TRUE(list->GetItemText(r, 4).StartsWith("-")) << r;
  }
  EXPECT_EQ(ui.Count("Inform"), 0);
  guitest::Pump(100);
  EXPECT_FALSE(guitest::SaveScreenshot(frame, "demo_ble_devices").empty());
}

TEST_F(Demo, TheShippedCustomPacketsAreAnsweredByTheDemoDevice) {
  MyFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  Cpelmora* session = frame->Getpelmora();
  session->privLevel = 2;  // custom frames are for levels above the installer's
  const std::vector<custompackets::Entry> shipped =
      custompackets::Load(std::string(PELMORA_SOURCE_DIR) + "/data/" + custompackets::kFileName);
  ASSERT_FALSE(shipped.empty());
  ScriptedUi ui;
  for (const custompackets::Entry& e : shipped) {
    SCOPED_TRACE(e.name.ToStdString());
    EXPECT_EQ(custompackets::Send(*session, e.frame).result, custompackets::SendResult::SENT) << session->GetLastError();
  }
  EXPECT_TRUE(frame->IsOnline());
}

}  // namespace
