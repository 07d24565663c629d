#include "platform/loop/EventLoop.h"

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <time.h>

#include "platform/loop/Clock.h"
#include "platform/loop/UiThread.h"
#include "platform/loop/tests/LoopTestSupport.h"

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using testing_support::RunUntil;

struct Delivery {
  unsigned message;
  WPARAM wParam;
  pid_t thread;
};

class RecordingTarget : public MessageTarget {
 public:
  std::vector<Delivery> got;
  std::function<void(unsigned, WPARAM)> onMessage;
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override {
    got.push_back({message, wParam, CurrentThreadId()});
    if (onMessage) onMessage(message, wParam);
    return lParam * 2;
  }
  std::vector<WPARAM> TimerIds() const {
    std::vector<WPARAM> ids;
    for (const Delivery& d : got)
      if (d.message == WM_TIMER) ids.push_back(d.wParam);
    return ids;
  }
};

class EventLoopTest : public ::testing::Test {
 protected:
  ManualClock clock;
  ScopedClock installed{clock};
  EventLoop loop;

  void Step(std::chrono::milliseconds d) {
    clock.Advance(d);
    loop.RunOnce(0ms);
  }
};

TEST_F(EventLoopTest, TimersFireInDueOrderRepeatAndStopWhenKilled) {
  RecordingTarget a, b;
  loop.SetTimer(&a, 1, 100ms);
  loop.SetTimer(&b, 2, 30ms);
  loop.SetTimer(&a, 3, 70ms);

  Step(29ms);
  EXPECT_TRUE(a.got.empty() && b.got.empty()) << "nothing is due before its interval";

  Step(71ms);  // t=100: all three due; earliest first
  EXPECT_EQ(b.TimerIds(), (std::vector<WPARAM>{2}));
  EXPECT_EQ(a.TimerIds(), (std::vector<WPARAM>{3, 1}));
  EXPECT_EQ(a.got[0].thread, CurrentThreadId());

  loop.KillTimer(&b, 2);
  Step(70ms);  // t=170: timer 3 again (rescheduled at 100 + 70); 2 is dead
  EXPECT_EQ(a.TimerIds(), (std::vector<WPARAM>{3, 1, 3}));
  EXPECT_EQ(b.TimerIds().size(), 1u);

  loop.KillTimers(&a);
  Step(1000ms);
  EXPECT_EQ(a.TimerIds().size(), 3u);
  EXPECT_EQ(b.TimerIds().size(), 1u);
}

TEST_F(EventLoopTest, OverdueTimerFiresOnceAndResetRestartsIt) {
  RecordingTarget t;
  loop.SetTimer(&t, 7, 10ms);
  Step(35ms);  // three intervals missed: one WM_TIMER, next due 10 ms after this round
  EXPECT_EQ(t.TimerIds().size(), 1u);
  Step(9ms);
  EXPECT_EQ(t.TimerIds().size(), 1u);
  Step(1ms);
  EXPECT_EQ(t.TimerIds().size(), 2u);

  // A handler that kills and sets its own timer (the sweep pattern) restarts the interval.
  t.onMessage = [&](unsigned message, WPARAM id) {
    if (message != WM_TIMER) return;
    loop.KillTimer(&t, id);
    loop.SetTimer(&t, 7, 50ms);
  };
  Step(10ms);
  EXPECT_EQ(t.TimerIds().size(), 3u);
  Step(49ms);
  EXPECT_EQ(t.TimerIds().size(), 3u);
  Step(1ms);
  EXPECT_EQ(t.TimerIds().size(), 4u);
}

TEST_F(EventLoopTest, DestroyedTargetGetsNoQueuedMessageOrTimer) {
  auto* victim = new RecordingTarget;
  RecordingTarget killer, witness;
  bool victimGone = false;
  killer.onMessage = [&](unsigned, WPARAM) {
    delete victim;
    victimGone = true;
  };
  loop.SetTimer(victim, 1, 10ms);
  loop.Post({&killer, WM_USER});
  loop.Post({victim, WM_USER + 1});  // queued behind the message that deletes it
  loop.Post({&witness, WM_USER + 2});
  Step(10ms);  // under ASan, a delivery to the deleted target would be reported
  EXPECT_TRUE(victimGone);
  EXPECT_EQ(witness.got.size(), 1u);

  // A target deleted inside its own handler while its timer is due in the same round.
  auto* self = new RecordingTarget;
  RecordingTarget later;
  loop.SetTimer(self, 1, 10ms);
  loop.SetTimer(self, 2, 10ms);
  loop.SetTimer(&later, 3, 10ms);
  self->onMessage = [&](unsigned, WPARAM) { delete self; };
  Step(10ms);
  EXPECT_EQ(later.TimerIds().size(), 1u);
}

