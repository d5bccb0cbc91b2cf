/*
 * Runs the main window against a simulated device over loopback TCP. SetUp has to come first,
 * because Start puts the port it obtained into the connection settings. Start also fills frame_,
 * session_ and ui_, which Command and ConnectNow use unchecked, so a test may go on only after a
 * non-null result.
 */
#include "DevCmdsFixture.h"

#include "app/DemoDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

wxArrayString Args(std::initializer_list<std::string> list) {
  wxArrayString a;
  for (const std::string& s : list) a.Add(wxString::FromUTF8(s));
  return a;
}

}  // namespace

void DevCmdsTest::SetUp() {
  port_ = ServeDemoDevice(device_, commands_);
  ASSERT_GT(port_, 0);
}

void DevCmdsTest::TearDown() {
  ui_.reset();
  CloseMainWindows();
  // Stopped last, once the windows that may still be connected to it have been told to close.
  device_.Stop();
}

MyFrame* DevCmdsTest::Start() {
  EXPECT_TRUE(TempDir::Write(dir_.file("config.xml"), ShippedConfig("false")));
  StartUpOptions options{wxString::FromUTF8(dir_.path())};
  // A first run saves the demo installation into the test's folder; the second opens it.
  MyFrame* first = StartUp(Args({"pelmora"}), options);
  if (!first) return nullptr;
  CData data;
  data.setname("Site A");
  std::string path = dir_.file("site.qvi");
  // The && skips saving when creating the installation failed.
  bool ok = first->Getpelmora()->NewInstal("Alder4", "230", &data) && first->Getpelmora()->SaveProfile(path);
  EXPECT_TRUE(ok) << first->Getpelmora()->GetLastError();
  // Closed before ok is tested, so a failed save also gets rid of this window; wxWidgets deletes
  // closed frames later, hence the pumping.
  first->Close(false);
  guitest::Pump(20);
  if (!ok) return nullptr;
  frame_ = StartUp(Args({"pelmora", path}), options);
  if (!frame_) return nullptr;
  session_ = frame_->Getpelmora();
  EXPECT_TRUE(frame_->IsInstOberta());
  std::string none;
  EXPECT_TRUE(session_->SetConnectionParams(2, 0, none, false, false, "127.0.0.1", port_, none, 0));
  ui_ = std::make_unique<ProposalUi>();
  return frame_;
}

void DevCmdsTest::Command(int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(frame_);
  // Handlers run before this returns, so answers must be queued beforehand.
  frame_->ProcessWindowEvent(event);
}

bool DevCmdsTest::ConnectNow() {
  ui_->QueueAnswer(UiServices::ANSWER_YES);  // the connected device's identity
  Command(idToolConnectar);
  return frame_->IsOnline() && session_->IsOnline();
}

int DevCmdsTest::ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, which getsockname then reveals; on failure the result
  // stays 0.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);  // bound, never listening: a connect is refused
  return port;
}
