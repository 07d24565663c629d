// The turns of answers to passwords, on a time line the test moves by hand:
// each request is played the way a session plays it (it waits for the time
// it is told, reports that the time came, and answers or waits on), and may
// hang up at a given moment.

#include "serverhost/LoginPenalty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Ticket = LoginPenalty::Ticket;

struct Login {
  Login(std::string from, std::string to, bool isRight, milliseconds when,
        std::optional<milliseconds> ends = std::nullopt)
      : address(std::move(from)), account(std::move(to)), right(isRight), at(when), hangUp(ends) {}

  std::string address;
  std::string account;
  bool right = false;
  milliseconds at{0};
  std::optional<milliseconds> hangUp;  // the session ends then, unless answered before
};

// Plays requests on one table; each one's answer time, or nothing when it hung up first.
class Play {
 public:
  explicit Play(LoginPenalty& penalty) : penalty_(penalty) {}

  std::vector<std::optional<milliseconds>> Run(const std::vector<Login>& logins) {
    const std::size_t first = logins_.size();
    for (const Login& login : logins) {
      const std::size_t index = logins_.size();
      logins_.push_back(login);
      answered_.emplace_back();
      tickets_.push_back(0);
      done_.push_back(false);
      events_.emplace(login.at, Event{Event::kAsk, index});
      if (login.hangUp) events_.emplace(*login.hangUp, Event{Event::kHangUp, index});
    }
    while (!events_.empty()) {
      auto next = events_.begin();
      const milliseconds at = next->first;
      const Event event = next->second;
      events_.erase(next);
      Handle(event, at);
    }
    return {answered_.begin() + static_cast<std::ptrdiff_t>(first), answered_.end()};
  }

 private:
  struct Event {
    enum Kind { kAsk, kTurn, kHangUp } kind;
    std::size_t index;
  };

  LoginPenalty::TimePoint Time(milliseconds at) const { return start_ + at; }
  milliseconds Since(LoginPenalty::TimePoint time) const {
    return std::chrono::duration_cast<milliseconds>(time - start_);
  }

  void Handle(const Event& event, milliseconds at) {
    const std::size_t i = event.index;
    if (done_[i]) return;
    const Login& login = logins_[i];
    switch (event.kind) {
      case Event::kAsk: {
        auto onTurn = [this, i](LoginPenalty::TimePoint due) { events_.emplace(Since(due), Event{Event::kTurn, i}); };
        const auto request = penalty_.Ask(login.address, login.account, onTurn, Time(at));
        tickets_[i] = request.ticket;
        if (request.due) events_.emplace(Since(*request.due), Event{Event::kTurn, i});
        break;
      }
      case Event::kTurn: {
        const auto due = penalty_.Reached(tickets_[i], Time(at));
        if (!due) break;
        if (Since(*due) > at) {
          events_.emplace(Since(*due), Event{Event::kTurn, i});
          break;
        }
        answered_[i] = at;
        done_[i] = true;
        penalty_.Answered(tickets_[i], Time(at), !login.right);
        break;
      }
      case Event::kHangUp:
        done_[i] = true;
        penalty_.Withdraw(tickets_[i], Time(at));
        break;
    }
  }

  LoginPenalty& penalty_;
  const LoginPenalty::TimePoint start_ = std::chrono::steady_clock::now();
  std::multimap<milliseconds, Event> events_;  // equal times in the order they were made
  std::vector<Login> logins_;
  std::vector<std::optional<milliseconds>> answered_;
  std::vector<Ticket> tickets_;
  std::vector<bool> done_;
};

using Times = std::vector<std::optional<milliseconds>>;

struct TurnCase {
  const char* name;
  std::vector<Login> logins;
  Times answered;
};

void PrintTo(const TurnCase& c, std::ostream* out) { *out << c.name; }

class LoginTurnsTest : public ::testing::TestWithParam<TurnCase> {};

