// The wait a client address has before the answer to its next password.

#include "serverhost/LoginPenalty.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using Turn = LoginPenalty::Turn;

class LoginPenaltyTest : public ::testing::Test {
 protected:
  // Asks for the turn at `at` (time since the test's start).
  Turn Ask(const std::string& address, bool failed, std::chrono::milliseconds at) {
    return penalty_.TakeTurn(address, failed, start_ + at);
  }

  LoginPenalty penalty_;
  const LoginPenalty::Clock::time_point start_ = LoginPenalty::Clock::now();
};

// Each failure doubles the wait (2, 4, 8, then 15 s at most); until it is
// over no answer of the address is given, and other addresses never wait.
TEST_F(LoginPenaltyTest, FailuresDoubleTheAddresssWaitUpToFifteenSeconds) {
  struct Step {
    const char* address;
    bool failed;
    std::chrono::milliseconds at;
    bool taken;
    std::chrono::milliseconds wait;
  };
  const Step steps[] = {
      {"10.0.0.1", true, 0ms, true, 2000ms},
      {"10.0.0.1", true, 500ms, false, 1500ms},  // another session of the address
      {"10.0.0.1", false, 1999ms, false, 1ms},   // a right password waits too
      {"10.0.0.2", true, 1000ms, true, 2000ms},  // another address: its own first wait
      {"10.0.0.1", true, 2000ms, true, 4000ms},
      {"10.0.0.1", true, 6000ms, true, 8000ms},
      {"10.0.0.1", true, 14000ms, true, 15000ms},
      {"10.0.0.1", true, 29000ms, true, 15000ms},
      {"10.0.0.1", false, 44000ms, true, 0ms},  // a right password clears the address
      {"10.0.0.1", true, 44001ms, true, 2000ms},
  };
  for (const Step& step : steps) {
    const Turn turn = Ask(step.address, step.failed, step.at);
    EXPECT_EQ(turn.taken, step.taken) << step.address << " at " << step.at.count();
    EXPECT_EQ(turn.wait, step.wait) << step.address << " at " << step.at.count();
  }
}

// The table is bounded: the address not heard from for the longest time goes first.
TEST_F(LoginPenaltyTest, AFullTableForgetsTheAddressHeardFromLeastRecently) {
  Ask("first", true, 0ms);
  Ask("second", true, 0ms);
  Ask("first", true, 2000ms);  // heard from again: now the most recent
  for (std::size_t i = 2; i < LoginPenalty::kMaxAddresses; ++i) Ask("10.1." + std::to_string(i), true, 2000ms);
  EXPECT_EQ(penalty_.Addresses(), LoginPenalty::kMaxAddresses);
  Ask("newcomer", true, 2000ms);
  EXPECT_EQ(penalty_.Addresses(), LoginPenalty::kMaxAddresses);
  EXPECT_FALSE(Ask("first", true, 2001ms).taken);       // still waiting
  EXPECT_EQ(Ask("second", true, 2001ms).wait, 2000ms);  // forgotten: starts again
}

// A right password of an address without failures is answered at once and leaves nothing behind.
TEST_F(LoginPenaltyTest, RightPasswordOfAnUnknownAddressIsAnsweredAtOnce) {
  const Turn turn = Ask("10.0.0.3", false, 0ms);
  EXPECT_TRUE(turn.taken);
  EXPECT_EQ(turn.wait, 0ms);
  EXPECT_EQ(penalty_.Addresses(), 0u);
}

}  // namespace
}  // namespace ostrane
