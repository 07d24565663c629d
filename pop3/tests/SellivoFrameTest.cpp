// The POP3 main window created in this process (inside the test's network
// namespace) with an injected clock: the sweep's idle time-out, the refresh of
// the idle time by every command line, a session streaming a message is never
// cut, a timed-out session's QUIT (raw and through poplib) is never answered
// "+OK", and the forced close.

#include "platform/loop/Clock.h"
#include "platform/loop/EventLoop.h"
#include "pop3/MainFrame.h"
#include "pop3/SellivoProfile.h"
#include "pop3/tests/support/SellivoFixture.h"
#include "serverhost/LoginPenalty.h"
#include "serverhost/SessionThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ostrane::testing::PopClient;
using ostrane::testing::StoredMessage;
using ostrane::testing::WaitUntil;

// Runs a function on the loop it is sent to.
class Runner : public MessageTarget {
 public:
  LRESULT WindowProc(unsigned, WPARAM wParam, LPARAM) override {
    (*reinterpret_cast<std::function<void()>*>(wParam))();
    return 0;
  }
};

class SellivoFrameTest : public ostrane::testing::SellivoTest {
 protected:
  void SetUp() override {
    std::promise<EventLoop*> started;
    loopThread_ = std::thread([&] {
      EventLoop loop;
      auto frame = std::make_unique<CMainFrame>(SellivoProfile(), false);
      if (!frame->Create()) ADD_FAILURE() << "frame not created";
      frame_ = frame.get();
      started.set_value(&loop);
      while (!stop_) loop.RunOnce(20ms);
      // Every session has ended before the window it reads goes; the loop
      // keeps running meanwhile, as an ending session tells the window.
      const auto limit = std::chrono::steady_clock::now() + 10s;
      while (CSessionThread::LiveCount() != 0 && std::chrono::steady_clock::now() < limit) loop.RunOnce(20ms);
      loop.KillTimers(frame.get());
      frame.reset();
    });
    loop_ = started.get_future().get();
    ASSERT_TRUE(WaitUntil([] { return ostrane::testing::IsListening(ostrane::testing::kPopPort); }));
    // The probe above was a session too: wait until it has gone.
    ASSERT_TRUE(WaitUntil([] { return CSessionThread::LiveCount() == 0; }));
  }

  void TearDown() override {
    stop_ = true;
    loopThread_.join();
  }

  // Runs `work` on the main window's thread.
  void OnFrameThread(std::function<void()> work) {
    loop_->Send(Msg{&runner_, WM_USER, reinterpret_cast<WPARAM>(&work), 0});
  }

  std::unique_ptr<PopClient> LoggedIn() {
    auto client = std::make_unique<PopClient>();
    EXPECT_THAT(client->Line(), ::testing::StartsWith("+OK "));
    EXPECT_TRUE(client->Login("postmaster"));
    return client;
  }

  // Lets the clock run on and gives the sweep time to reach the sessions.
  void Advance(std::chrono::seconds seconds) {
    clock_.Advance(seconds);
    std::this_thread::sleep_for(150ms);
  }

  ManualClock clock_;
  ScopedClock scopedClock_{clock_};
  Runner runner_;
  std::atomic<bool> stop_{false};
  std::thread loopThread_;
  EventLoop* loop_ = nullptr;
  CMainFrame* frame_ = nullptr;
};

