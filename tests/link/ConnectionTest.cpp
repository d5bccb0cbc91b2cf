// The transport over real links: a pseudo-terminal pair for the serial types (COM numbers pointed
// at the slave side) and loopback sockets for TCP. Waits run in virtual time through the scripted
// GUI seam.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/Language.h"
#include "link/Connection.h"
#include "platform/SerialPorts.h"
#include "LinkTestUtil.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace {

// ---------------------------------------------------------------- helpers

struct Pty {
  // Closes the slave at once and keeps only its path, because the link under test opens that end
  // itself by name. If openpty fails, path stays empty, and SerialLink::SetUp stops the test on
  // that.
  Pty() {
    int slave = -1;
    char name[128];
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
      ::close(slave);
      path = name;
    }
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  // Gathers what the link wrote until want bytes are there. One read takes up to 4096 bytes, so
  // the result can be longer than want, and comparing it whole also shows surplus bytes. It is
  // shorter on a timeout or a read error; waitMs limits each wait for more data, not the whole
  // call.
  std::string Read(size_t want, int waitMs = 2000) {
    std::string got;
    while (got.size() < want) {
      struct pollfd p = {master, POLLIN, 0};
      if (::poll(&p, 1, waitMs) <= 0) break;
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  int master = -1;
  std::string path;
};

// A listening loopback socket on an ephemeral port.
struct Listener {
  // Port 0 lets the kernel choose a free port. A fixed port is passed when a server has to come up
  // on a number the client already holds.
  explicit Listener(int backlog = 4, int port = 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Address reuse lets a later Listener bind the port that an earlier one has just given up.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Stays false when either bind or listen fails, so a test can assert it before relying on the
    // port.
    ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, backlog) == 0;
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // Reads back the port the kernel chose. The parameter hides the member of the same name, hence
    // this->.
    this->port = ntohs(a.sin_port);
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
  // Returns -1 when no client comes within waitMs, so a failed connect cannot hang the test. The
  // caller owns the returned descriptor and closes it.
  int Accept(int waitMs = 2000) {
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return -1;
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int fd = -1;
  int port = 0;
  bool ok = false;
};

// The socket counterpart of Pty::Read: up to 2 seconds for each wait, and a short result on
// timeout, error or end of stream.
std::string ReadSocket(int fd, size_t want) {
  std::string got;
  while (got.size() < want) {
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}


// Holds bytes that a terminal in line mode would change or act on, such as 0D, 0A and 04, so it
// arrives unchanged only over a raw line. It also holds zero bytes, which is why the comparisons
// build their strings with an explicit length.
const unsigned char kFrame[] = {0x01, 0x41, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x0A, 0x00, 0x80};

// ---------------------------------------------------------------- settings and timing

TEST(ConnectionSettings, SettersAcceptTheirRangesOnly) {
  CConnection c;
  // 115200 comes last on purpose: the next loop expects each refused rate to leave exactly that
  // value in place.
  for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) EXPECT_TRUE(c.SetBaud(rate)) << rate;
  for (int rate : {0, 300, 14400, 230400, -1}) {
    EXPECT_FALSE(c.SetBaud(rate)) << rate;
    EXPECT_EQ(c.GetBaud(), 115200);
  }
  EXPECT_FALSE(c.SetBitsData(0));
  EXPECT_FALSE(c.SetBitsData(9));
  EXPECT_TRUE(c.SetBitsData(7));
  // One stop bit can be given as 1 or as 0 and reads back as 0 either way, while 2 is kept as it
  // is. The refused 3 leaves the 0 set just before it.
  EXPECT_TRUE(c.SetBitsStop(1));
  EXPECT_EQ(c.GetBitsStop(), 0);
  EXPECT_TRUE(c.SetBitsStop(2));
  EXPECT_EQ(c.GetBitsStop(), 2);
  EXPECT_TRUE(c.SetBitsStop(0));
  EXPECT_EQ(c.GetBitsStop(), 0);
  EXPECT_FALSE(c.SetBitsStop(3));
  EXPECT_EQ(c.GetBitsStop(), 0);
  EXPECT_TRUE(c.SetParity(4));
  EXPECT_EQ(c.GetParity(), 4);
  EXPECT_FALSE(c.SetPortCom(-1));
  EXPECT_TRUE(c.SetPortCom(0));
  EXPECT_FALSE(c.SetPortComUSB(-2));
}

TEST(ConnectionSettings, AnUnknownTypeFailsEveryLinkOperation) {
  ScriptedUi ui;
  CConnection c;
  EXPECT_EQ(c.GetTypeCon(), CON_USB);
  // A refused type does not leave the earlier one in force: the type becomes -1, so the calls
  // below fail instead of going out over USB.
  EXPECT_FALSE(c.SetType(4));
  EXPECT_EQ(c.GetTypeCon(), -1);
  EXPECT_FALSE(c.IsConfigured());
  EXPECT_FALSE(c.Connect());
  EXPECT_FALSE(c.SendData(kFrame, sizeof kFrame));
  unsigned char buf[8];
  // An unknown type gives -1 here, whereas a closed link of a known type gives 0, as the TCP tests
  // show.
  EXPECT_EQ(c.ReceiveData(buf, sizeof buf), -1);
  // Without a valid type the poll step and request size fall back to 20 and 256, the values the
  // network types have.
  EXPECT_EQ(c.GetResolucioProcessRx(), 20);
  EXPECT_EQ(c.GetMaxQLAPInfLen(), 256);
  EXPECT_TRUE(c.Disconnect());  // not connected: nothing to close
  EXPECT_TRUE(ui.calls.empty());
}

TEST(ConnectionSettings, IsConfiguredPerType) {
  CConnection c;
  EXPECT_TRUE(c.IsConfigured());  // USB needs nothing
  ASSERT_TRUE(c.SetType(CON_RS485));
  EXPECT_FALSE(c.IsConfigured());
  c.SetBaud(9600);
  c.SetPortCom(3);
  c.SetBitsData(8);
  EXPECT_FALSE(c.IsConfigured());  // parity still unset; stop bits start at one and never block
  c.SetParity(0);
  EXPECT_TRUE(c.IsConfigured());
  // Both network types need an address and a port. A new object for each type keeps the settings
  // of one round out of the next.
  for (int type : {CON_TCPIP, CON_CLOUD}) {
    CConnection n;
    ASSERT_TRUE(n.SetType(type));
    EXPECT_FALSE(n.IsConfigured());
    n.SetDestIP("127.0.0.1");
    EXPECT_FALSE(n.IsConfigured());
    n.SetIPPort(11111);
    EXPECT_TRUE(n.IsConfigured());
  }
}

TEST(ConnectionTiming, WaitsPollStepsAndRequestSizesPerType) {
  struct Case {
    int type;
    // The wait is the average of 1500 plus a base for the type: 1500 + 1500 = 3000 on serial
    // types, 1500 + 2500 = 4000 on network types.
    int wait;      // fresh object: avTimeOut 1500
    int pollStep;
    int bytes, relayBytes;
  } cases[] = {
      {CON_USB, 3000, 5, 32, 32},
      {CON_RS485, 3000, 5, 256, 128},
      {CON_TCPIP, 4000, 20, 256, 128},
      {CON_CLOUD, 4000, 20, 256, 128},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    CConnection c;
    ASSERT_TRUE(c.SetType(k.type));
    EXPECT_EQ(c.GetTimeoutAck(), k.wait);
    EXPECT_EQ(c.GetAnswerTimeOut(), k.wait);
    EXPECT_EQ(c.GetResolucioProcessRx(), k.pollStep);
    EXPECT_EQ(c.GetMaxQLAPInfLen(), k.bytes);
    // Relief mode halves the 256-byte requests to 128; the 32 bytes of USB are small enough to
    // stay.
    c.SetReliefMode(true);
    EXPECT_EQ(c.GetMaxQLAPInfLen(), k.relayBytes);
  }
}

TEST(ConnectionTiming, AverageFoldsMeasuredAnswerTimes) {
  CConnection c;
  EXPECT_EQ(c.CalcAvTimeOut(200), 850);  // (1500 + 200) / 2
  // The default type is USB, so the base is 1500: 1500 + 850 = 2350.
  EXPECT_EQ(c.GetTimeoutAck(), 2350);
  EXPECT_EQ(c.CalcAvTimeOut(0), 425);
  EXPECT_EQ(c.CalcAvTimeOut(0), 212);  // truncated
  // (212 - 212) / 2 gives exactly 0, the value needed for the replacement checked next.
  EXPECT_EQ(c.CalcAvTimeOut(-212), 0);
  // An average of 0 is replaced by the base wait.
  EXPECT_EQ(c.GetTimeoutAck(), 1500);
  // GetTimeoutAck has stored the replacement, so the average itself now reads 1500. Asking in the
  // other order would not show this.
  EXPECT_EQ(c.GetAvTimeOut(), 1500);
  // Folds into the replaced average: (1500 + 20000) / 2 = 10750. Had the 0 stayed, the result
  // would be 10000.
  EXPECT_EQ(c.CalcAvTimeOut(20000), 10750);
  // Uncapped, the wait would be 1500 + 10750 = 12250.
  EXPECT_EQ(c.GetTimeoutAck(), 4000);  // capped
}

// ---------------------------------------------------------------- serial links over a pty

class SerialLink : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so no test works with an empty
  // device path.
  void SetUp() override {
    ASSERT_FALSE(pty.path.empty());
    SetComPortOverride(kCom, pty.path);
    SetSerialRoot(root.path());  // an empty tree: no real port can get in the way
  }
  // The overrides and the root are set through free functions and belong to no object, so they
  // would carry over into the next test if left in place.
  void TearDown() override {
    ClearComPortOverrides();
    SetSerialRoot("");
  }
  // A complete set of RS485 settings. Tests that need another port or an unset parity change that
  // one value afterwards.
  void ConfigureRs485(CConnection& c) {
    ASSERT_TRUE(c.SetType(CON_RS485));
    c.SetPortCom(kCom);
    c.SetBaud(19200);
    c.SetBitsData(8);
    c.SetBitsStop(1);
    c.SetParity(0);
  }
  // COM12 is mapped to the pseudo-terminal. COM13, used as kCom + 1, has no mapping and so stands
  // for a port that does not exist.
  static constexpr int kCom = 12;
  ScriptedUi ui;
  Pty pty;
  TempDir root;
};

TEST_F(SerialLink, Rs485MovesFramesBothWaysAndReportsItsTimeouts) {
  CConnection c;
  ConfigureRs485(c);
  ASSERT_TRUE(c.Connect()) << c.GetLastError();
  EXPECT_TRUE(c.IsConnected());
  EXPECT_EQ(c.GetTimeoutAck(), 3000);
  EXPECT_EQ(c.CalcAvTimeOut(200), 850);
  EXPECT_EQ(c.GetTimeoutAck(), 2350);

  EXPECT_TRUE(c.SendData(kFrame, sizeof kFrame));
  // What the link sends comes out at the master, and what is written to the master arrives at the
  // link, so both directions are checked byte for byte.
  EXPECT_EQ(pty.Read(sizeof kFrame), std::string(reinterpret_cast<const char*>(kFrame), sizeof kFrame));
  ASSERT_EQ(::write(pty.master, kFrame, sizeof kFrame), static_cast<ssize_t>(sizeof kFrame));
  EXPECT_EQ(Drain(c, sizeof kFrame), std::string(reinterpret_cast<const char*>(kFrame), sizeof kFrame));

  int handle = c.Serial().Handle();
  EXPECT_TRUE(c.Connect());  // already open: not reopened
  EXPECT_EQ(c.Serial().Handle(), handle);
  EXPECT_TRUE(c.Disconnect());
  EXPECT_FALSE(c.IsConnected());
  EXPECT_FALSE(c.Serial().IsOpen());
  // Closing a link that is already closed counts as success.
  EXPECT_TRUE(c.Disconnect());
  EXPECT_TRUE(ui.calls.empty());
}

TEST_F(SerialLink, IncompleteRs485SettingsFailWithTheSettingsTextAndNoBox) {
  CConnection c;
  ASSERT_TRUE(c.SetType(CON_RS485));
  c.SetPortCom(kCom);
  c.SetBaud(19200);
  c.SetBitsData(8);  // parity unset
  // The settings are refused before a port is opened, so there is an error text but no box, unlike
  // the ports that fail to open in the next test.
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_CON_PARAMS");
  EXPECT_TRUE(ui.calls.empty());
}

// A port that does not open is shown and kept as the error, with its cause and the port named.
TEST_F(SerialLink, APortThatCannotOpenIsShownWithItsCause) {
  // Port numbers start at 1 and ttyS nodes at 0, so COM13 looks for ttyS12. COM999 below has no
  // node at all, and its text therefore names no path.
  const std::string missing = root.path() + "/dev/ttyS12";  // COM13 in an empty tree
  const std::string file = root.file("plain-file");
  ASSERT_TRUE(TempDir::Write(file, ""));
  CSerial other;  // holds COM12 in the busy case
  struct Case {
    const char* name;
    int port;
    std::string error;  // no language table: the key, then the port
  };
  const Case cases[] = {
      {"NoSuchNode", kCom + 1, "MSG_ERROR_SERIAL_NOTFOUNDCOM13 (" + missing + ")"},
      {"NoNodeForTheNumber", 999, "MSG_ERROR_SERIAL_NOTFOUNDCOM999"},
      {"HeldByAnotherProgram", kCom, "MSG_ERROR_SERIAL_BUSYCOM12 (" + pty.path + ")"},
      {"NotASerialLine", 14, "MSG_ERROR_SERIAL_NOTTYCOM14 (" + file + ")"},
  };
  SetComPortOverride(14, file);
  // Keeps COM12 open during the whole loop, which makes the third case find it busy.
  ASSERT_TRUE(other.Open(kCom, 9600, 8, 0, 0, false));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CConnection c;
    ConfigureRs485(c);
    c.SetPortCom(k.port);
    // The count is taken before each attempt, so the check below proves that this case added
    // exactly one box.
    const int informs = ui.Count("Inform");
    EXPECT_FALSE(c.Connect());
    EXPECT_EQ(c.GetLastError(), wxString::FromUTF8(k.error));
    ASSERT_EQ(ui.Count("Inform"), informs + 1);
    EXPECT_EQ(ui.Last("Inform")->title, "Message");
    EXPECT_EQ(ui.Last("Inform")->text, c.GetLastError());
  }
  // COM12 has to be released first, or the connect below would meet the same busy port as the
  // third case.
  other.Close();
  CConnection c;
  ConfigureRs485(c);
  EXPECT_TRUE(c.Connect());
  EXPECT_TRUE(c.GetLastError().empty());  // a failed connect's text does not linger
}

TEST_F(SerialLink, APortWithoutPermissionSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens any node";
  const std::string node = root.file("locked");
  ASSERT_TRUE(TempDir::Write(node, ""));
  // With no permission bits the open itself is refused. A readable plain file would get as far as
  // the NOTTY error instead.
  ASSERT_EQ(::chmod(node.c_str(), 0), 0);
  SetComPortOverride(15, node);
  CConnection c;
  ConfigureRs485(c);
  c.SetPortCom(15);
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(c.GetLastError(), wxString::FromUTF8("MSG_ERROR_SERIAL_DENIEDCOM15 (" + node + ")"));
}

TEST_F(SerialLink, ErrorTextsAreLookedUpInTheLanguageTable) {
  CLanguage lang;
  ASSERT_TRUE(lang.Load());  // the run-time copy of lang.xml in the working folder
  CConnection c;
  // With a table set, errors come out as sentences. The other tests set none and therefore see the
  // bare keys.
  c.SetLanguage(&lang);
  ConfigureRs485(c);
  c.SetPortCom(kCom + 1);
  EXPECT_FALSE(c.Connect());
  const wxString error = c.GetLastError();
  EXPECT_TRUE(error.StartsWith("the serial port does not exist: COM13 (")) << error;
  // The box starts its sentence with a capital.
  EXPECT_EQ(ui.Last("Inform")->text, "T" + error.Mid(1));
  // The port never opened, so the send fails too, and its text takes the place of the connect
  // error.
  EXPECT_FALSE(c.SendData(kFrame, sizeof kFrame));
  EXPECT_EQ(c.GetLastError(), "The data could not be sent through the serial port");
}

TEST_F(SerialLink, ShortAndFailedSerialWritesAreReported) {
  CConnection c;
  ConfigureRs485(c);
  ASSERT_TRUE(c.Connect());
  // A short write limit, so that the blocked send below gives up after 50 ms and the test stays
  // quick.
  c.SetWriteTimeout(50);
  // 4 MiB is far more than a pseudo-terminal buffers. Part of it goes out, and a partial write has
  // to count as a failure.
  std::vector<unsigned char> big(4 << 20, 0x55);  // the far end reads nothing
  EXPECT_FALSE(c.SendData(big.data(), static_cast<int>(big.size())));
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_CON_LOCALSEND");

  ASSERT_TRUE(c.Disconnect());
  c.SetType(CON_RS485);
  EXPECT_FALSE(c.SendData(kFrame, sizeof kFrame));  // closed port
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_CON_LOCALSEND");

  // Each connect that fails says its own reason, never an earlier one.
  c.SetPortCom(kCom + 1);
  EXPECT_FALSE(c.Connect());
  EXPECT_TRUE(c.GetLastError().StartsWith("MSG_ERROR_SERIAL_NOTFOUND")) << c.GetLastError();
  // A parity of -1 makes the settings incomplete again, so this connect fails on them before it
  // gets to the missing port.
  c.SetParity(-1);
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_CON_PARAMS");
}

TEST_F(SerialLink, UsbWithAPortNumberOpensItAt3000msWaits) {
  CConnection c;
  // With a port number set, the link opens that port directly. A search would find nothing in this
  // fixture's empty tree.
  c.SetPortComUSB(kCom);
  ASSERT_TRUE(c.Connect());
  EXPECT_EQ(c.GetTimeoutAck(), 3000);
  EXPECT_EQ(c.GetMaxQLAPInfLen(), 32);
  struct termios t;
  // A pseudo-terminal keeps the line settings although it has no real line, so they can be read
  // back through the open handle.
  ASSERT_EQ(::tcgetattr(c.Serial().Handle(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_FALSE(t.c_cflag & CSTOPB);  // one and a half stop bits go out as one
  EXPECT_TRUE(c.SendData(kFrame, sizeof kFrame));
  EXPECT_EQ(pty.Read(sizeof kFrame).size(), sizeof kFrame);
}

// A fake sysfs tree holding USB serial devices; their nodes link to pseudo-terminals.
class UsbSearch : public ::testing::Test {
 protected:
  // Lays out one device as sysfs does: the tty entry's device link leads to the interface folder
  // (1-2:1.0), and the id files sit in its parent (1-2). The node under /dev links to target, or
  // is a plain file when target is empty.
  void AddUsb(const std::string& node, const std::string& usbDir, const char* vid, const char* pid,
              const std::string& target) {
    const std::string r = root.path();
    const std::string dev = r + "/sys/devices/usb1/" + usbDir;
    // Parents come before children because mkdir makes one level at a time. Its result is ignored
    // since a second call for the same tree finds the shared folders already there.
    for (const std::string& d : {r + "/sys", r + "/sys/devices", r + "/sys/devices/usb1", dev, dev + "/" + usbDir + ":1.0",
                                 r + "/sys/class", r + "/sys/class/tty", r + "/sys/class/tty/" + node, r + "/dev"})
      ::mkdir(d.c_str(), 0755);
    ASSERT_TRUE(TempDir::Write(dev + "/idVendor", std::string(vid) + "\n"));
    ASSERT_TRUE(TempDir::Write(dev + "/idProduct", std::string(pid) + "\n"));
    ASSERT_EQ(::symlink((dev + "/" + usbDir + ":1.0").c_str(), (r + "/sys/class/tty/" + node + "/device").c_str()), 0);
    if (!target.empty()) {
      ASSERT_EQ(::symlink(target.c_str(), (r + "/dev/" + node).c_str()), 0);
    } else {
      ASSERT_TRUE(TempDir::Write(r + "/dev/" + node, ""));
    }
  }
  void SetUp() override { SetSerialRoot(root.path()); }
  void TearDown() override { SetSerialRoot(""); }
  ScriptedUi ui;
  TempDir root;
  Pty first, second;
};

TEST_F(UsbSearch, FindsTheDevicesPortByVendorAndProductId) {
  AddUsb("ttyUSB0", "1-1", "0403", "6001", "");  // another converter
  AddUsb("ttyACM3", "1-2", "0483", "5740", first.path);
  AddUsb("ttyACM5", "1-3", "0483", "5740", second.path);  // a second device: the first one listed wins
  CConnection c;
  // ttyACM numbers start at COM150, so ttyACM3 is COM153.
  EXPECT_EQ(c.checkUSB(), 153);
  // Port 0 names no fixed port and leaves the choice to the search.
  c.SetPortComUSB(0);
  ASSERT_TRUE(c.Connect()) << c.GetLastError();
  EXPECT_TRUE(c.SendData(kFrame, sizeof kFrame));
  EXPECT_EQ(first.Read(sizeof kFrame).size(), sizeof kFrame);
  // The second device matches the ids as well, so its silence for 50 ms shows that only the first
  // one was opened.
  EXPECT_TRUE(second.Read(1, 50).empty());
}

TEST_F(UsbSearch, NoDevicePresentSaysSoWithoutABox) {
  AddUsb("ttyUSB0", "1-1", "0403", "6001", "");
  CConnection c;
  // The converter present has other ids and must not be taken for the device.
  EXPECT_EQ(c.checkUSB(), CConnection::kNoUsbPort);
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_USB_NOTFOUND");
  EXPECT_TRUE(ui.calls.empty());
}

TEST_F(UsbSearch, AFoundPortThatIsNoTerminalFailsWithTheLocalPortMessage) {
  AddUsb("ttyACM0", "1-2", "0483", "5740", "");  // a plain file stands for the node
  CConnection c;
  // The search goes by the ids and does not need a working terminal, so a plain file is still
  // found as ttyACM0, COM150. The failure comes only when Connect opens it.
  EXPECT_EQ(c.checkUSB(), 150);
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(c.GetLastError(), wxString::FromUTF8("MSG_ERROR_SERIAL_NOTTYCOM150 (" + root.path() + "/dev/ttyACM0)"));
  // A port that was found but does not open brings up a box; finding no device at all does not.
  EXPECT_EQ(ui.Count("Inform"), 1);
}

// ---------------------------------------------------------------- TCP links over loopback

class TcpLink : public ::testing::Test {
 protected:
  void Configure(CConnection& c, int port, const std::string& host = "127.0.0.1") {
    ASSERT_TRUE(c.SetType(CON_TCPIP));
    c.SetDestIP(host);
    c.SetIPPort(port);
  }
  ScriptedUi ui;
  // Lives in the fixture and so outlasts the connections in the test bodies that hold its address.
  int counter = 0;
};

TEST_F(TcpLink, ConnectsSendsReceivesAndWaits4000ms) {
  Listener server;
  ASSERT_TRUE(server.ok);
  CConnection c;
  Configure(c, server.port);
  ASSERT_TRUE(c.Connect());
  // The connect succeeded at once, without a single waiting round.
  EXPECT_EQ(ui.Count("ProgressUpdate"), 0);
  EXPECT_EQ(c.GetTimeoutAck(), 4000);
  // Connecting has set the average to 2500: (2500 + 200) / 2 = 1350, and with the network base
  // 2500 + 1350 = 3850.
  EXPECT_EQ(c.CalcAvTimeOut(200), 1350);
  EXPECT_EQ(c.GetTimeoutAck(), 3850);
  // The kernel completes the handshake from the listen queue, which is why Connect could return
  // before this accept.
  int peer = server.Accept();
  ASSERT_GE(peer, 0);

  EXPECT_TRUE(c.SendData(kFrame, sizeof kFrame));
  EXPECT_EQ(ReadSocket(peer, sizeof kFrame), std::string(reinterpret_cast<const char*>(kFrame), sizeof kFrame));
  ASSERT_EQ(::send(peer, kFrame, sizeof kFrame, 0), static_cast<ssize_t>(sizeof kFrame));
  EXPECT_EQ(Drain(c, sizeof kFrame), std::string(reinterpret_cast<const char*>(kFrame), sizeof kFrame));

  // The peer closing is reported at once, with its own text, and the link is closed.
  ::close(peer);
  unsigned char buf[16];
  // The break is told once as -1. After that the link is closed, and the read at the end of the
  // test gives 0.
  EXPECT_EQ(ReadOrBreak(c, buf, sizeof buf), -1);
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_CON_CLOSED");
  EXPECT_FALSE(c.IsConnected());
  EXPECT_EQ(c.GetSocketTCPIP(), -1);
  EXPECT_TRUE(c.Disconnect());
  EXPECT_FALSE(c.SendData(kFrame, sizeof kFrame));
  EXPECT_EQ(c.ReceiveData(buf, sizeof buf), 0);
}

TEST_F(TcpLink, APeerThatClosedIsFoundBetweenReadsWithoutTakingItsLastBytes) {
  Listener server;
  ASSERT_TRUE(server.ok);
  CConnection c;
  Configure(c, server.port);
  ASSERT_TRUE(c.Connect());
  int peer = server.Accept();
  ASSERT_GE(peer, 0);
  EXPECT_FALSE(c.PeerClosed());
  // Its last bytes, then the end: the bytes are still there to be read.
  ASSERT_EQ(::send(peer, kFrame, sizeof kFrame, 0), static_cast<ssize_t>(sizeof kFrame));
  ::close(peer);
  ::usleep(50 * 1000);
  // The peer has already closed, but unread bytes hold the answer back. Reporting the end now
  // would lose them.
  EXPECT_FALSE(c.PeerClosed());
  EXPECT_EQ(Drain(c, sizeof kFrame), std::string(reinterpret_cast<const char*>(kFrame), sizeof kFrame));
  // With the bytes drained only the end is left. Asking also closes the link, as the next checks
  // show.
  EXPECT_TRUE(c.PeerClosed());
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_CON_CLOSED");
  EXPECT_FALSE(c.IsConnected());
  EXPECT_FALSE(c.PeerClosed()) << "told once; the link is closed now";
}

TEST_F(TcpLink, APeerThatResetsTheConnectionIsReportedAsBroken) {
  Listener server;
  ASSERT_TRUE(server.ok);
  CConnection c;
  Configure(c, server.port);
  ASSERT_TRUE(c.Connect());
  int peer = server.Accept();
  ASSERT_GE(peer, 0);
  linger lg{1, 0};  // close with a reset instead of an orderly end
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  ::close(peer);
  unsigned char buf[16];
  EXPECT_EQ(ReadOrBreak(c, buf, sizeof buf), -1);
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_CON_BROKEN");
  EXPECT_FALSE(c.IsConnected());
  // A new connect opens a fresh link instead of taking the dead one as still open.
  ASSERT_TRUE(c.Connect());
  // A second connection in the listen queue proves that a new link was really made.
  const int again = server.Accept();
  EXPECT_GE(again, 0);
  EXPECT_TRUE(c.Disconnect());
  if (again >= 0) ::close(again);
}

TEST_F(TcpLink, APortOutsideTheTcpRangeFailsAtOnceAndIsNamed) {
  // The values just outside the range at both ends, and one well beyond it.
  for (int port : {-1, 65536, 70000}) {
    CConnection c;
    Configure(c, port);
    EXPECT_FALSE(c.Connect()) << port;
    EXPECT_EQ(c.GetLastError(), wxString::Format("MSG_ERROR_TCP_PORT%d", port));
  }
  // No virtual time has passed over all three attempts, so none of them went into the waiting
  // rounds.
  EXPECT_EQ(ui.sleptMs, 0);
}

TEST_F(TcpLink, AnUnknownHostFailsAtOnceAndIsNamed) {
  CConnection c;
  // The .invalid domain is reserved and never resolves.
  Configure(c, 4000, "no-such-host.invalid");
  ui.onIdle = []() { ::usleep(1000); };  // the look-up runs in real time beside the virtual clock
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_TCP_UNKNOWNHOSTno-such-host.invalid");
  // 40 rounds of 500 ms would be the full wait of 20000 ms; staying below it shows that the rounds
  // were cut short.
  EXPECT_LT(ui.sleptMs, 40 * 500) << "nothing to wait for";
}

TEST_F(TcpLink, AHostNameIsResolvedBesideTheWindow) {
  Listener server;
  CConnection c;
  Configure(c, server.port, "localhost");
  ui.onIdle = []() { ::usleep(1000); };  // the look-up runs in real time beside the virtual clock
  EXPECT_TRUE(c.Connect());
  EXPECT_EQ(ui.Count("Inform"), 0);
}

// A listener whose accept queue is full drops further connection requests, so the connect stays
// pending: the rounds run out in virtual time.
TEST_F(TcpLink, ANeverAnsweringHostTimesOutAfter40RoundsWithProgress) {
  // On Linux a backlog of 0 still leaves room for one connection. The filler below takes it and is
  // never accepted, so the queue stays full.
  Listener server(0);
  ASSERT_TRUE(server.ok);
  int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(server.port));
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  CConnection c;
  Configure(c, server.port);
  // The dialog has to be open before Connect, since progress is reported only while one is shown.
  ui.ProgressBegin("Connect", "", 100);
  c.SetProgressCounter(&counter);
  EXPECT_FALSE(c.Connect());
  EXPECT_FALSE(c.IsConnected());
  // One update for each round: 40 rounds of 500 ms make the 20 s named in the error text.
  EXPECT_EQ(ui.Count("ProgressUpdate"), 40);
  EXPECT_EQ(counter, 40);
  EXPECT_EQ(ui.Last("ProgressUpdate")->text, "MSG_DLG_CON_TCPCLIENT");
  EXPECT_EQ(ui.Last("ProgressUpdate")->value, 40);
  EXPECT_EQ(ui.sleptMs, 40 * 500);
  EXPECT_EQ(c.GetLastError(), wxString::Format("MSG_ERROR_TCP_NOANSWER127.0.0.1:%d (20 s)", server.port));
  ::close(filler);
}

TEST_F(TcpLink, CancellingTheProgressStopsTheConnect) {
  Listener server(0);
  int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(server.port));
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  CConnection c;
  Configure(c, server.port);
  ui.ProgressBegin("Connect", "", 100);
  c.SetProgressCounter(&counter);
  // The third update reports the cancel, so only three rounds are slept through: 3 * 500 = 1500
  // ms.
  ui.CancelProgressAt(3);
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(ui.Count("ProgressUpdate"), 3);
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_USER_ABORT");
  EXPECT_EQ(ui.sleptMs, 3 * 500);
  ::close(filler);
}

TEST_F(TcpLink, WithoutAProgressDialogEachRoundLetsTheWindowRun) {
  // Nobody listens on this port: every round's attempt is refused, the rounds go on.
  int port;
  {
    // Takes a free port number and gives it up at the end of the block, so connects to it are
    // refused rather than left pending.
    Listener gone;
    port = gone.port;
  }
  CConnection c;
  Configure(c, port);
  c.SetProgressCounter(&counter);  // a counter but no dialog shown
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(ui.Count("ProgressUpdate"), 0);
  // With no dialog to update, each round yields to the window instead, and the counter stays at 0.
  EXPECT_GE(ui.yields, 40);
  EXPECT_EQ(ui.sleptMs, 40 * 500);
  EXPECT_EQ(counter, 0);
  // The text gives the refusal as the reason, not the missing answer of a host that stays silent.
  EXPECT_EQ(c.GetLastError(), wxString::Format("MSG_ERROR_TCP_REFUSED127.0.0.1:%d", port));
}

TEST_F(TcpLink, AServerThatComesUpDuringTheRoundsIsReached) {
  int port;
  {
    Listener gone;
    port = gone.port;
  }
  std::unique_ptr<Listener> late;
  // Runs while Connect waits. Once the virtual clock reaches 3000 ms it starts the server, and the
  // check on late makes sure that happens only once.
  ui.onIdle = [&]() {
    if (!late && ui.now >= 3000) late.reset(new Listener(4, port));
  };
  CConnection c;
  Configure(c, port);
  ASSERT_TRUE(c.Connect());
  ASSERT_TRUE(late && late->ok);
  EXPECT_GE(ui.now, 3000);
  // With rounds of 500 ms, the server that appears at 3000 has to be reached within the next two.
  EXPECT_LT(ui.now, 4000);
  int peer = late->Accept();
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(c.SendData(kFrame, 4));
  EXPECT_EQ(ReadSocket(peer, 4).size(), 4u);
  ::close(peer);
}

TEST_F(TcpLink, ShortAndFailedWritesAreReported) {
  Listener server;
  CConnection c;
  Configure(c, server.port);
  EXPECT_FALSE(c.SendData(kFrame, sizeof kFrame));  // not connected
  ASSERT_TRUE(c.Connect());
  int peer = server.Accept();
  ASSERT_GE(peer, 0);
  c.SetWriteTimeout(50);

  // The peer reads nothing: the socket buffers fill and the rest must not count as sent.
  std::vector<unsigned char> big(64 << 20, 0xAA);
  EXPECT_FALSE(c.SendData(big.data(), static_cast<int>(big.size())));
  EXPECT_EQ(c.GetLastError(), "MSG_ERROR_CON_NETSEND");

  // The peer resets the connection: nothing goes out.
  struct linger lg = {1, 0};
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  ::close(peer);
  bool failed = false;
  // The reset takes a moment to arrive and an early send may still succeed, so up to 50 sends are
  // tried 10 ms apart.
  for (int i = 0; i < 50 && !failed; ++i) {
    failed = !c.SendData(kFrame, sizeof kFrame);
    if (!failed) ::usleep(10000);
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(c.Disconnect());
}

TEST_F(TcpLink, AnAdoptedSocketCarriesDataAndSocketLostForgetsIt) {
  int pair[2];
  // A connected pair needs no listener: the link gets one end and the test plays the peer on the
  // other.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  CConnection c;
  ASSERT_TRUE(c.SetType(CON_TCPIP));
  EXPECT_TRUE(c.SetSocketTCPIP(-1));  // ignored
  EXPECT_TRUE(c.SetSocketTCPIP(pair[0]));
  ASSERT_EQ(::write(pair[1], "xyz", 3), 3);
  EXPECT_EQ(Drain(c, 3), "xyz");
  // The test still owns both ends and closes them itself, so the link has to let go of its end
  // without closing it.
  c.SocketLost();
  unsigned char buf[4];
  EXPECT_EQ(c.ReceiveData(buf, sizeof buf), 0);
  // Forgotten, not closed: the socket still works for its owner.
  EXPECT_EQ(::write(pair[0], "ok", 2), 2);
  EXPECT_EQ(ReadSocket(pair[1], 2), "ok");
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
