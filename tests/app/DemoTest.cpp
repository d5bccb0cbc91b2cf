// What ./run.sh does: the demo device program writes the demo installation and serves the device;
// the program started on that file with the device's host and port comes up online.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdio>
#include <string>

#include "app/MainFrame.h"
#include "app/MainIds.h"
#include "app/Startup.h"
#include "core/UiServices.h"
#include "session/Pelmora.h"
#include "platform/ExeDir.h"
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

TEST(Demo, ProgramOnTheDemoInstallationComesUpConnected) {
  TempDir dir;
  std::string cfg = TempDir::Read(std::string(PELMORA_SOURCE_DIR) + "/data/config.xml");
  size_t at = cfg.find("<login>true</login>");
  ASSERT_NE(at, std::string::npos);
  cfg.replace(at, 19, "<login>false</login>");
  ASSERT_TRUE(TempDir::Write(dir.file("config.xml"), cfg));

  const std::string installation = dir.file("demo.qvi");
  DemoDevice device(installation);
  const int port = device.Port();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(TempDir::Exists(installation));

  wxArrayString args;
  args.Add("pelmora");
  args.Add(wxString::FromUTF8(installation));
  args.Add("127.0.0.1");
  args.Add(wxString::Format("%d", port));
  MyFrame* frame = StartUp(args, StartUpOptions{wxString::FromUTF8(dir.path())});
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsInstOberta());
  EXPECT_TRUE(frame->IsOnline()) << frame->Getpelmora()->GetLastError();
  EXPECT_TRUE(frame->GetTitle().StartsWith("demo - Demo - TCP/IP : ")) << frame->GetTitle();

  wxWeakRef<MyFrame> alive(frame);
  frame->Close(false);
  guitest::Pump(20);
  EXPECT_FALSE(alive);
  SetUiServices(nullptr);
}

}  // namespace
