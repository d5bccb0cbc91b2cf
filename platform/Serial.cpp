/*
 * Opens a serial line, sets it up and moves bytes over it with direct system calls. Open turns a
 * COM number into a path and hands over to OpenPath, which takes the lock, rejects nodes that are
 * no terminal, applies the settings through Configure and only then raises DTR and RTS. After that
 * the port's calls work on fd_, where -1 means closed. rs485_ remembers that the kernel is driving
 * RTS, so that SetRTS and Close know to switch that mode off again.
 */
#include "platform/Serial.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/SerialPorts.h"

namespace {

// B0 doubles as the mark for an unlisted rate. SerialApplySettings tests for it and keeps the old
// speed, so asking for 14400 leaves a 9600 port at 9600.
speed_t BaudConstant(int baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    default: return B0;  // unknown: keep the port's speed
  }
}

// Monotonic, so that a change of the system clock cannot stretch or cut short the deadline in
// SendData.
long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The driver has no modem lines (a pseudo-terminal, a USB modem without them): not an error.
bool NoModemLines(int err) { return err == ENOTTY || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

}  // namespace

CSerial::CSerial() = default;

CSerial::~CSerial() { Close(); }

bool CSerial::Open(int port, int baud, int byteSize, int stopBits, int parity, bool rtsToggle, bool) {
  if (IsOpen()) return true;
  std::string path = ComPortPath(port);
  if (path.empty()) {
    openError_ = ENODEV;
    return false;
  }
  return OpenPath(path.c_str(), baud, byteSize, stopBits, parity, rtsToggle);
}

bool CSerial::OpenPath(const char* path, int baud, int byteSize, int stopBits, int parity, bool rtsToggle) {
  if (IsOpen()) return true;
  openError_ = 0;
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    openError_ = errno;
    return false;
  }
  // TIOCEXCL does not hold against root; the lock does, for every opener that takes it as we do.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close can overwrite it. A lock held elsewhere is reported as EBUSY, the
    // code open itself gives for a port under TIOCEXCL.
    openError_ = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return false;
  }
  if (!isatty(fd)) {
    openError_ = ENOTTY;
    ::close(fd);
    return false;
  }
  ::ioctl(fd, TIOCEXCL);
  // Configure and the modem-line calls work on fd_, so it must be set before them. From here on
  // Close does the clean-up.
  fd_ = fd;
  rs485_ = false;
  if (!Configure(baud, byteSize, stopBits, parity)) {
    openError_ = errno ? errno : EINVAL;
    Close();
    return false;
  }
  SetDTR(true);
  SetRTS(true, rtsToggle ? 0 : RTS_MODE_ENABLE);
  return true;
}

void SerialApplySettings(struct termios& tio, int baud, int byteSize, int stopBits, int parity) {
  // cfmakeraw sets 8 data bits, so the size to fall back on must be read before it. With CS7 in
  // tio and a byteSize of 0, the line ends up at CS7 again.
  speed_t keep = cfgetospeed(&tio);
  tcflag_t keepSize = tio.c_cflag & CSIZE;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~CRTSCTS;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With both at zero a read takes what is queued or returns 0 at once, instead of waiting for a
  // first byte.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;

  speed_t speed = BaudConstant(baud);
  if (speed == B0) speed = keep;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);

  tcflag_t size = keepSize;
  switch (byteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: break;
  }
  tio.c_cflag = (tio.c_cflag & ~CSIZE) | size;

  // One and a half stop bits do not exist on termios: they count as one.
  if (stopBits == CSerial::STOP_TWO)
    tio.c_cflag |= CSTOPB;
  else
    tio.c_cflag &= ~CSTOPB;

  // The cases below only set bits, so all three are cleared first. CMSPAR makes the parity bit
  // constant, and PARODD then picks mark (1) over space (0).
  tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
  switch (parity) {
    case CSerial::PARITY_ODD: tio.c_cflag |= PARENB | PARODD; break;
    case CSerial::PARITY_EVEN: tio.c_cflag |= PARENB; break;
    case CSerial::PARITY_MARK: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case CSerial::PARITY_SPACE: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
}

bool CSerial::Configure(int baud, int byteSize, int stopBits, int parity) {
  struct termios tio;
  if (::tcgetattr(fd_, &tio) != 0) return false;
  SerialApplySettings(tio, baud, byteSize, stopBits, parity);
  return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
}

int CSerial::ReadData(void* buffer, int toRead) {
  if (!IsOpen() || !buffer || toRead <= 0) return 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, static_cast<size_t>(toRead));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    return 0;  // nothing queued, hang-up or error
  }
}

// One deadline covers the whole block and progress does not renew it: with a time-out of 5000 ms,
// a first wait of 3000 ms leaves 2000 ms for the rest. The clock is looked at only when a write
// finds no room.
int CSerial::SendData(const char* data, int len, bool) {
  if (!IsOpen() || !data || len <= 0) return 0;
  long long deadline = NowMs() + writeTimeoutMs_;
  int sent = 0;
  while (sent < len) {
    ssize_t n = ::write(fd_, data + sent, static_cast<size_t>(len - sent));
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;  // a real failure
    long long left = deadline - NowMs();
    if (left <= 0) break;
    struct pollfd p = {fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) break;
  }
  return sent;
}

bool CSerial::ModemLine(int bit, bool on) {
  if (!IsOpen()) return false;
  int bits = bit;
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
  return NoModemLines(errno);
}

bool CSerial::SetDTR(bool on) { return ModemLine(TIOCM_DTR, on); }

// Reads the driver's configuration first, so that fields not touched here, such as the RTS delays,
// keep their values. On false SetRTS falls back to raising RTS itself.
bool CSerial::SetRs485(bool on) {
  struct serial_rs485 conf = {};
  if (::ioctl(fd_, TIOCGRS485, &conf) != 0) return false;
  if (on) {
    conf.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    conf.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND);
  } else {
    conf.flags &= ~static_cast<__u32>(SER_RS485_ENABLED);
  }
  return ::ioctl(fd_, TIOCSRS485, &conf) == 0;
}

// The pair of arguments picks toggle, handshake or a fixed level: (true, 0) toggles, (false, 0)
// turns on CRTSCTS, (true, 254) raises RTS and (false, 255) drops it.
bool CSerial::SetRTS(bool on, int mode) {
  if (!IsOpen()) return false;
  if (on && mode != RTS_MODE_ENABLE) {
    // Toggle: the kernel raises RTS while it sends. Without RS485 support RTS simply stays raised.
    if (SetRs485(true)) {
      rs485_ = true;
      return true;
    }
    rs485_ = false;
    return ModemLine(TIOCM_RTS, true);
  }
  if (rs485_) {
    SetRs485(false);
    rs485_ = false;
  }
  struct termios tio;
  if (::tcgetattr(fd_, &tio) != 0) return false;
  bool handshake = !on && mode != RTS_MODE_DISABLE;
  tcflag_t want = handshake ? (tio.c_cflag | CRTSCTS) : (tio.c_cflag & ~CRTSCTS);
  if (want != tio.c_cflag) {
    tio.c_cflag = want;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  }
  if (handshake) return true;
  return ModemLine(TIOCM_RTS, on);
}

bool CSerial::Close() {
  if (fd_ >= 0) {
    if (rs485_) SetRs485(false);
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    rs485_ = false;
  }
  return true;
}

bool CSerial::IsAvailable(int port) {
  std::string path = ComPortPath(port);
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // Only errors that mean no device count as absent; EBUSY or EACCES, for example, count as
  // present.
  return !(errno == ENOENT || errno == ENODEV || errno == ENXIO || errno == ENOTDIR);
}
