// What ./run.sh does: the demo device program writes the demo installation and serves the device;
// the program started on that file with the device's host and port comes up online.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/MainIds.h"
#include "app/Startup.h"
#include "app/TreeView.h"
#include "core/Language.h"
#include "core/UiServices.h"
#include "session/Pelmora.h"
#include "platform/ExeDir.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"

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

// As ./run.sh does it: the file named relative to the folder the program is started from.
TEST(Demo, ProgramOnTheDemoInstallationComesUpConnectedAndTheDeviceHoldsItsValues) {
  TempDir dir;
  std::string cfg = TempDir::Read(std::string(PELMORA_SOURCE_DIR) + "/data/config.xml");
  size_t at = cfg.find("<login>true</login>");
  ASSERT_NE(at, std::string::npos);
  cfg.replace(at, 19, "<login>false</login>");
  ASSERT_TRUE(TempDir::Write(dir.file("config.xml"), cfg));
  ASSERT_EQ(mkdir(dir.file("demo").c_str(), 0700), 0);

  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  DemoDevice device("demo/demo.qvi");
  const int port = device.Port();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(TempDir::Exists(dir.file("demo/demo.qvi")));

  wxArrayString args;
  args.Add("pelmora");
  args.Add("demo/demo.qvi");
  args.Add("127.0.0.1");
  args.Add(wxString::Format("%d", port));
  MyFrame* frame = StartUp(args, StartUpOptions{wxString::FromUTF8(dir.path())});
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsInstOberta());
  Cpelmora* session = frame->Getpelmora();
  ASSERT_TRUE(frame->IsOnline()) << session->GetLastError();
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

  wxWeakRef<MyFrame> alive(frame);
  frame->Close(false);
  guitest::Pump(20);
  EXPECT_FALSE(alive);
  SetUiServices(nullptr);
}

}  // namespace