TEST_F(EventLoopTest, PreTranslateSeesEveryMessageFirst) {
  RecordingTarget t;
  std::vector<std::pair<MessageTarget*, unsigned>> seen;
  loop.SetPreTranslate([&](const Msg& m) {
    seen.emplace_back(m.target, m.message);
    return m.message == WM_USER + 1;  // consume this one only
  });
  loop.Post({nullptr, WM_USER + 1});
  loop.Post({nullptr, WM_USER + 2});  // not consumed: a thread message nobody handles is dropped
  loop.Post({&t, WM_USER + 1});
  loop.Post({&t, WM_USER + 3});
  loop.SetTimer(&t, 9, 5ms);
  Step(5ms);
  std::vector<std::pair<MessageTarget*, unsigned>> expected{
      {nullptr, WM_USER + 1}, {nullptr, WM_USER + 2}, {&t, WM_USER + 1}, {&t, WM_USER + 3}, {&t, WM_TIMER}};
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(t.got.size(), 2u);
  EXPECT_EQ(t.got[0].message, WM_USER + 3);
  EXPECT_EQ(t.got[1].message, WM_TIMER);
}

TEST_F(EventLoopTest, PostedAndSentMessagesFromAnotherThreadRunOnTheOwner) {
  RecordingTarget t;
  std::promise<LRESULT> sendResult;
  std::thread other([&] {
    EXPECT_TRUE(loop.Post({&t, WM_USER + 1, 5}));
    // Send blocks until the owner ran it; by then the posted message ran too
    // (it was queued first) and the handler's result comes back.
    sendResult.set_value(loop.Send({&t, WM_USER + 2, 6, 21}));
  });
  auto answer = sendResult.get_future();
  ASSERT_TRUE(RunUntil(loop, [&] { return answer.wait_for(0s) == std::future_status::ready; }));
  other.join();
  EXPECT_EQ(answer.get(), 42);
  ASSERT_EQ(t.got.size(), 2u);
  for (const Delivery& d : t.got) EXPECT_EQ(d.thread, CurrentThreadId());

  // On the owner thread Send is a direct call.
  EXPECT_EQ(loop.Send({&t, WM_USER + 3, 0, 4}), 8);
  EXPECT_EQ(t.got.size(), 3u);
}

TEST_F(EventLoopTest, QuitEndsRunWithItsCodeAndReleasesWaitingSenders) {
  RecordingTarget t;
  t.onMessage = [](unsigned message, WPARAM) {
    if (message == WM_USER) PostQuitMessage(17);
  };
  loop.Post({&t, WM_USER});
  loop.Post({&t, WM_USER + 1});  // after the quitting dispatch: never delivered
  EXPECT_EQ(loop.Run(), 17);
  EXPECT_EQ(t.got.size(), 1u);
  EXPECT_FALSE(loop.RunOnce(0ms));
  EXPECT_FALSE(loop.Post({&t, WM_USER + 2}));
  std::thread other([&] { EXPECT_EQ(loop.Send({&t, WM_USER + 3, 0, 1}), 0); });
  other.join();  // a loop that ended never leaves a sender waiting
}

TEST_F(EventLoopTest, SendToLoopThatQuitsWhileWaitingReturnsZero) {
  RecordingTarget t;
  std::promise<LRESULT> result;
  std::thread other([&] { result.set_value(loop.Send({&t, WM_USER, 0, 1})); });
  auto answer = result.get_future();
  std::this_thread::sleep_for(50ms);  // let the Send reach the queue (the result is 0 either way)
  loop.Quit(0);  // before the loop ran the sent message
  other.join();
  EXPECT_EQ(answer.get(), 0);
  EXPECT_TRUE(t.got.empty());
}

double ThreadCpuSeconds(std::thread& th) {
  clockid_t id;
  pthread_getcpuclockid(th.native_handle(), &id);
  timespec ts{};
  clock_gettime(id, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST(EventLoopManualClockTest, RunningLoopSleepsUntilAdvanceMakesATimerDue) {
  ManualClock clock;
  ScopedClock installed(clock);
  RecordingTarget t;
  std::promise<EventLoop*> created;
  std::promise<void> fired;
  std::thread owner([&] {
    EventLoop loop;
    t.onMessage = [&](unsigned, WPARAM) {
      fired.set_value();
      PostQuitMessage(0);
    };
    loop.SetTimer(&t, 1, std::chrono::hours(1));
    created.set_value(&loop);
    loop.Run();
  });
  created.get_future().get();
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(ThreadCpuSeconds(owner), 0.05) << "the loop must sleep, not poll the clock";
  clock.Advance(std::chrono::hours(1));
  EXPECT_EQ(fired.get_future().wait_for(5s), std::future_status::ready);
  owner.join();
}

}  // namespace
}  // namespace ostrane
