#include "panels/LabelPrinter.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "core/BackgroundWork.h"
#include "model/Latin1.h"

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on the socket until the deadline; the revents, 0 on time-out, -1 on error.
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, MsLeft(deadline));
    if (n > 0) return p.revents;
    if (n == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

std::string Errno(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// A TCP connection to host:service, non-blocking, within kConnectMs; -1 with the reason.
int Connect(const std::string& host, const std::string& service, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) {
    why = "the printer's address " + host + " cannot be resolved (" + ::gai_strerror(rc) + ")";
    return -1;
  }
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(found, ::freeaddrinfo);
  const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
  if (fd < 0) {
    why = Errno("no socket", errno);
    return -1;
  }
  if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) {
    why = Errno("the printer cannot be reached", errno);
    ::close(fd);
    return -1;
  }
  const int ready = WaitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(G500::kConnectMs));
  int err = 0;
  socklen_t len = sizeof err;
  if (ready == 0) {
    why = "the printer did not accept the connection in time";
  } else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
    why = Errno("the connection to the printer failed", errno);
  } else if (err != 0) {
    why = Errno("the printer cannot be reached", err);
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// The job's bytes that the printer has not acknowledged yet (our end of the job counts as one
// once it was sent); -1 when the system cannot tell.
int Unacknowledged(int fd) {
  int queued = 0;
  return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// A reset or another failure the connection met since it was last asked; 0 for none.
int PendingError(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

// Sends the job and waits until the printer has taken every byte of it and ended the
// connection. The printer's own pace decides how long that lasts: the wait ends when nothing
// moves for `idleMs` (no byte written, none acknowledged, none received, no end), never after a
// fixed time, so a slow printer is waited for and a stalled one is not.
//
// An end of the connection alone is no proof of a printed job: a printer that gives up after
// the first lines ends the connection too, and the system then answers the rest of the job with
// a reset that may arrive after the end. So the job counts as printed only when every byte was
// acknowledged, the printer's end was seen, and no reset came.
class JobSender {
 public:
  JobSender(int fd, int idleMs) : fd_(fd), idleMs_(idleMs) { Progress(); }

  bool Send(const std::vector<std::string>& lines, std::string& why) {
    for (const std::string& line : lines) total_ += line.size();
    for (const std::string& line : lines)
      if (!Write(line, why)) return false;
    if (::shutdown(fd_, SHUT_WR) != 0) {
      why = Errno("ending the job failed", errno);
      return false;
    }
    ended_ = true;
    return AwaitPrinted(why);
  }

 private:
  static constexpr int kStepMs = 20;  // how often the acknowledgements are looked at

  void Progress() { idleUntil_ = Clock::now() + std::chrono::milliseconds(idleMs_); }
  bool Idle() const { return Clock::now() >= idleUntil_; }
  Clock::time_point NextLook() const { return std::min(idleUntil_, Clock::now() + std::chrono::milliseconds(kStepMs)); }

  // What was sent (our end of the job counting as one) less the `queued` bytes not acknowledged.
  size_t AckedWith(int queued) const {
    const size_t sent = written_ + (ended_ ? 1 : 0);
    return sent > static_cast<size_t>(queued) ? sent - static_cast<size_t>(queued) : 0;
  }

  // Job bytes the printer has acknowledged so far.
  size_t Taken() const {
    const int queued = Unacknowledged(fd_);
    return std::min(queued < 0 ? acked_ : AckedWith(queued), written_);
  }

  // Notes acknowledgements as progress; false when the connection broke.
  bool Look(std::string& why) {
    if (const int err = PendingError(fd_)) {
      why = Errno("the printer broke the connection", err) + TakenText();
      return false;
    }
    queued_ = Unacknowledged(fd_);
    if (queued_ < 0) return true;  // not known: the printer's end alone decides
    const size_t acked = AckedWith(queued_);
    if (acked > acked_) {
      acked_ = acked;
      Progress();
    }
    return true;
  }

  // How far the printer got, when it did not acknowledge the whole job. (Bytes acknowledged may
  // still be unread: a printer that resets a job it acknowledged whole gets no count.)
  std::string TakenText() const {
    const size_t taken = Taken();
    if (taken >= total_) return std::string();
    return " (" + std::to_string(taken) + " of " + std::to_string(total_) + " bytes acknowledged)";
  }

  bool Write(const std::string& bytes, std::string& why) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
        written_ += static_cast<size_t>(n);
        Progress();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!Look(why)) return false;
        if (Idle()) {
          why = "the printer stopped taking the job" + TakenText();
          return false;
        }
        if (WaitFor(fd_, POLLOUT, NextLook()) < 0) {
          why = Errno("writing to the printer failed", errno);
          return false;
        }
        continue;
      }
      why = Errno("writing to the printer failed", errno) + TakenText();
      return false;
    }
    return true;
  }

  bool AwaitPrinted(std::string& why) {
    bool printerEnded = false;
    char scratch[512];
    for (;;) {
      if (!printerEnded) {
        // What the printer sends is discarded; its end is what counts.
        const ssize_t n = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0) {
          Progress();
          continue;
        }
        if (n == 0) {
          printerEnded = true;
          Progress();
        } else if (errno == EINTR) {
          continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
          why = Errno("the printer broke the connection", errno) + TakenText();
          return false;
        }
      }
      if (!Look(why)) return false;
      if (printerEnded && queued_ <= 0) return true;
      if (Idle()) {
        if (printerEnded)
          why = "the printer ended the connection before taking the whole job" + TakenText();
        else if (queued_ > 0)
          why = "the printer stopped taking the job" + TakenText();
        else
          why = "the printer took the job but did not end the connection";
        return false;
      }
      if (printerEnded) {
        // Readable for good now: only the acknowledgements or a reset are still awaited.
        ::poll(nullptr, 0, kStepMs);
      } else if (WaitFor(fd_, POLLIN, NextLook()) < 0) {
        why = Errno("the connection to the printer failed", errno);
        return false;
      }
    }
  }

  const int fd_;
  const int idleMs_;
  Clock::time_point idleUntil_;
  size_t total_ = 0;
  size_t written_ = 0;
  bool ended_ = false;  // our end of the job was sent
  int queued_ = -1;     // unacknowledged bytes (our end included) at the last look; -1 unknown
  size_t acked_ = 0;    // bytes acknowledged by the last look (our end included)
};

