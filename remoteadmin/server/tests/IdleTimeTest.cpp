// The 240-second idle limit of administration sessions, on an injected clock:
// the server's own main window and listener run in this process, the sweep
// timer and the activity times read the manual clock. Every command line
// refreshes the activity time, so only a session that stays silent is cut.

#include "platform/loop/Clock.h"
#include "platform/loop/EventLoop.h"
#include "remoteadmin/server/DunmereProfile.h"
#include "remoteadmin/server/MainFrame.h"
#include "remoteadmin/server/tests/support/AdminClient.h"
#include "serverhost/LoginPenalty.h"
#include "serverhost/SessionThread.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrane::dunmere::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ostrane::testing::WaitUntil;

class IdleTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.SeedFirstInstallation();
    std::promise<EventLoop*> started;
    main_ = std::thread([this, &started] {
      EventLoop loop;
      CMainFrame frame(DunmereProfile(), false, false);
      frame.Create();
      frame_ = &frame;
      started.set_value(&loop);
      loop.Run();
    });
    loop_ = started.get_future().get();
    ASSERT_TRUE(WaitUntil([] { return ostrane::testing::IsListening(kAdminPort); }));
    ASSERT_TRUE(WaitUntil([] { return CSessionThread::LiveCount() == 0; }));  // the probe's session is gone
  }

  void TearDown() override {
    EXPECT_TRUE(WaitUntil([] { return CSessionThread::LiveCount() == 0; }));
    loop_->Quit(0);
    main_.join();
  }

  // Moves the clock on, then gives the sweep it makes due time to reach the sessions.
  void Advance(std::chrono::seconds by) {
    clock_.Advance(by);
    std::this_thread::sleep_for(300ms);
  }

  static void ExpectCutForIdleness(AdminClient& client) {
    EXPECT_EQ(client.ReadLine(), "+OK Idle Time Out");
    EXPECT_EQ(client.ReadLine(), "+ Reset complete.");
    EXPECT_EQ(client.ReadLine(), "+ Closing connection. Goodbye.");
    EXPECT_TRUE(client.WaitForClose());
  }

  ManualClock clock_;
  ScopedClock installed_{clock_};
  ostrane::testing::IsolatedRunEnvironment env_;
  ostrane::testing::TestDatabase db_;
  std::thread main_;
  EventLoop* loop_ = nullptr;
  CMainFrame* frame_ = nullptr;
};

TEST_F(IdleTimeTest, ASilentSessionIsCutAfter240Seconds) {
  AdminClient client;
  ASSERT_THAT(client.Greeting(), HasSubstr("Admin Server Ready."));
  Advance(240s);  // not more than the limit yet
  EXPECT_THAT(client.Command("NOOP", 1), ElementsAre("+ OK"));
  Advance(241s);
  ExpectCutForIdleness(client);
}

TEST_F(IdleTimeTest, EveryCommandLineRefreshesTheActivityTime) {
  AdminClient client;
  client.Greeting();
  client.Login();
  client.Lock(0, "example.test");
  EXPECT_THAT(client.Command("ADDFWD fw pw 0", 1), ElementsAre("+ 3 Forward added successfully."));
  for (int i = 0; i < 4; ++i) {
    Advance(200s);  // 800 s in all: far past the limit since the connection began
    EXPECT_THAT(client.Command("QUEFWD a" + std::to_string(i) + "@x.test", 1), ElementsAre("+ Qued Forward Addr"));
  }
  EXPECT_THAT(client.Command("INSERTFWD", 1), ElementsAre("+ Forward Addresses Updated"));
  // Unfinished lines and over-long ones count as well: the administrator is there.
  Advance(200s);
  EXPECT_THAT(client.Command(std::string(300, 'x'), 1), ElementsAre("- Buffer overflow"));
  Advance(200s);
  EXPECT_THAT(client.Command("NOOP", 1), ElementsAre("+ OK"));
  Advance(241s);
  ExpectCutForIdleness(client);
}

// Guessers from one address, then the administrator's right password from
// it: the answers go out one at a time in arrival order, the administrator's
// right after the wrong ones before it, and no session waiting its turn is
// cut as idle meanwhile, however long it waits.
TEST_F(IdleTimeTest, RightPasswordBehindGuessersIsAnsweredInItsTurnAndNeverCutAsIdle) {
  constexpr std::size_t kGuessers = 20;
  constexpr char kAddress[] = "127.0.0.7";
  LoginPenalty& penalty = frame_->LoginPenalties();
  std::vector<std::unique_ptr<AdminClient>> guessers;
  for (std::size_t i = 0; i < kGuessers; ++i) {
    guessers.push_back(std::make_unique<AdminClient>(kAddress));
    ASSERT_THAT(guessers.back()->Greeting(), HasSubstr("Admin Server Ready."));
    ASSERT_THAT(guessers.back()->Command("USER postmaster", 1), ElementsAre("+ User identified. Please enter PASS"));
    ASSERT_TRUE(guessers.back()->SendRaw("PASS guess" + std::to_string(i) + "\r\n"));
  }
  // The first guess, from an address without failures, is answered at once; the others wait.
  ASSERT_TRUE(WaitUntil([&] { return penalty.Waiting() == kGuessers - 1; }, 20s)) << penalty.Waiting();
  AdminClient admin(kAddress);
  ASSERT_THAT(admin.Greeting(), HasSubstr("Admin Server Ready."));
  ASSERT_THAT(admin.Command("USER postmaster", 1), ElementsAre("+ User identified. Please enter PASS"));
  ASSERT_TRUE(admin.SendRaw("PASS lorvex\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return penalty.Waiting() == kGuessers; }));

  // Each step is past the idle limit and lets the next answer out.
  for (std::size_t step = 0; step < kGuessers + 10 && penalty.Waiting() > 0; ++step) {
    const std::size_t waiting = penalty.Waiting();
    Advance(250s);
    WaitUntil([&] { return penalty.Waiting() < waiting; });
  }
  EXPECT_EQ(admin.ReadLine(), "+ Full Admin Server Secured.... ready to proceed.");
  for (std::size_t i = 0; i < kGuessers; ++i) EXPECT_EQ(guessers[i]->ReadLine(100ms), "- Invalid Login.") << i;
  EXPECT_THAT(admin.Command("NOOP", 1), ElementsAre("+ OK"));
  ASSERT_THAT(admin.Command("QUIT", 1), ElementsAre("+ Closing connection. Goodbye."));
}

}  // namespace
}  // namespace ostrane::dunmere::testing
