// CSerial over a real pseudo-terminal pair: the slave side stands for the COM port (reached
// through a COM-number override), the master side for the device at the far end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Serial.h"
#include "platform/SerialPorts.h"
#include "support/TempDir.h"

namespace {

constexpr int kCom = 7;

class PtySerial : public ::testing::Test {
 protected:
  void SetUp() override {
    int slave = -1;
    char name[128];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);  // the port is closed until CSerial opens it
    slavePath = name;
    SetComPortOverride(kCom, slavePath);
  }
  void TearDown() override {
    ClearComPortOverrides();
    if (master >= 0) ::close(master);
  }
  bool OpenDefault(CSerial& s) { return s.Open(kCom, 115200, 8, CSerial::STOP_ONE, CSerial::PARITY_NONE, false); }
  // Reads from the master what arrives within a short while.
  std::string ReadMaster(size_t want) {
    std::string got;
    while (got.size() < want) {
      struct pollfd p = {master, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  int master = -1;
  std::string slavePath;
};

TEST_F(PtySerial, MovesBytesBothWaysWithoutBlocking) {
  CSerial s;
  ASSERT_TRUE(OpenDefault(s));
  ASSERT_TRUE(s.IsOpen());

  unsigned char buf[64];
  EXPECT_EQ(s.ReadData(buf, sizeof buf), 0);  // nothing queued: returns at once

  const std::string frame("\x01\x21\x00\x00\xFF\x0D\x0A\x00", 8);  // raw: CR, LF and NUL untouched
  EXPECT_EQ(s.SendData(frame.data(), static_cast<int>(frame.size())), 8);
  EXPECT_EQ(ReadMaster(8), frame);

  ASSERT_EQ(::write(master, "\x03\x11\x13\xF0", 4), 4);  // ^C, XON, XOFF must arrive as data
  std::string got;
  for (int i = 0; i < 200 && got.size() < 4; ++i) {
    int n = s.ReadData(buf, sizeof buf);
    got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    if (n == 0) ::usleep(5000);
  }
  EXPECT_EQ(got, std::string("\x03\x11\x13\xF0", 4));

  // At most toRead bytes per call.
  ASSERT_EQ(::write(master, "abcdef", 6), 6);
  ::usleep(20000);
  EXPECT_EQ(s.ReadData(buf, 4), 4);
  EXPECT_EQ(s.ReadData(buf, 4), 2);
}

struct LineCase {
  int baud, bits, stop, parity;
  speed_t speed;
  tcflag_t size;
  bool twoStops;
  tcflag_t parityBits;
};
const LineCase kLineCases[] = {
    {115200, 8, CSerial::STOP_ONE, CSerial::PARITY_NONE, B115200, CS8, false, 0},
    {9600, 7, CSerial::STOP_TWO, CSerial::PARITY_EVEN, B9600, CS7, true, PARENB},
    {1200, 5, CSerial::STOP_ONE, CSerial::PARITY_ODD, B1200, CS5, false, PARENB | PARODD},
    {19200, 8, CSerial::STOP_ONE_HALF, CSerial::PARITY_MARK, B19200, CS8, false, PARENB | PARODD | CMSPAR},
    {57600, 6, CSerial::STOP_ONE, CSerial::PARITY_SPACE, B57600, CS6, false, PARENB | CMSPAR},
};

// A cooked terminal (as a port is found) made into the raw line of each case.
TEST(SerialSettings, EveryCaseGivesARawLineWithItsBitsParityAndStops) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.baud);
    struct termios t = {};
    t.c_iflag = ICRNL | IXON | IXOFF;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    t.c_cflag = CS7 | PARENB | CRTSCTS | CSTOPB | HUPCL;
    t.c_cc[VMIN] = 1;
    cfsetospeed(&t, B300);
    SerialApplySettings(t, c.baud, c.bits, c.stop, c.parity);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST(SerialSettings, UnknownBaudAndByteSizeKeepTheLinesValues) {
  struct termios t = {};
  t.c_cflag = CS7;
  cfsetospeed(&t, B4800);
  cfsetispeed(&t, B4800);
  SerialApplySettings(t, 14400, 3, CSerial::STOP_ONE, CSerial::PARITY_NONE);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
}

// What a pseudo-terminal keeps of the settings (it forces 8 bits without parity itself).
TEST_F(PtySerial, OpenConfiguresTheTerminal) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.baud);
    CSerial s;
    ASSERT_TRUE(s.Open(kCom, c.baud, c.bits, c.stop, c.parity, false));
    struct termios t;
    ASSERT_EQ(::tcgetattr(s.Handle(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
    EXPECT_EQ(t.c_cflag & CMSPAR, c.parityBits & CMSPAR);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_TRUE(::fcntl(s.Handle(), F_GETFL) & O_NONBLOCK);
  }
}

TEST_F(PtySerial, UnknownBaudKeepsTheCurrentSpeed) {
  CSerial s;
  ASSERT_TRUE(s.Open(kCom, 38400, 8, 0, 0, false));
  s.Close();
  ASSERT_TRUE(s.Open(kCom, 12345, 8, 0, 0, false));
  struct termios t;
  ASSERT_EQ(::tcgetattr(s.Handle(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
}

TEST_F(PtySerial, OpenIsExclusiveEvenForRootAndOpenTwiceKeepsTheHandle) {
  CSerial a, b;
  ASSERT_TRUE(OpenDefault(a));
  int handle = a.Handle();
  EXPECT_TRUE(OpenDefault(a));  // already open: nothing reopened
  EXPECT_EQ(a.Handle(), handle);

  EXPECT_FALSE(OpenDefault(b));  // the lock holds even where TIOCEXCL lets root through
  // Another program taking the usual lock on the node is refused too.
  int other = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (other >= 0) {
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
  }
  EXPECT_TRUE(CSerial::IsAvailable(kCom));  // held, but present

  EXPECT_TRUE(a.Close());
  EXPECT_TRUE(a.Close());  // closing a closed port does nothing
  EXPECT_TRUE(OpenDefault(b));
}

TEST_F(PtySerial, AvailabilityAndFailedOpens) {
  TempDir dir;
  const std::string plain = dir.file("not-a-tty");
  ASSERT_TRUE(TempDir::Write(plain, "x"));
  SetComPortOverride(8, dir.file("missing"));
  SetComPortOverride(9, plain);
  SetSerialRoot(dir.path());  // an empty tree: the map's nodes do not exist

  EXPECT_TRUE(CSerial::IsAvailable(kCom));
  EXPECT_FALSE(CSerial::IsAvailable(8));
  EXPECT_FALSE(CSerial::IsAvailable(1));
  EXPECT_FALSE(CSerial::IsAvailable(200));  // no node for this number

  CSerial s;
  EXPECT_FALSE(s.Open(8, 9600, 8, 0, 0, false));
  EXPECT_FALSE(s.Open(9, 9600, 8, 0, 0, false));  // a file is no serial port
  EXPECT_FALSE(s.Open(200, 9600, 8, 0, 0, false));
  EXPECT_FALSE(s.IsOpen());
  SetSerialRoot("");
}

TEST_F(PtySerial, ModemLinesOnAPtyAreAcceptedAndRefusedWhenClosed) {
  CSerial s;
  EXPECT_FALSE(s.SetDTR(true));
  EXPECT_FALSE(s.SetRTS(true, CSerial::RTS_MODE_ENABLE));
  ASSERT_TRUE(s.Open(kCom, 115200, 8, 0, 0, true));  // toggle asked: no RS485 on a pty, RTS stays up
  EXPECT_FALSE(s.IsRs485Toggle());
  EXPECT_TRUE(s.SetDTR(false));
  EXPECT_TRUE(s.SetDTR(true));
  EXPECT_TRUE(s.SetRTS(true, CSerial::RTS_MODE_ENABLE));
  EXPECT_TRUE(s.SetRTS(false, CSerial::RTS_MODE_DISABLE));
  EXPECT_TRUE(s.SetRTS(true, 255));  // toggle
  EXPECT_TRUE(s.SetRTS(false, 0));   // handshake
  struct termios t;
  ASSERT_EQ(::tcgetattr(s.Handle(), &t), 0);
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  EXPECT_TRUE(s.SetRTS(true, CSerial::RTS_MODE_ENABLE));
  ASSERT_EQ(::tcgetattr(s.Handle(), &t), 0);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
}

TEST_F(PtySerial, AWriteThatCannotGoOutIsReportedShortOrFailed) {
  CSerial s;
  EXPECT_EQ(s.SendData("abc", 3), 0);  // closed
  ASSERT_TRUE(OpenDefault(s));
  s.SetWriteTimeout(50);
  // Nobody reads the master: the terminal's buffer fills and the rest must not count as sent.
  std::vector<char> big(4 << 20, 'x');
  int sent = s.SendData(big.data(), static_cast<int>(big.size()));
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int>(big.size()));

  // The far end is gone: nothing goes out.
  ::close(master);
  master = -1;
  EXPECT_EQ(s.SendData("abc", 3), 0);
}

}  // namespace