// Waits: 2 s after an address's first failure, doubling up to 15 s; one
// answer a second per account.
const TurnCase kTurnCases[] = {
    {"FreshAddressOfAQuietAccountIsAnsweredAtOnceRightOrWrong",
     {{"127.9.0.1", "a", false, 0ms}, {"127.9.0.2", "b", true, 0ms}},
     {0ms, 0ms}},
    {"AnAddressWaitsAfterEachFailureRightOrWrong",
     // Queued behind one another from one address: 2 s after the first
     // failure, 4 s after the second; the right password waits the same.
     {{"127.9.0.1", "a", false, 0ms}, {"127.9.0.1", "a", false, 0ms}, {"127.9.0.1", "a", true, 0ms},
      {"127.9.0.1", "a", false, 6500ms}},
     {0ms, 2000ms, 6000ms, 6500ms}},  // the right password cleared the address
    {"TheWaitDoublesUpToFifteenSeconds",
     {{"127.9.0.1", "a", false, 0ms}, {"127.9.0.1", "b", false, 0ms}, {"127.9.0.1", "c", false, 0ms},
      {"127.9.0.1", "d", false, 0ms}, {"127.9.0.1", "e", false, 0ms}, {"127.9.0.1", "f", false, 0ms}},
     {0ms, 2000ms, 6000ms, 14000ms, 29000ms, 44000ms}},
    {"AnAccountAnswersOneASecondRightOrWrongWhateverTheAddresses",
     {{"127.9.1.1", "v", false, 0ms}, {"127.9.1.2", "v", true, 0ms}, {"127.9.1.3", "v", false, 0ms},
      {"127.9.1.4", "v", true, 0ms}, {"127.9.1.5", "other", false, 0ms}},
     {0ms, 1000ms, 2000ms, 3000ms, 0ms}},
    {"AnAddressThatLoggedInBeforeIsAnsweredAtOnceWhileTheAccountIsGuessed",
     {{"127.9.2.1", "v", true, 0ms},  // the owner logs in
      {"127.9.2.2", "v", false, 100ms}, {"127.9.2.3", "v", false, 100ms}, {"127.9.2.4", "v", false, 100ms},
      {"127.9.2.1", "v", true, 200ms},   // the owner again: at once
      {"127.9.2.1", "v", false, 300ms},  // and a typo of the owner's: at once too
      {"127.9.2.5", "v", true, 200ms}},  // the right password from elsewhere waits its turn
     {0ms, 1000ms, 2000ms, 3000ms, 200ms, 300ms, 4000ms}},
    {"AnOwnersSessionsOpenedTogetherWaitForNoAccountTurnOnceOneLoggedIn",
     // Asked together, before any answer: once one logged in, the address
     // has logged in before when the next one's address turn comes.
     {{"127.9.6.1", "v", true, 0ms}, {"127.9.6.1", "v", true, 0ms}, {"127.9.6.1", "v", true, 0ms},
      {"127.9.6.2", "v", false, 0ms}, {"127.9.6.2", "v", true, 0ms}, {"127.9.6.2", "v", true, 0ms}},
     {0ms, 0ms, 0ms, 1000ms, 3000ms, 3000ms}},  // a failure first: its address waits, then one account turn
    {"HangingUpLetsNoAnswerComeSoonerThanTheAccountsPace",
     {{"127.9.3.1", "v", false, 0ms},
      {"127.9.3.2", "v", false, 100ms, 200ms},  // hangs up while it waits
      {"127.9.3.3", "v", true, 300ms, 400ms},
      {"127.9.3.4", "v", true, 500ms},
      {"127.9.3.5", "v", false, 600ms}},
     {0ms, std::nullopt, std::nullopt, 1000ms, 2000ms}},
    {"AnAddresssWaitHoldsUpNoOtherAddress",
     {{"127.9.4.1", "v", false, 0ms}, {"127.9.4.1", "v", false, 100ms}, {"127.9.4.2", "v", true, 500ms}},
     {0ms, 2000ms, 1000ms}},
    {"AWithdrawnRequestCountsAgainstItsAddressRightOrWrong",
     {{"127.9.5.1", "v", false, 0ms},
      {"127.9.5.2", "v", true, 100ms, 200ms},  // the right password, hung up before its turn
      {"127.9.5.2", "w", true, 300ms}},         // waits as after a failure, from the hang-up
     {0ms, std::nullopt, 2200ms}},
};