// A timed-out session is closed without a word: its QUIT, sent after the
// time-out, reads no "+OK", and the deletions it marked are not applied.
TEST_F(SellivoFrameTest, IdleSessionIsClosedSilentlyWithoutApplyingItsMarks) {
  const std::string stored = StoredMessage("Subject: kept\r\n\r\nbody\r\n");
  Append("postmaster", stored);
  const std::string box = BoxBytes("postmaster");
  auto client = LoggedIn();
  EXPECT_EQ(client->Command("DELE 1"), "+OK message 1 marked for deletion\r\n");
  Advance(121s);
  ASSERT_TRUE(WaitUntil([] { return CSessionThread::LiveCount() == 0; }, 20s));
  client->Send("QUIT\r\n");  // may fail: the connection is gone
  EXPECT_EQ(client->Line(), "<none>");
  EXPECT_TRUE(client->WaitForClose());
  EXPECT_EQ(BoxBytes("postmaster"), box);

  client = LoggedIn();
  EXPECT_EQ(client->Command("STAT"), "+OK 1 " + std::to_string(stored.size() - stored.find("\r\n") - 2) + "\r\n");
}

// The same with Python's poplib, which reads the first line after its QUIT as
// QUIT's answer: it must learn that the session failed.
TEST_F(SellivoFrameTest, PoplibQuitAfterTheTimeOutIsNotTakenForSuccess) {
  Append("postmaster", StoredMessage("Subject: kept\r\n\r\nbody\r\n"));
  const std::string box = BoxBytes("postmaster");
  const auto output = env_.root() / "poplib.txt";
  const std::string command = "/usr/bin/python3 " +
                              (ostrane::testing::SourceDir() / "pop3/tests/poplib_quit_after_wait.py").string() +
                              " 127.0.0.1 postmaster/example.test lorvex > " + output.string() + " 2>&1";
  FILE* poplib = ::popen(command.c_str(), "w");
  ASSERT_NE(poplib, nullptr);
  const bool ready =
      WaitUntil([&] { return ostrane::testing::FileBytes(output) == "ready\n"; }, 30s);
  if (ready) {
    Advance(121s);
    EXPECT_TRUE(WaitUntil([] { return CSessionThread::LiveCount() == 0; }, 20s));
  }
  std::fputs("\n", poplib);
  std::fflush(poplib);
  const int status = ::pclose(poplib);
  const std::string said = ostrane::testing::FileBytes(output);
  ASSERT_TRUE(ready) << said;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_THAT(said, ::testing::StartsWith("ready\nfailed ")) << said;
  EXPECT_EQ(BoxBytes("postmaster"), box);
}

// Within the limit nothing happens, and every command line starts it again.
TEST_F(SellivoFrameTest, EveryCommandLineRefreshesTheIdleTime) {
  auto client = LoggedIn();
  Advance(100s);
  EXPECT_EQ(client->Command("NOOP"), "+OK\r\n");
  Advance(30s);  // 130 s since the login, 30 s since the NOOP
  EXPECT_EQ(client->Command("STAT"), "+OK 0 0\r\n");
  Advance(119s);
  EXPECT_EQ(client->Command("NOOP"), "+OK\r\n");
  Advance(121s);
  EXPECT_EQ(client->Line(), "<none>");
  EXPECT_TRUE(client->WaitForClose());
}

TEST_F(SellivoFrameTest, SessionStreamingAMessageIsNeverCut) {
  std::string big = "Subject: big\r\n\r\n";
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + " of a message too big for the socket\r\n";
  Append("postmaster", StoredMessage(big));
  auto client = LoggedIn();
  ASSERT_TRUE(client->Send("RETR 1\r\n"));
  EXPECT_THAT(client->Line(), ::testing::MatchesRegex("\\+OK [0-9]+ octets\r\n"));
  Advance(1000s);  // the client reads nothing meanwhile
  EXPECT_EQ(client->Rest(), big + ".\r\n");
  EXPECT_EQ(client->Command("NOOP"), "+OK\r\n");
}

