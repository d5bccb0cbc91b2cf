/*
 * Listens on loopback and records what each connection sends. Start opens the listener and a wake
 * pipe, then runs Loop on a thread, which accepts one connection at a time and hands it to Serve.
 * Serve reads by mode and files the bytes in jobs_ under lock_, where Jobs and WaitJobs read them
 * from other threads. Stop sets the flag, wakes the thread and joins it before closing any
 * descriptor.
 */
#include "tools/fakeprinter/FakePrinter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace fakeprinter {

namespace {

int Listen(uint16_t port, uint16_t* bound) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // With port 0 the system picks the port at bind, so the address is read back to learn the real
  // number.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  *bound = ntohs(a.sin_port);
  return fd;
}

}  // namespace

// Slow needs a step of at least 1: a recv of 0 bytes returns 0, which Serve would take for the end
// of the job.
FakePrinter::FakePrinter(Mode mode, size_t count, int intervalMs)
    : mode_(mode), count_(mode == Mode::Slow ? std::max<size_t>(count, 1) : count), intervalMs_(intervalMs) {}

FakePrinter::~FakePrinter() { Stop(); }

uint16_t FakePrinter::UnusedPort() {
  uint16_t port = 0;
  const int fd = Listen(0, &port);
  if (fd < 0) return 0;
  ::close(fd);  // bound but never listening: nothing will accept there
  return port;
}

bool FakePrinter::Start(uint16_t port) {
  if (listenFd_ >= 0) return false;
  listenFd_ = Listen(port, &port_);
  if (listenFd_ < 0) return false;
  if (::listen(listenFd_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  stop_ = false;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void FakePrinter::Stop() {
  if (listenFd_ < 0) return;
  // The flag goes up before the byte is written, so a woken thread finds it set. Nobody reads the
  // byte, so the pipe stays readable and ends each later poll at once too.
  stop_ = true;
  const char byte = 1;
  if (::write(wake_[1], &byte, 1) < 0) {
    // the loop also wakes on its poll time-out
  }
  if (thread_.joinable()) thread_.join();
  // The thread fills held_ without a lock, so it is touched here only after the join.
  for (int fd : held_) ::close(fd);
  held_.clear();
  ::close(listenFd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  listenFd_ = -1;
  wake_[0] = wake_[1] = -1;
}

std::vector<std::string> FakePrinter::Jobs() const {
  std::lock_guard<std::mutex> l(lock_);
  return jobs_;
}

bool FakePrinter::WaitJobs(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> l(lock_);
  return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return jobs_.size() >= count; });
}

void FakePrinter::Loop() {
  while (!stop_.load()) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, 200) <= 0 || !(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    Serve(fd);
  }
}

void FakePrinter::Serve(int fd) {
  if (mode_ == Mode::NeverRead) {
    held_.push_back(fd);
    return;
  }
  std::string job;
  bool reset = false;
  char buffer[4096];
  while (!stop_.load()) {
    size_t want = sizeof buffer;
    if (mode_ == Mode::ResetAfter || mode_ == Mode::CloseAfter) {
      if (job.size() >= count_) {
        reset = mode_ == Mode::ResetAfter;
        break;
      }
      // Never reads past the limit: with count_ 5000 the reads ask for at most 4096, then 904
      // bytes.
      want = std::min(want, count_ - job.size());
    } else if (mode_ == Mode::Slow) {
      // A pause that only Stop cuts short, then one small step.
      pollfd w{wake_[0], POLLIN, 0};
      if (::poll(&w, 1, intervalMs_) > 0 || stop_.load()) break;
      want = std::min(want, count_);
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Hang-up and error also go on to recv, which reports the end; skipping them would make poll
    // return at once, over and over.
    if (::poll(p, 2, 200) <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = ::recv(fd, buffer, want, 0);
    if (n > 0) {
      job.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // the tool ended its side (or broke the connection)
  }
  if (reset) {
    // An abortive close: the tool sees a reset, not an end of the job.
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  ::close(fd);
  {
    // The job is filed after the close, so a caller woken by WaitJobs knows this side has ended. A
    // job cut short by Stop is filed too.
    std::lock_guard<std::mutex> l(lock_);
    jobs_.push_back(job);
  }
  cv_.notify_all();
}

}  // namespace fakeprinter