struct JobResult {
  bool ok = false;
  std::string why;
};

JobResult SendJob(const std::string& host, const std::string& service, const std::vector<std::string>& lines,
                  int idleMs) {
  JobResult r;
  const int fd = Connect(host, service, r.why);
  if (fd < 0) return r;
  r.ok = JobSender(fd, idleMs).Send(lines, r.why);
  ::close(fd);
  return r;
}

bool IsControl(unsigned char c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string LabelJob::CommandText(const wxString& text) {
  const std::string bytes = model::ToLatin1(text);
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes)
    if (!IsControl(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::string LabelJob::YearWeek(const std::tm& local) {
  return "-" + std::to_string(local.tm_year + 1900 - 2000) + std::to_string(local.tm_yday / 7 + 1);
}

std::vector<std::string> LabelJob::Lines(int copies, const LabelTexts& t, const std::tm& local) {
  const std::string rule = CommandText(t.rule);
  const std::string input = CommandText(t.input);
  auto has = [](const std::string& text, const char* what) { return text.find(what) != std::string::npos; };
  std::vector<std::string> lines;
  lines.push_back("^Q30,3,0,0\r^H12\r^S3\r^C" + std::to_string(copies) + "\r");
  lines.push_back("^L\r\n\r\n");
  lines.push_back("AT,7,5,24,24,2,0,0,0,Mod:" + CommandText(t.model) + "\r\n");
  lines.push_back("AT,7,28,24,24,2,0,0,0,SN:" + CommandText(t.serial) + "\r\n");
  lines.push_back("AT,7,53,24,24,2,0,0,0,FW:" + CommandText(t.firmware) + YearWeek(local) + "\r\n");
  lines.push_back("AT,7,78,24,24,2,0,0,0,Batt:" + CommandText(t.battery) + "\r\n");
  lines.push_back("AT,7,103,24,24,2,0,0,0,Input:" + input + "\r\n");
  lines.push_back("AT,7,128,24,24,2,0,0,0," + rule + "\r\n");
  lines.push_back("Y245,2," + CommandText(t.logo) + "\r\n");
  if (has(rule, "EN54-21")) {
    lines.push_back("Y20,160,manual\r\n");
    lines.push_back("Y120,160,rohs\r\n");
    lines.push_back("Y250,120,cpr34\r\n");
  } else {
    lines.push_back("Y5,156,CE\r\n");
    lines.push_back("Y110,160,rohs\r\n");
    lines.push_back("Y200,156,manual\r\n");
  }
  if (has(rule, "EN50136-2")) lines.push_back("Y280,165,imqa1\r\n");
  if (has(input, "Vdc"))
    lines.push_back("Y170,110,DC\r\n");
  else if (has(input, "Vac"))
    lines.push_back("Y170,110,AC11\r\n");
  lines.push_back("E\r\n\r\n");
  return lines;
}

G500::G500() = default;

G500::~G500() = default;

bool G500::G500LabelPrint(int copies, const wxString& host, int port, const wxString& model, const wxString& serial,
                          const wxString& firmware, const wxString& logo, const wxString& input,
                          const wxString& battery, const wxString& rule) {
  lastError_.clear();
  if (copies < LabelJob::kMinCopies || copies > LabelJob::kMaxCopies) {
    lastError_ = wxString::Format("%d copies cannot be printed (1 to 9)", copies);
    return false;
  }
  if (port < 1 || port > 65535) {
    lastError_ = wxString::Format("the printer port %d cannot be used (1 to 65535)", port);
    return false;
  }
  if (host.empty()) {
    lastError_ = "no printer address is set";
    return false;
  }
  host_ = std::string(host.ToUTF8());
  service_ = std::to_string(port);

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const LabelTexts texts{model, serial, firmware, logo, input, battery, rule};
  const std::vector<std::string> lines = LabelJob::Lines(copies, texts, local);

  // The job owns what it uses: a cancelled one ends on its own.
  auto result = std::make_shared<JobResult>();
  // The bar's length only: a printer that keeps making progress is waited for longer.
  const int longest = (kConnectMs + 2 * idleMs_) / 1000 + 5;
  const background::Outcome outcome = background::Run(
      [result, host = host_, service = service_, lines, idle = idleMs_]() {
        *result = SendJob(host, service, lines, idle);
      },
      "G500", "Printing labels...", longest);
  if (outcome == background::Outcome::Cancelled) {
    lastError_ = "printing was cancelled before the printer confirmed the job";
    return false;
  }
  if (!result->ok) lastError_ = wxString::FromUTF8(result->why);
  return result->ok;
}
