// The virtual modem driven by a real terminal program, as a user would: picocom on its own
// terminal, its serial port joined to the bridge's COM port, typing AT commands and text. What the
// terminal showed is written to the build folder (terminal-vmodem.txt).
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <fstream>
#include <string>

#include "BridgeFixture.h"
#include "gateways/VModemPanel.h"

namespace bridgetest {
namespace {

bool Have(const char* program) {
  const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Moves what one pty master has to another (the wire between two serial ports).
void Relay(int from, int to) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(from, buf, sizeof buf);
    if (n <= 0) return;
    ssize_t off = 0;
    while (off < n) {
      const ssize_t w = write(to, buf + off, static_cast<size_t>(n - off));
      if (w > 0) {
        off += w;
      } else {
        pollfd p{to, POLLOUT, 0};
        if (poll(&p, 1, 100) <= 0) return;  // the other end does not read: the bytes are lost
      }
    }
  }
}

class TerminalTest : public BridgeFixture {
 protected:
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGTERM);
      waitpid(child_, nullptr, 0);
    }
    if (term_ >= 0) close(term_);
    BridgeFixture::TearDown();
  }

  // The terminal program on its own terminal, on the slave of `line`.
  bool StartTerminal(const PcPty& line) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    child_ = forkpty(&term_, nullptr, nullptr, &size);
    if (child_ < 0) return false;
    if (child_ == 0) {
      execlp("picocom", "picocom", "--baud", "115200", "--quiet", line.SlavePath().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(term_, F_SETFL, fcntl(term_, F_GETFL) | O_NONBLOCK);
    return true;
  }
  // Pumps the window and the wire until the terminal's screen holds `text`.
  bool ScreenShows(const std::string& text, PcPty& line, int ms = 8000) {
    return guitest::PumpUntil(
        [&] {
          Relay(pty.Fd(), line.Fd());
          Relay(line.Fd(), pty.Fd());
          char buf[4096];
          for (;;) {
            const ssize_t n = read(term_, buf, sizeof buf);
            if (n <= 0) break;
            screen_.append(buf, static_cast<size_t>(n));
          }
          return screen_.find(text, seen_) != std::string::npos;
        },
        ms);
  }
  void Type(const std::string& keys) {
    // A user types: one key at a time.
    for (char c : keys) {
      ASSERT_EQ(write(term_, &c, 1), 1);
      guitest::Pump(5);
    }
  }
  void Mark() { seen_ = screen_.size(); }

  pid_t child_ = -1;
  int term_ = -1;
  std::string screen_;
  size_t seen_ = 0;
};

TEST_F(TerminalTest, PicocomDialsThroughTheVirtualModemAndTalksToTheDevice) {
  if (!Have("picocom")) GTEST_SKIP() << "picocom is not installed (tools/ensure-deps.sh installs it)";
  Open();
  bridge->SetEcho(true);
  auto* panel = new VModemPanel(frame, wxID_ANY);
  panel->SetPelmora(&o.s);
  Place(panel);
  panel->SetParams(o.s.engine.get(), &o.s.config);
  ASSERT_TRUE(panel->Pc().ComOpen());

  PcPty line;  // the terminal program's serial port, wired to the bridge's
  ASSERT_TRUE(line.Ok());
  ASSERT_TRUE(StartTerminal(line));
  guitest::Pump(300);  // picocom opens its port

  Type("AT\r");
  EXPECT_TRUE(ScreenShows("OK", line)) << screen_;
  Mark();
  Type("ATDT5551234\r");
  EXPECT_TRUE(ScreenShows("CONNECT", line)) << screen_;
  EXPECT_TRUE(HasOrder("00 01 34"));
  Mark();
  Type("hello panel\r");
  EXPECT_TRUE(ScreenShows("hello panel", line)) << screen_;
  EXPECT_TRUE(DeviceGets("hello panel\r"));
  Mark();
  Type("+++\r");
  EXPECT_TRUE(ScreenShows("OK", line)) << screen_;
  Mark();
  Type("ATH\r");
  EXPECT_TRUE(ScreenShows("NO CARRIER", line)) << screen_;
  Type(std::string("\x01\x18"));  // C-a C-x: picocom ends
  if (guitest::PumpUntil([&] { return waitpid(child_, nullptr, WNOHANG) == child_; }, 3000)) child_ = -1;

  const wxString path = wxFileName(guitest::ScreenshotPath("x")).GetPath() + "/../terminal-vmodem.txt";
  std::ofstream(path.ToStdString(), std::ios::binary) << screen_;
}

}  // namespace
}  // namespace bridgetest
