// Password guessers that hang up: 200 connections over 5,000 client
// addresses guess one account's password, each taking silence within a short
// time for "wrong". Whatever the silence, they learn no more than the answers
// they read, one a second for the account, because a right password stays
// silent as long as a wrong one; and the account's owner, at an address it
// logged in from before, is answered at once meanwhile. Real sellivo and
// dunmere, each case in its own network namespace.

#include "serverhost/tests/support/HangUpGuessers.h"
#include "serverhost/tests/support/HostileClients.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HangUpGuesserTest : public ServerProcessTest {
 protected:
  static constexpr char kOwnerAddress[] = "127.2.0.1";
  static constexpr char kNewAddress[] = "127.2.0.2";  // the owner at an address never used before
  static constexpr auto kAttack = 16s;

  // The answer to the right password, sent from `address` (the line, and how long it took).
  std::pair<std::string, Clock::duration> OwnerLogsIn(const std::string& address) {
    const ServerCase& server = GetParam();
    LineClient owner("127.0.0.1", server.port, address);
    if (!owner.ReadLine(20s) || !owner.Send(server.user) || owner.ReadLine(20s) != server.userReply) {
      return {"<no session>", {}};
    }
    const auto asked = Clock::now();
    if (!owner.Send("PASS lorvex\r\n")) return {"<no session>", {}};
    std::string answer = owner.ReadLine(60s).value_or("<none>");
    const auto took = Clock::now() - asked;
    owner.Send("QUIT\r\n");
    owner.ReadLine();
    return {answer, took};
  }

  // The right password's answer: logged in, or (POP3) its maildrop held by a
  // guesser that found the password a moment before.
  bool Accepted(const std::string& answer) const {
    return answer == GetParam().rightPasswordReply || answer == "-ERR Maildrop already locked.\r\n";
  }

  // Guessers silent for `silence` attack for kAttack; meanwhile the owner logs
  // in from its own address, then from a new one. Checks what they learned.
  void Attack(std::chrono::milliseconds silence) {
    const ServerCase& server = GetParam();
    ASSERT_TRUE(Accepted(OwnerLogsIn(kOwnerAddress).first));

    HangUpAttack attack;
    attack.port = server.port;
    attack.userCommand = server.user;
    attack.userReply = server.userReply;
    attack.rightPassword = "lorvex";
    attack.silence = silence;
    attack.duration = kAttack;
    auto guessing = std::async(std::launch::async, [attack] { return RunHangUpGuessers(attack); });

    std::this_thread::sleep_for(silence + 4s);  // every guesser has a password waiting
    const auto [known, knownTook] = OwnerLogsIn(kOwnerAddress);
    const auto [fresh, freshTook] = OwnerLogsIn(kNewAddress);
    const HangUpOutcome outcome = guessing.get();

    std::printf("%ld passwords in %.1f s (%.0f a second), %ld answered within %lld ms (%.2f a second); right "
                "password found %ld of %ld times; %ld sessions without greeting\n",
                outcome.tried, outcome.seconds, outcome.PerSecond(outcome.tried), outcome.answered,
                static_cast<long long>(silence.count()), outcome.PerSecond(outcome.answered), outcome.rightFound,
                outcome.rightSent, outcome.failedSessions);
    std::printf("the owner was answered in %.3f s from its address, %.3f s from a new one\n",
                std::chrono::duration<double>(knownTook).count(), std::chrono::duration<double>(freshTook).count());
    RecordProperty("answers_per_second", std::to_string(outcome.PerSecond(outcome.answered)));

    EXPECT_GE(outcome.tried, attack.connections) << "the guessers hardly ran";
    // One answer a second for the account, with room for the edges of the time.
    EXPECT_LE(outcome.answered, 2 * static_cast<long>(outcome.seconds) + 2);
    EXPECT_LE(outcome.rightFound, outcome.answered);
    // Never refused: from its own address at once, from a new one in the account's turn.
    EXPECT_TRUE(Accepted(known)) << known;
    EXPECT_TRUE(Accepted(fresh)) << fresh;
    if (silence >= 1s) {
      // The guesses before it hold a new address's login up until they are
      // answered or hang up; the owner's own address passes them.
      EXPECT_LT(knownTook, freshTook);
    }
  }
};

TEST_P(HangUpGuesserTest, SilenceOf100msTellsNothing) { Attack(100ms); }

TEST_P(HangUpGuesserTest, SilenceOf3sTellsNothing) { Attack(3s); }

INSTANTIATE_TEST_SUITE_P(Servers, HangUpGuesserTest, ::testing::ValuesIn(kLoginServers),
                         [](const ::testing::TestParamInfo<ServerCase>& param) { return param.param.program; });

}  // namespace
}  // namespace ostrane::testing
