// A label printer for tests: a TCP listener on 127.0.0.1 that takes label jobs the way the tool
// meets a printer on the network, or fails to.
//
// - Record: reads each connection until the tool ends its side, keeps every byte as one job and
//   then closes its own side (as a printer does once the job is in).
// - NeverRead: accepts and holds each connection without reading a byte.
// - ResetAfter: reads `resetAfter` bytes of a job, then resets the connection (a printer that
//   crashes or is switched off mid-job).
// - CloseAfter: reads `count` bytes of a job, then closes the connection the ordinary way, the
//   rest of the job unread (a printer that gives up on a job it cannot parse). The system's TCP
//   answers the unread rest with a reset, which is all the tool can see of it.
// - Slow: takes the whole job, but only `count` bytes every `intervalMs` (a printer busy
//   printing while it reads), then closes its side as Record does.
// A port with no listener at all is UnusedPort().
//
// Connections are served one after another on a thread of the printer, as a printer takes one
// job at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakeprinter {

class FakePrinter {
 public:
  enum class Mode { Record, NeverRead, ResetAfter, CloseAfter, Slow };

  // `count`: the bytes read before the reset (ResetAfter) or the close (CloseAfter), or the bytes
  // taken at each step (Slow; 0 counts as 1). `intervalMs`: Slow's pause before each step.
  explicit FakePrinter(Mode mode = Mode::Record, size_t count = 0, int intervalMs = 0);
  ~FakePrinter();
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  // Listens on 127.0.0.1 (port 0: a free one). False when it cannot.
  bool Start(uint16_t port = 0);
  void Stop();
  uint16_t Port() const { return port_; }

  // The bytes of each connection, in order of arrival (a connection counts once it ended; a reset
  // one holds what was read before the reset).
  std::vector<std::string> Jobs() const;
  // Waits until `count` connections ended, at most timeoutMs.
  bool WaitJobs(size_t count, int timeoutMs) const;
  int Accepted() const { return accepted_.load(); }

  // A loopback port on which nothing listens (bound for a moment, then released).
  static uint16_t UnusedPort();

 private:
  void Loop();
  void Serve(int fd);

  const Mode mode_;
  const size_t count_;
  const int intervalMs_;
  int listenFd_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  mutable std::mutex lock_;
  mutable std::condition_variable cv_;
  std::vector<std::string> jobs_;
  std::vector<int> held_;  // NeverRead: connections kept open until Stop
  std::thread thread_;
};

}  // namespace fakeprinter