// 200 sessions of one address guessing, then the right password from that
// address: the answers go out one at a time in arrival order, the right
// password's right after the 200 wrong ones before it, and none of the
// sessions waiting their turn, however long, is cut as idle meanwhile.
TEST_F(SellivoFrameTest, RightPasswordBehindGuessersIsAnsweredInItsTurnAndNeverCutAsIdle) {
  constexpr std::size_t kGuessers = 200;
  constexpr char kAddress[] = "127.0.0.7";
  LoginPenalty& penalty = frame_->LoginPenalties();
  std::vector<std::unique_ptr<PopClient>> guessers;
  for (std::size_t i = 0; i < kGuessers; ++i) {
    guessers.push_back(std::make_unique<PopClient>(kAddress));
    ASSERT_THAT(guessers.back()->Line(), ::testing::StartsWith("+OK "));
    ASSERT_EQ(guessers.back()->Command("USER postmaster"), "+OK\r\n");
    ASSERT_TRUE(guessers.back()->Send("PASS guess" + std::to_string(i) + "\r\n"));
  }
  // The first guess, from an address without failures, is answered at once; the others wait.
  ASSERT_TRUE(WaitUntil([&] { return penalty.Waiting() == kGuessers - 1; }, 20s)) << penalty.Waiting();
  PopClient owner(kAddress);
  ASSERT_THAT(owner.Line(), ::testing::StartsWith("+OK "));
  ASSERT_EQ(owner.Command("USER postmaster"), "+OK\r\n");
  ASSERT_TRUE(owner.Send("PASS lorvex\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return penalty.Waiting() == kGuessers; }));

  // The waits add up to about 200 times 15 s, each counted from the answer
  // before; each step is longer than the idle limit, so every sweep finds the
  // waiting sessions long silent, and lets the next answer out.
  for (std::size_t step = 0; step < kGuessers + 10 && penalty.Waiting() > 0; ++step) {
    const std::size_t waiting = penalty.Waiting();
    Advance(130s);
    WaitUntil([&] { return penalty.Waiting() < waiting; });
  }
  EXPECT_EQ(owner.Line(), "+OK Maildrop locked and ready\r\n");
  // Every guess asked before it was answered before it: its answer waits already.
  for (std::size_t i = 0; i < kGuessers; ++i) {
    EXPECT_EQ(guessers[i]->Line(100ms), "-ERR Invalid login\r\n") << "guesser " << i;
  }
  EXPECT_EQ(owner.Command("STAT"), "+OK 0 0\r\n");
}

// At shutdown a session hears that it failed, and nothing after that: its
// marks are not applied.
TEST_F(SellivoFrameTest, ForcedCloseSaysTheSessionFailedAndCloses) {
  Append("postmaster", StoredMessage("Subject: kept\r\n\r\nbody\r\n"));
  const std::string box = BoxBytes("postmaster");
  auto client = LoggedIn();
  EXPECT_EQ(client->Command("DELE 1"), "+OK message 1 marked for deletion\r\n");
  OnFrameThread([&] { frame_->Box().CloseAllSessions(); });
  EXPECT_EQ(client->Line(), "-ERR System forces timeout.\r\n");
  EXPECT_EQ(client->Line(), "<none>");
  EXPECT_TRUE(client->WaitForClose());
  EXPECT_EQ(BoxBytes("postmaster"), box);
}

// A session sending a message at shutdown stops inside it: the client gets a
// part of the text without the final dot, and no reply line mixed into it.
TEST_F(SellivoFrameTest, ForcedCloseCutsAMessageWithoutWritingIntoIt) {
  std::string big = "Subject: big\r\n\r\n";
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + " of a message too big for the socket\r\n";
  Append("postmaster", StoredMessage(big));
  auto client = LoggedIn();
  ASSERT_TRUE(client->Send("RETR 1\r\n"));
  EXPECT_THAT(client->Line(), ::testing::MatchesRegex("\\+OK [0-9]+ octets\r\n"));
  OnFrameThread([&] { frame_->Box().CloseAllSessions(); });  // the client reads nothing meanwhile
  std::string received;
  for (std::string line; (line = client->Line()) != "<none>";) received += line;
  EXPECT_LT(received.size(), big.size());
  EXPECT_EQ(big.substr(0, received.size()), received);
}

}  // namespace
}  // namespace ostrane