TEST_P(LoginTurnsTest, AnswerTimes) {
  LoginPenalty penalty;
  EXPECT_EQ(Play(penalty).Run(GetParam().logins), GetParam().answered);
  EXPECT_EQ(penalty.Waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginTurnsTest, ::testing::ValuesIn(kTurnCases),
                         [](const ::testing::TestParamInfo<TurnCase>& param) { return param.param.name; });

// Whatever came before, a password's answer time, and the times of what
// follows once it was withdrawn unanswered, are the same whether it is right
// or wrong: waiting for the answer tells what the time would.
TEST(LoginPenaltyTest, TheAnswerTimeDoesNotTellWhetherThePasswordIsRight) {
  struct Scene {
    const char* name;
    std::vector<Login> before;
    Login probe;
    std::vector<Login> after;
  };
  const std::vector<Scene> scenes = {
      {"quiet account", {}, {"127.8.0.1", "v", false, 0ms}, {}},
      {"guessed account",
       {{"127.8.1.1", "v", false, 0ms}, {"127.8.1.2", "v", false, 0ms}, {"127.8.1.3", "v", false, 0ms}},
       {"127.8.1.9", "v", false, 100ms},
       {}},
      {"address with failures",
       {{"127.8.2.1", "x", false, 0ms}, {"127.8.2.1", "y", false, 0ms}},
       {"127.8.2.1", "v", false, 100ms},
       {}},
      {"owner's address",
       {{"127.8.3.1", "v", true, 0ms}, {"127.8.3.2", "v", false, 100ms}, {"127.8.3.3", "v", false, 100ms}},
       {"127.8.3.1", "v", false, 200ms},
       {}},
      {"hung up, then the same address again",
       {{"127.8.4.1", "v", false, 0ms}, {"127.8.4.2", "v", false, 0ms}},
       {"127.8.4.9", "v", false, 100ms, 300ms},
       {{"127.8.4.9", "v", false, 400ms}, {"127.8.4.9", "w", false, 500ms}, {"127.8.4.8", "v", false, 500ms}}},
  };
  for (const Scene& scene : scenes) {
    std::vector<Times> runs;
    for (bool right : {false, true}) {
      LoginPenalty penalty;
      std::vector<Login> logins = scene.before;
      Login probe = scene.probe;
      probe.right = right;
      logins.push_back(probe);
      logins.insert(logins.end(), scene.after.begin(), scene.after.end());
      Times times = Play(penalty).Run(logins);
      runs.emplace_back(times.begin() + static_cast<std::ptrdiff_t>(scene.before.size()), times.end());
    }
    EXPECT_EQ(runs[0], runs[1]) << scene.name;
  }
}

// Thousands of addresses guessing one account: forgotten or not, their
// requests take the account's turn, one answer a second. The owner's
// address, remembered apart from the guessers', is answered at once, and
// another account's flood does not cut the guessed account's pace short.
TEST(LoginPenaltyTest, TablesStayBoundedAndForgetTowardsTheSafeSide) {
  LoginPenalty penalty;
  Play play(penalty);
  ASSERT_EQ(play.Run({{"127.7.255.1", "v", true, 0ms}}), Times{0ms});  // the owner logs in

  // 20,000 addresses (more than any table keeps) each guess once, then hang up after 100 ms.
  std::vector<Login> guesses;
  constexpr int kAddresses = 20000;
  for (int i = 0; i < kAddresses; ++i) {
    const milliseconds at{1000 + i};  // one a millisecond, for 20 s
    guesses.push_back({"127.6." + std::to_string(i / 250) + "." + std::to_string(i % 250), "v", i % 97 == 0, at,
                       at + 100ms});
  }
  const Times guessed = play.Run(guesses);
  int answers = 0;
  for (const auto& answer : guessed) answers += answer.has_value();
  EXPECT_LE(answers, 21);  // 20 s at one a second, plus the first
  EXPECT_GE(answers, 10);  // the turn goes on to the next request
  EXPECT_LE(penalty.Addresses(), LoginPenalty::kHardMaxEntries);
  EXPECT_LE(penalty.Accounts(), LoginPenalty::kHardMaxEntries);
  EXPECT_EQ(penalty.Waiting(), 0u);

  // A flood of answers for 6,000 other accounts leaves the guessed account's pace in place.
  ASSERT_EQ(play.Run({{"127.5.255.1", "v", false, 25000ms}}), Times{25000ms});
  std::vector<Login> flood;
  for (int i = 0; i < 6000; ++i) {
    flood.push_back({"127.5." + std::to_string(i / 250) + "." + std::to_string(i % 250), "name" + std::to_string(i),
                     false, 25100ms});
  }
  play.Run(flood);
  EXPECT_EQ(play.Run({{"127.5.255.2", "v", true, 25200ms}}), Times{26000ms});
  EXPECT_LE(penalty.Accounts(), LoginPenalty::kHardMaxEntries);

  // The owner, remembered apart from every guessing address, is answered at once while guesses wait.
  std::vector<Login> queue;
  for (int i = 0; i < 5; ++i) queue.push_back({"127.3.0." + std::to_string(i + 1), "v", false, 30000ms});
  queue.push_back({"127.7.255.1", "v", true, 30100ms});
  const Times turns = play.Run(queue);
  EXPECT_EQ(turns.back(), 30100ms);
  EXPECT_EQ(turns[4], 34000ms);
}

}  // namespace
}  // namespace ostrane
