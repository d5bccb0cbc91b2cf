// Shared pieces of the bridge panels' tests: a session online with the simulated device (with its
// bridge side), a pseudo-terminal standing for the PC's COM port (the panel opens its slave through
// the serial layer's port override, the test plays the alarm-panel software on the master), TCP
// clients of the panel's server, and a GUI seam whose yields run the event loop as the program's
// do, so that timer ticks and socket events arrive in the middle of an order.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Config.h"
#include "gateways/BridgePanel.h"
#include "platform/SerialPorts.h"
#include "platform/gui/SpeedButton.h"
#include "session/ops/OpsFixture.h"
#include "support/TempDir.h"
#include "support/gui/GuiTest.h"
#include "tools/simdevice/SimBridge.h"

namespace bridgetest {

constexpr int kPcCom = 21;   // the PC's COM port of the tests
constexpr int kPcCom2 = 22;  // a second one

// The master side of a pseudo-terminal pair, in raw mode; the slave is the PC's COM port.
class PcPty {
 public:
  PcPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
      return;
    slave_ = name;
    termios t{};
    tcgetattr(master_, &t);
    cfmakeraw(&t);
    tcsetattr(master_, TCSANOW, &t);
  }
  ~PcPty() {
    if (master_ >= 0) close(master_);
  }
  PcPty(const PcPty&) = delete;
  PcPty& operator=(const PcPty&) = delete;

  bool Ok() const { return master_ >= 0 && !slave_.empty(); }
  const std::string& SlavePath() const { return slave_; }
  int Fd() const { return master_; }
  void Write(const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
      if (n > 0) {
        off += static_cast<size_t>(n);
        continue;
      }
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 50);
      guitest::Pump(1);
    }
  }
  // Everything the panel wrote so far (kept across calls).
  const std::string& Read() {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got_.append(buf, static_cast<size_t>(n));
    }
    return got_;
  }
  void Forget() {
    Read();
    got_.clear();
  }

 private:
  int master_ = -1;
  std::string slave_;
  std::string got_;
};

// A TCP client of the panel's server.
class Client {
 public:
  explicit Client(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Ok() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Write(const std::string& bytes) { ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
  // Everything received so far; `closed` once the panel closed the connection.
  const std::string& Read() {
    char buf[4096];
    for (;;) {
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        got_.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0) closed = true;
      break;
    }
    return got_;
  }
  void Forget() {
    Read();
    got_.clear();
  }
  bool closed = false;

 private:
  int fd_ = -1;
  std::string got_;
};

// A TCP port nobody listens on now.
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

inline void Click(wxWindow* control) {
  const bool speed = dynamic_cast<wxSpeedButton*>(control) != nullptr;
  wxCommandEvent click(speed ? wxEVT_COMMAND_LEFT_CLICK : wxEVT_BUTTON, control->GetId());
  click.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(click);
}

// Picks entry i of a choice as the user does.
inline void Pick(wxChoice* choice, int i) {
  choice->SetSelection(i);
  wxCommandEvent pick(wxEVT_CHOICE, choice->GetId());
  pick.SetInt(i);
  choice->GetEventHandler()->ProcessEvent(pick);
}

inline std::string Text(const wxString& s) { return std::string(s.mb_str(wxConvISO8859_1)); }

// A session online with the simulated device and its bridge side, the PC's COM port and a frame
// to put a bridge panel in. `type` is the device link (TCP, or RS485 over a pty).
class BridgeFixture : public ::testing::Test {
 protected:
  void Open(int type = CON_TCPIP) {
    bridge = std::make_unique<sim::SimBridge>(o.dev.device, o.dev.commands);
    ASSERT_TRUE(o.Open(type, 4));
    ASSERT_TRUE(pty.Ok());
    // Only the test's own ports are present; kPcCom is the pty.
    SetSerialRoot(ports.path());
    SetComPortOverride(kPcCom, pty.SlavePath());
    port = FreePort();
    ASSERT_GT(port, 0);
    o.s.config.SetConnectionType(CON_USB);
    o.s.config.SetParamConexio("vmodemCOM", wxString::Format("%d", kPcCom));
    o.s.config.SetParamTcpIp("ipvmodemport", wxString::Format("%d", port));
    // The program's GUI seam runs the event loop when an exchange yields.
    o.ui.onIdle = [] { wxTheApp->Yield(true); };
    frame = new wxFrame(nullptr, wxID_ANY, "bridge", wxPoint(0, 0), wxSize(1100, 760));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->Show();
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    guitest::Pump(20);
    o.ui.onIdle = nullptr;
  }
  void Place(wxWindow* panel) {
    frame->GetSizer()->Add(panel, 1, wxEXPAND);
    frame->Layout();
  }

  // Pumps until the device has received `bytes` as stream bytes in all.
  bool DeviceGets(const std::string& bytes, int ms = 5000) {
    return guitest::PumpUntil([&] { return Stream() == bytes; }, ms);
  }
  std::string Stream() const {
    const sim::Bytes in = o.dev.commands.StreamIn();
    return std::string(in.begin(), in.end());
  }
  // Orders the device received, as hex text ("00 0A 02").
  std::vector<std::string> Orders() const {
    std::vector<std::string> out;
    for (const sim::Bytes& b : o.dev.commands.Orders()) out.push_back(DeviceLink::Hex(b));
    return out;
  }
  bool HasOrder(const std::string& hex) const {
    for (const std::string& s : Orders())
      if (s == hex) return true;
    return false;
  }
  void Device(const std::string& command) { ASSERT_EQ(o.dev.device.Command(command), "OK") << command; }
  static bool Contains(wxTextCtrl* log, const std::string& text) {
    return Text(log->GetValue()).find(text) != std::string::npos;
  }
  bool WaitLog(wxTextCtrl* log, const std::string& text, int ms = 5000) {
    return guitest::PumpUntil([&] { return Contains(log, text); }, ms);
  }
  // After the stop button: the device was told to close its port, and the PC side is gone.
  void ExpectStopped(BridgePanel* panel) {
    EXPECT_TRUE(HasOrder("00 0B"));
    EXPECT_FALSE(panel->Pc().ComOpen());
    EXPECT_FALSE(panel->Pc().HasServer());
    EXPECT_FALSE(panel->GetTimer().IsRunning());
    Client refused(port);
    EXPECT_FALSE(refused.Ok());
  }

  OpsSession o;
  std::unique_ptr<sim::SimBridge> bridge;
  PcPty pty;
  TempDir ports;
  int port = 0;
  wxFrame* frame = nullptr;
};

}  // namespace bridgetest
