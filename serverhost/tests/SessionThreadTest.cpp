#include "serverhost/SessionThread.h"

#include "platform/loop/Clock.h"
#include "serverhost/ServerMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrane {
namespace {

using namespace std::chrono_literals;

// A session that greets, answers the reset and the quit with short lines, and
// whose state the test sets.
class ScriptedSession : public CServerSession {
 public:
  ScriptedSession(CSessionThread& thread, const std::atomic<int>& state, std::atomic<int>& stateReads)
      : CServerSession(thread), state_(state), stateReads_(stateReads) {}
  void CmdRset() override { SendReply("RSET\r\n"); }
  void CmdQuit() override {
    SendReply("QUIT\r\n");
    Close();
    PostQuitMessage(0);
  }
  // An idle check asks for the state: counting the asks tells the test a check was made.
  int State() const override {
    ++stateReads_;
    return state_.load();
  }

 protected:
  void OnSend(int) override {
    if (!greeted_) SendReply("HELLO\r\n");
    greeted_ = true;
  }
  void QueueReply(std::string reply) override { Send(reply.data(), static_cast<int>(reply.size())); }

 private:
  const std::atomic<int>& state_;
  std::atomic<int>& stateReads_;
  bool greeted_ = false;
};

IdlePolicy SmtpPolicy() {
  IdlePolicy p;
  p.limitSeconds = 120;
  p.longLimitState = 4;
  p.longLimitSeconds = 240;
  p.idleReply = "250 Idle Time Out\r\n";
  p.forcedReply = "250 System forces timeout.\r\n";
  return p;
}

IdlePolicy Pop3Policy() {
  IdlePolicy p;
  p.limitSeconds = 120;
  p.exemptState = 3;
  p.idleReply = "+OK Idle Time Out\r\n";
  p.forcedReply = "+OK System forces timeout.\r\n";
  return p;
}

IdlePolicy AdminPolicy() {
  IdlePolicy p;
  p.limitSeconds = 240;
  p.idleReply = "+OK Idle Time Out\r\n";
  p.forcedReply = "+OK System forces timeout.\r\n";
  return p;
}

class SessionThreadTest : public ::testing::Test {
 protected:
  // The session thread reads the test's clock and state until its very end
  // (an idle cut stamps the time after its last reply), so the test waits for
  // the kernel to report the thread gone before they are destroyed.
  ~SessionThreadTest() override {
    if (peer_ >= 0) ::close(peer_);
    if (threadId_ == 0) return;
    ForceClose();
    const std::string task = "/proc/self/task/" + std::to_string(threadId_);
    for (int i = 0; i < 6000 && ::access(task.c_str(), F_OK) == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_NE(::access(task.c_str(), F_OK), 0) << "the session thread did not end";
  }

  // Starts a session thread on one end of a socket pair and waits for its greeting,
  // which comes after the thread stamped its activity time.
  void Start(const IdlePolicy& policy) {
    policy_ = policy;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    peer_ = fds[0];
    auto* thread = new CSessionThread(
        fds[1], [this](CSessionThread& t) { return std::make_unique<ScriptedSession>(t, state_, stateReads_); },
        WM_SMTP_IDLE_CHECK, policy_);
    ASSERT_TRUE(thread->CreateThread());
    thread_ = thread;  // valid until the test makes the session quit
    threadId_ = thread->ThreadId();
    ASSERT_EQ(Read(), "HELLO\r\n");
  }

  // Everything the session sends until it closes the connection (or 5 s pass).
  std::string ReadToEnd() {
    std::string all;
    for (std::string part; !(part = Read()).empty();) all += part;
    return all;
  }

  std::string Read() {
    pollfd p{peer_, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return {};
    char buffer[512];
    ssize_t n = ::read(peer_, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  // Advances the clock, then has the session thread make an idle check and
  // waits until it was made, so the next advance never comes before it.
  void IdleCheckAfter(int seconds) {
    clock_.Advance(std::chrono::seconds(seconds));
    const int before = stateReads_.load();
    ASSERT_TRUE(PostThreadMessage(threadId_, WM_SMTP_IDLE_CHECK, 0, 0));
    for (int i = 0; i < 3000 && stateReads_.load() == before; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_NE(stateReads_.load(), before) << "the idle check was not made";
  }

  // Asks for the forced time-out: it shows whether the session was still open.
  // (A session cut by an idle check may have ended its thread already.)
  void ForceClose() { PostThreadMessage(threadId_, WM_CLOSE, 0, 0); }

  ManualClock clock_;
  ScopedClock scopedClock_{clock_};
  IdlePolicy policy_;
  std::atomic<int> state_{0};
  std::atomic<int> stateReads_{0};
  int peer_ = -1;
  CSessionThread* thread_ = nullptr;
  pid_t threadId_ = 0;
};

struct IdleCase {
  const char* name;
  IdlePolicy (*policy)();
  int state;
  std::vector<int> checksAfter;  // seconds to advance before each idle check
  bool cut;
};

class IdleLimitTest : public SessionThreadTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleLimitTest, SessionIsCutOnlyWhenIdleLongerThanItsLimit) {
  const IdleCase& c = GetParam();
  state_ = c.state;
  Start(c.policy());
  for (int seconds : c.checksAfter) IdleCheckAfter(seconds);
  ForceClose();
  const std::string& reply = c.cut ? policy_.idleReply : policy_.forcedReply;
  EXPECT_EQ(ReadToEnd(), reply + "RSET\r\nQUIT\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, IdleLimitTest,
    ::testing::Values(
        IdleCase{"SmtpAtLimit", SmtpPolicy, 0, {120}, false},
        IdleCase{"SmtpPastLimit", SmtpPolicy, 0, {121}, true},
        // checks that find the session within its limit do not refresh its activity time
        IdleCase{"SmtpAcrossChecks", SmtpPolicy, 1, {60, 60, 1}, true},
        IdleCase{"SmtpDataAtLongLimit", SmtpPolicy, 4, {121, 119}, false},
        IdleCase{"SmtpDataPastLongLimit", SmtpPolicy, 4, {241}, true},
        IdleCase{"Pop3PastLimit", Pop3Policy, 2, {121}, true},
        IdleCase{"Pop3StreamingNeverCut", Pop3Policy, 3, {1000, 1000}, false},
        IdleCase{"AdminAtLimit", AdminPolicy, 0, {240}, false},
        IdleCase{"AdminPastLimit", AdminPolicy, 2, {241}, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SessionThreadTest, ExemptStateRefreshesTheActivityTime) {
  state_ = 3;
  Start(Pop3Policy());
  IdleCheckAfter(500);  // streaming: stamped now
  for (int i = 0; i < 500 && thread_->LastActivity() != clock_.Time(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(thread_->LastActivity(), clock_.Time());
  state_ = 2;
  IdleCheckAfter(120);  // 120 s since the stamp: still within the limit
  ForceClose();
  EXPECT_EQ(ReadToEnd(), "+OK System forces timeout.\r\nRSET\r\nQUIT\r\n");
}

TEST_F(SessionThreadTest, UnknownThreadMessagesAreSwallowedAndLateOnesIgnored) {
  Start(SmtpPolicy());
  ASSERT_TRUE(PostThreadMessage(threadId_, WM_USER + 99, 1, 2));
  ASSERT_TRUE(PostThreadMessage(threadId_, WM_TIMER, 0, 0));
  ForceClose();
  ForceClose();  // already queued behind the first: the closed session ignores it
  EXPECT_EQ(ReadToEnd(), "250 System forces timeout.\r\nRSET\r\nQUIT\r\n");
}

TEST_F(SessionThreadTest, ThreadEndsAndDeletesItselfAfterQuit) {
  Start(SmtpPolicy());
  ForceClose();
  ReadToEnd();
  for (int i = 0; i < 500 && CSessionThread::LiveCount() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(CSessionThread::LiveCount(), 0);
  EXPECT_FALSE(PostThreadMessage(threadId_, WM_CLOSE, 0, 0));
}

}  // namespace
}  // namespace ostrane
