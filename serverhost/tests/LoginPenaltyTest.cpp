// The turns of answers to passwords: per client address and per account, in
// arrival order, on a time line the test moves by hand.

#include "serverhost/LoginPenalty.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using Ticket = LoginPenalty::Ticket;

class LoginPenaltyTest : public ::testing::Test {
 protected:
  // Asks at `at` (time since the test's start); the ticket. Its due time is
  // recorded when it is known at once or when its callback gives it.
  Ticket Ask(const std::string& address, const std::string& account, bool failed, std::chrono::milliseconds at) {
    auto self = std::make_shared<Ticket>(0);
    auto request = penalty_.Ask(
        address, account, failed, [this, self](LoginPenalty::TimePoint due) { due_[*self] = due; }, start_ + at);
    *self = request.ticket;
    if (request.due) due_[request.ticket] = *request.due;
    return request.ticket;
  }
  // The due time of `ticket` (since the test's start), once its turn has come.
  std::optional<std::chrono::milliseconds> Due(Ticket ticket) const {
    auto found = due_.find(ticket);
    if (found == due_.end()) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(found->second - start_);
  }
  // Answers `ticket` at its due time.
  void Answer(Ticket ticket) {
    ASSERT_TRUE(Due(ticket)) << "ticket " << ticket << " has no turn";
    penalty_.Answered(ticket, due_.at(ticket));
  }
  // Answers the requests in this order, each at its due time.
  void AnswerInTurn(std::initializer_list<Ticket> tickets) {
    for (Ticket ticket : tickets) Answer(ticket);
  }

  LoginPenalty penalty_;
  const LoginPenalty::TimePoint start_ = std::chrono::steady_clock::now();
  std::map<Ticket, LoginPenalty::TimePoint> due_;
};

// Each failure of an address doubles its wait (2, 4, 8, then 15 s at most);
// the address's answers go out in arrival order, one after the other, a right
// password right after the wrong ones before it, clearing the address. Other
// addresses never wait for it.
TEST_F(LoginPenaltyTest, AnAddresssAnswersWaitInArrivalOrderAndDoubling) {
  const Ticket w1 = Ask("127.10.0.1", "a", true, 0ms);
  const Ticket w2 = Ask("127.10.0.1", "b", true, 100ms);
  const Ticket right = Ask("127.10.0.1", "c", false, 200ms);
  const Ticket w3 = Ask("127.10.0.1", "d", true, 300ms);
  const Ticket other = Ask("127.10.0.2", "e", true, 400ms);
  EXPECT_EQ(Due(w1), 2000ms);
  EXPECT_EQ(Due(other), 2400ms);  // another address: its own first wait
  for (Ticket waiting : {w2, right, w3}) EXPECT_FALSE(Due(waiting));

  Answer(w1);
  EXPECT_EQ(Due(w2), 6000ms);  // 4 s after the first answer
  EXPECT_FALSE(Due(right));
  Answer(w2);
  EXPECT_EQ(Due(right), 6000ms);  // a right password: right after the answer before it
  Answer(right);
  EXPECT_EQ(Due(w3), 14000ms);  // w3 counted 8 s when it arrived
  Answer(w3);

  // Cleared by the right password: a first wait again, then doubling to 15 s.
  const Ticket w4 = Ask("127.10.0.1", "f", true, 20000ms);
  const Ticket w5 = Ask("127.10.0.1", "g", true, 20000ms);
  const Ticket w6 = Ask("127.10.0.1", "h", true, 20000ms);
  const Ticket w7 = Ask("127.10.0.1", "i", true, 20000ms);
  const Ticket w8 = Ask("127.10.0.1", "j", true, 20000ms);
  AnswerInTurn({w4, w5, w6, w7, w8});
  EXPECT_EQ(Due(w4), 22000ms);
  EXPECT_EQ(*Due(w5) - *Due(w4), 4000ms);
  EXPECT_EQ(*Due(w6) - *Due(w5), 8000ms);
  EXPECT_EQ(*Due(w7) - *Due(w6), 15000ms);
  EXPECT_EQ(*Due(w8) - *Due(w7), 15000ms);
}

