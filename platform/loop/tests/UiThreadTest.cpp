/*
 * Checks the UiThread lifecycle. ProbeThread writes each hook it runs into a Log that the test
 * owns, because the thread object deletes itself when it ends. Each test creates the thread
 * suspended so it can read Handle and ThreadId before the thread could end, then resumes it. It
 * then waits at most five seconds on the `deleted` promise before it compares what was logged.
 */
#include "platform/loop/UiThread.h"

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ostrane {
namespace {

using namespace std::chrono_literals;

// Records what happens on the thread; its destructor (auto-delete) reports the end.
class ProbeThread : public UiThread {
 public:
  // Outlives the ProbeThread that writes to it; the test reads it only after `deleted` is set, and
  // Add locks `mu` for each event.
  struct Log {
    std::mutex mu;
    std::vector<std::string> events;
    unsigned handleSeenInside = 0;
    pid_t tidSeenInside = 0;
    int exitCodeSeen = -1;
    std::promise<void> deleted;
    void Add(const std::string& e) {
      std::lock_guard lock(mu);
      events.push_back(e);
    }
  };

  ProbeThread(Log& log, bool init) : log_(log), init_(init) {}
  ~ProbeThread() override {
    log_.Add("deleted");
    log_.deleted.set_value();
  }

  // Records the handle and thread id as seen from inside the thread, which the test compares with
  // what the creator read. Returning `init_` (false) takes the path that skips the message loop.
  bool InitInstance() override {
    log_.handleSeenInside = CurrentThreadHandle();
    log_.tidSeenInside = CurrentThreadId();
    log_.Add("init");
    return init_;
  }
  // Consumes every message. WM_CLOSE posts quit with its wParam as the code, which ExitInstance
  // reads back through QuitCode (9 in the first test).
  bool PreTranslateMessage(const Msg& m) override {
    log_.Add("message " + std::to_string(m.message));
    if (m.message == WM_CLOSE) PostQuitMessage(static_cast<int>(m.wParam));
    return true;
  }
  int ExitInstance() override {
    log_.exitCodeSeen = QuitCode();
    log_.Add("exit");
    return UiThread::ExitInstance();
  }

 private:
  Log& log_;
  bool init_;
};

TEST(UiThreadTest, RunsInitLoopExitThenDeletesItselfAndStopsTakingMessages) {
  // The test's own thread has handle 1, so any created thread's handle must be above it.
  EXPECT_EQ(CurrentThreadHandle(), 1u);
  ProbeThread::Log log;
  auto* thread = new ProbeThread(log, true);
  ASSERT_TRUE(thread->CreateThread(true));  // suspended: safe to read it before it could end
  const unsigned handle = thread->Handle();
  const pid_t tid = thread->ThreadId();
  EXPECT_GT(handle, 1u);
  EXPECT_NE(tid, CurrentThreadId());
  EXPECT_NE(thread->Loop(), nullptr);
  // Posted while the thread is suspended, yet logged after "init": the queue exists as soon as
  // CreateThread returns.
  EXPECT_TRUE(PostThreadMessage(tid, WM_USER + 1, 0, 0));  // queued before InitInstance, run by the loop
  thread->ResumeThread();
  EXPECT_TRUE(PostThreadMessage(tid, WM_CLOSE, 9, 0));

  ASSERT_EQ(log.deleted.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(log.handleSeenInside, handle);
  EXPECT_EQ(log.tidSeenInside, tid);
  EXPECT_EQ(log.exitCodeSeen, 9);
  std::vector<std::string> expected{"init", "message " + std::to_string(WM_USER + 1),
                                    "message " + std::to_string(WM_CLOSE), "exit", "deleted"};
  EXPECT_EQ(log.events, expected);
  // Once the thread has deleted itself, posting to its old id fails.
  EXPECT_FALSE(PostThreadMessage(tid, WM_USER + 2, 0, 0)) << "the thread has ended";
}

// With InitInstance false, no message is taken, yet ExitInstance and the destructor still run.
TEST(UiThreadTest, FailedInitInstanceStillRunsExitInstance) {
  ProbeThread::Log log;
  ASSERT_TRUE((new ProbeThread(log, false))->CreateThread());
  ASSERT_EQ(log.deleted.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(log.events, (std::vector<std::string>{"init", "exit", "deleted"}));
}

TEST(UiThreadTest, HandlesIncreaseAndAreNeverReused) {
  ProbeThread::Log first, second;
  auto* a = new ProbeThread(first, false);
  auto* b = new ProbeThread(second, false);
  ASSERT_TRUE(a->CreateThread(true));
  ASSERT_TRUE(b->CreateThread(true));
  const unsigned ha = a->Handle(), hb = b->Handle();
  EXPECT_GT(ha, 1u);
  // Two threads created in a row get consecutive handles.
  EXPECT_EQ(hb, ha + 1);
  EXPECT_FALSE(a->CreateThread()) << "a thread starts once";
  a->ResumeThread();
  b->ResumeThread();
  ASSERT_EQ(first.deleted.get_future().wait_for(5s), std::future_status::ready);
  ASSERT_EQ(second.deleted.get_future().wait_for(5s), std::future_status::ready);

  ProbeThread::Log third;
  auto* c = new ProbeThread(third, false);
  ASSERT_TRUE(c->CreateThread(true));
  // Handle c is one past b even though a and b have ended, so ended handles are not given out
  // again.
  EXPECT_EQ(c->Handle(), hb + 1);
  c->ResumeThread();
  ASSERT_EQ(third.deleted.get_future().wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace ostrane
