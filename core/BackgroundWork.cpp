/*
 * Runs a piece of work on a detached thread while the calling thread polls a progress dialog until
 * the work ends or the user cancels. Worker and waiter share a reference-counted job whose done
 * flag, set under its lock, is the sign of completion. The TLS request is built on top of this:
 * its worker writes into a second shared block, which the caller reads only after a Done outcome.
 * After a cancel both blocks live on until the worker lets go of them.
 */
#include "core/BackgroundWork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/UiServices.h"

namespace background {

namespace {

std::atomic<int> g_running{0};

// What the waiting GUI thread and the worker share; the worker keeps it alive after a cancel.
struct Job {
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
};

}  // namespace

int Running() { return g_running.load(); }

Outcome Run(std::function<void()> work, const wxString& title, const wxString& text, int longestSeconds) {
  auto job = std::make_shared<Job>();
  // Counted before the thread exists, so Running() already includes this work while its thread is
  // still starting.
  ++g_running;
  std::thread([job, work = std::move(work)]() mutable {
    {
      // What the work captured is released before the work counts as ended.
      std::function<void()> w = std::move(work);
      w();
    }
    {
      std::lock_guard<std::mutex> l(job->lock);
      job->done = true;
    }
    job->cv.notify_all();
    // The worker drops its hold on the job before the count falls, so a finished worker no longer
    // counted keeps no job alive.
    job.reset();
    --g_running;
  }).detach();

  const int longest = std::max(longestSeconds, 1);
  UiServices& ui = Ui();
  ui.ProgressBegin(title, text, longest);
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome = Outcome::Done;
  for (;;) {
    {
      std::unique_lock<std::mutex> l(job->lock);
      if (job->cv.wait_for(l, std::chrono::milliseconds(100), [&] { return job->done; })) break;
    }
    const int seconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    // The bar stays one below its maximum however long the work takes: with longest at 30, second
    // 45 still shows 29. The limit only scales the bar; it does not end the wait.
    if (!ui.ProgressUpdate(std::min(seconds, longest - 1), wxString())) {
      outcome = Outcome::Cancelled;
      break;
    }
  }
  ui.ProgressEnd();
  return outcome;
}

TlsReply TlsRequest(const std::string& host, uint16_t port, std::string caPem, std::string request, int capacity,
                    const wxString& title, const wxString& text, int longestSeconds) {
  struct Shared {
    std::vector<unsigned char> answer;
    int size = 0;
    bool ok = false;
    TlsStatus status = TlsStatus::Ok;
  };
  auto shared = std::make_shared<Shared>();
  shared->answer.resize(static_cast<size_t>(std::max(capacity, 0)));
  auto work = [shared, host, port, ca = std::move(caPem), request = std::move(request)]() mutable {
    int size = static_cast<int>(shared->answer.size());
    TlsStatus status = TlsStatus::Ok;
    const bool ok = SSLtransfer(host, port, ca, reinterpret_cast<const unsigned char*>(request.data()),
                                static_cast<int>(request.size()), shared->answer.data(), size, &status);
    // The request may hold an account's password: it does not outlive the request.
    std::fill(request.begin(), request.end(), '\0');
    shared->ok = ok;
    shared->status = status;
    shared->size = size;
  };

  TlsReply reply;
  reply.outcome = Run(std::move(work), title, text, longestSeconds);
  // After Done the worker has finished writing (its end was seen under the job's lock).
  if (reply.outcome != Outcome::Done) return reply;
  reply.answered = shared->ok;
  reply.status = shared->status;
  // Forced into the range from 0 to the buffer's length, so a negative size gives an empty answer.
  const int size = std::min(std::max(shared->size, 0), static_cast<int>(shared->answer.size()));
  reply.answer.assign(reinterpret_cast<const char*>(shared->answer.data()), static_cast<size_t>(size));
  reply.full = capacity > 0 && size >= capacity;
  return reply;
}

}  // namespace background
