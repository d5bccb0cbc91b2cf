// Work run off the GUI thread under the GUI seam's progress dialog: the result of work that
// ended, Cancel giving control back while the work goes on by itself, and one request to a
// server with an answer that fills the buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/BackgroundWork.h"
#include "support/ScriptedUi.h"
#include "tools/tls-test-server/TlsTestServer.h"

namespace {

// Polls up to 500 times, 10 ms apart, so about 5 seconds at most. The count is read afresh at the
// end, so work that never finishes gives false instead of hanging the test.
bool WaitIdle() {
  for (int i = 0; i < 500 && background::Running() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return background::Running() == 0;
}

TEST(BackgroundWork, RunsTheWorkOffTheCallingThreadUnderAProgressDialog) {
  ScriptedUi ui;
  // Shared and captured by value, so the flags stay alive for as long as the work does, even if it
  // outlives the call to Run.
  auto result = std::make_shared<std::atomic<int>>(0);
  const std::thread::id caller = std::this_thread::get_id();
  auto otherThread = std::make_shared<std::atomic<bool>>(false);
  const background::Outcome outcome = background::Run(
      [result, otherThread, caller] {
        // Keeps the work busy long enough for the dialog to be updated at least once, which the
        // ProgressUpdate count below relies on.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        *otherThread = std::this_thread::get_id() != caller;
        *result = 42;
      },
      "Title", "Working...", 5);
  EXPECT_EQ(outcome, background::Outcome::Done);
  EXPECT_EQ(result->load(), 42);
  EXPECT_TRUE(otherThread->load());
  ASSERT_NE(ui.Last("ProgressBegin"), nullptr);
  EXPECT_EQ(ui.Last("ProgressBegin")->title, "Title");
  EXPECT_EQ(ui.Last("ProgressBegin")->value, 5);
  EXPECT_GE(ui.Count("ProgressUpdate"), 1) << "the window stays painted while it waits";
  EXPECT_FALSE(ui.ProgressActive());
  EXPECT_TRUE(WaitIdle());
}

TEST(BackgroundWork, CancelReturnsAtOnceAndTheWorkEndsOnItsOwn) {
  ScriptedUi ui;
  // Holds the work back until the test opens it. It is opened only after Run has returned, so the
  // work cannot have finished by then and the checks on finished and Running() do not depend on
  // timing.
  struct Latch {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
  };
  auto latch = std::make_shared<Latch>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  ui.CancelProgressAt(2);
  const background::Outcome outcome = background::Run(
      [latch, finished] {
        std::unique_lock<std::mutex> l(latch->m);
        latch->cv.wait(l, [&] { return latch->open; });
        *finished = true;
      },
      "Title", "Working...", 30);
  EXPECT_EQ(outcome, background::Outcome::Cancelled);
  EXPECT_FALSE(finished->load()) << "the caller did not wait for the work";
  EXPECT_FALSE(ui.ProgressActive());
  EXPECT_GE(background::Running(), 1);
  {
    // The flag changes under the mutex so that the work cannot test it, find it false and then
    // miss the notification before it starts to wait.
    std::lock_guard<std::mutex> l(latch->m);
    latch->open = true;
  }
  latch->cv.notify_all();
  EXPECT_TRUE(WaitIdle());
  EXPECT_TRUE(finished->load());
}

TEST(BackgroundWork, ARequestGetsItsAnswerAndAFullBufferIsFlagged) {
  ScriptedUi ui;
  const tlstest::Pki pki = tlstest::MakePki({"localhost"}, {"127.0.0.1"});
  tlstest::Server server(pki);
  // The replies are queued in order: 17 bytes, which fit the limit of 64, then 100 bytes, of which
  // 64 come back with full set.
  server.Push(tlstest::Reply::Text("{\"SN\":\"C5D6E7F8\"}"));
  server.Push(tlstest::Reply::Text(std::string(100, 'x')));
  std::string error;
  ASSERT_TRUE(server.Start(0, &error)) << error;

  background::TlsReply reply =
      background::TlsRequest("127.0.0.1", server.Port(), pki.caCertPem, "{\"Op\":\"Production\"}\r\n", 64, "T", "t", 26);
  EXPECT_EQ(reply.outcome, background::Outcome::Done);
  EXPECT_TRUE(reply.answered);
  EXPECT_FALSE(reply.full);
  EXPECT_EQ(reply.answer, "{\"SN\":\"C5D6E7F8\"}");
  ASSERT_TRUE(server.WaitHandled(1, 5000));
  EXPECT_EQ(server.Received().at(0), "{\"Op\":\"Production\"}\r\n");

  reply = background::TlsRequest("127.0.0.1", server.Port(), pki.caCertPem, "{}\r\n", 64, "T", "t", 26);
  EXPECT_TRUE(reply.answered);
  EXPECT_TRUE(reply.full) << "an answer that fills the buffer may have been cut short";
  EXPECT_EQ(reply.answer.size(), 64u);

  // A server the CA does not vouch for gets nothing and says why.
  const tlstest::Pki other = tlstest::MakePki({"localhost"}, {"127.0.0.1"});
  reply = background::TlsRequest("127.0.0.1", server.Port(), other.caCertPem, "{}\r\n", 64, "T", "t", 26);
  // Done says only that the work ran to its end; whether the request succeeded is told by answered
  // and status. The new Pki has the same names, so only its CA differs.
  EXPECT_EQ(reply.outcome, background::Outcome::Done);
  EXPECT_FALSE(reply.answered);
  EXPECT_NE(reply.status, TlsStatus::Ok);
  EXPECT_TRUE(reply.answer.empty());
  EXPECT_TRUE(WaitIdle());
}

}  // namespace