// Wrong passwords for one account from many fresh addresses are answered one
// a second, in arrival order; the account's right password from an address
// without failures is answered at once meanwhile, and another account never
// waits for this one.
TEST_F(LoginPenaltyTest, AnAccountsWrongAnswersGoOutOneASecondWhateverTheAddresses) {
  std::vector<Ticket> guesses;
  for (int i = 0; i < 5; ++i) guesses.push_back(Ask("127.10.1." + std::to_string(i), "victim", true, 0ms));
  EXPECT_EQ(Due(guesses[0]), 2000ms);
  for (std::size_t i = 1; i < guesses.size(); ++i) EXPECT_FALSE(Due(guesses[i]));

  const Ticket owner = Ask("127.10.2.1", "victim", false, 500ms);
  EXPECT_EQ(Due(owner), 500ms);
  const Ticket elsewhere = Ask("127.10.2.2", "other", true, 500ms);
  EXPECT_EQ(Due(elsewhere), 2500ms);

  for (std::size_t i = 0; i + 1 < guesses.size(); ++i) {
    Answer(guesses[i]);
    EXPECT_EQ(*Due(guesses[i + 1]) - *Due(guesses[i]), 1000ms) << i;
  }
}

// A request whose session ends leaves its queues at once and gives back the
// time it had reserved, so the next one gets its turn; a wrong password
// withdrawn still makes its address wait, but a row of them does not add up.
TEST_F(LoginPenaltyTest, AWithdrawnRequestHoldsUpNobodyButStillCountsAgainstItsAddress) {
  const Ticket first = Ask("127.10.3.1", "victim", true, 0ms);
  const Ticket blocked = Ask("127.10.3.2", "victim", true, 100ms);  // behind `first` in the account's queue
  const Ticket behind = Ask("127.10.3.2", "other", false, 200ms);   // behind `blocked` in its address's queue
  EXPECT_FALSE(Due(blocked));
  EXPECT_FALSE(Due(behind));

  penalty_.Withdraw(blocked, start_ + 300ms);
  EXPECT_EQ(Due(behind), 2300ms);  // the withdrawn failure's wait, counted from when it left

  penalty_.Withdraw(first, start_ + 400ms);  // before its answer: the account's second is given back
  EXPECT_EQ(Due(Ask("127.10.3.3", "victim", true, 500ms)), 2500ms);
  EXPECT_EQ(Due(Ask("127.10.3.1", "mine", false, 600ms)), 2400ms);  // the address still waits

  std::vector<Ticket> row;
  for (int i = 0; i < 5; ++i) row.push_back(Ask("127.10.4.1", "victim" + std::to_string(i), true, 0ms));
  for (int i = 0; i < 5; ++i) penalty_.Withdraw(row[i], start_ + std::chrono::milliseconds(100 * (i + 1)));
  EXPECT_EQ(Due(Ask("127.10.4.1", "mine", false, 600ms)), 15500ms);  // the last one's 15 s, not their sum
}

// The tables are bounded: the entry heard from least recently that has no
// waiting request goes first; one with a waiting request is kept.
TEST_F(LoginPenaltyTest, AFullTableForgetsTheLeastRecentEntryWithoutWaitingRequests) {
  const Ticket waiting = Ask("held", "held", true, 0ms);  // never answered: stays
  const Ticket old = Ask("old", "old", true, 0ms);
  Answer(old);
  for (std::size_t i = 2; i < LoginPenalty::kMaxEntries; ++i) {
    Answer(Ask("10.1." + std::to_string(i), "user" + std::to_string(i), true, 0ms));
  }
  EXPECT_EQ(penalty_.Addresses(), LoginPenalty::kMaxEntries);
  Answer(Ask("newcomer", "newcomer", true, 3000ms));
  EXPECT_EQ(penalty_.Addresses(), LoginPenalty::kMaxEntries);
  EXPECT_EQ(penalty_.Accounts(), LoginPenalty::kMaxEntries);
  EXPECT_EQ(Due(Ask("old", "x", true, 3000ms)), 5000ms);  // forgotten: a first wait again
  Answer(waiting);
  EXPECT_EQ(Due(Ask("held", "held2", true, 3000ms)), 7000ms);  // remembered: its second failure waits 4 s
}

// A right password of an address without failures is answered at once and leaves nothing behind.
TEST_F(LoginPenaltyTest, RightPasswordOfAnUnknownAddressIsAnsweredAtOnce) {
  const Ticket right = Ask("127.10.0.3", "owner", false, 0ms);
  EXPECT_EQ(Due(right), 0ms);
  Answer(right);
  EXPECT_EQ(penalty_.Addresses(), 0u);
  EXPECT_EQ(penalty_.Accounts(), 0u);
}

}  // namespace
}  // namespace ostrane
