// Password guessers that hang up: connections over 5,000 client addresses
// guess one account's password, each taking silence within a short time for
// "wrong". Whatever the silence, they learn no more than the answers they
// read, one a second for the account, because a right password stays silent
// as long as a wrong one; and the account's owner, at an address it logged in
// from before, is answered at once meanwhile. A guesser that sends one more
// line behind its password before hanging up is noticed all the same: its
// session ends at once and gives back its place in the account's turn. Real
// sellivo and dunmere, each case in its own network namespace.

#include "serverhost/tests/support/HangUpGuessers.h"
#include "serverhost/tests/support/HostileClients.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

  struct Guessers {
    std::chrono::milliseconds silence;
    int connections = 200;
    std::string lineBeforeHangUp;  // sent after the silence, before hanging up
    std::chrono::seconds duration = kAttack;
  };

  // Guessers attack; meanwhile the owner logs in from its own address, then
  // from a new one. Checks what they learned.
  void Attack(const Guessers& guessers) {
    const ServerCase& server = GetParam();
    ASSERT_TRUE(Accepted(OwnerLogsIn(kOwnerAddress).first));

    HangUpAttack attack;
    attack.port = server.port;
    attack.userCommand = server.user;
    attack.userReply = server.userReply;
    attack.rightPassword = "lorvex";
    attack.silence = guessers.silence;
    attack.connections = guessers.connections;
    attack.lineBeforeHangUp = guessers.lineBeforeHangUp;
    attack.duration = guessers.duration;
    auto guessing = std::async(std::launch::async, [attack] { return RunHangUpGuessers(attack); });

    std::this_thread::sleep_for(guessers.silence + 4s);  // every guesser has a password waiting
    const auto [known, knownTook] = OwnerLogsIn(kOwnerAddress);
    const auto [fresh, freshTook] = OwnerLogsIn(kNewAddress);
    const HangUpOutcome outcome = guessing.get();

    std::printf("%ld passwords in %.1f s (%.0f a second), %ld answered within %lld ms (%.2f a second); right "
                "password found %ld of %ld times; %ld sessions without greeting\n",
                outcome.tried, outcome.seconds, outcome.PerSecond(outcome.tried), outcome.answered,
                static_cast<long long>(guessers.silence.count()), outcome.PerSecond(outcome.answered),
                outcome.rightFound, outcome.rightSent, outcome.failedSessions);
    std::printf("the owner was answered in %.3f s from its address, %.3f s from a new one\n",
                std::chrono::duration<double>(knownTook).count(), std::chrono::duration<double>(freshTook).count());
    RecordProperty("answers_per_second", std::to_string(outcome.PerSecond(outcome.answered)));

    EXPECT_GE(outcome.tried, attack.connections) << "the guessers hardly ran";
    // One answer a second for the account, with room for the edges of the time.
    EXPECT_LE(outcome.answered, 2 * static_cast<long>(outcome.seconds) + 2);
    // Whether a password is answered within the silence does not depend on
    // whether it is right: the right one is among the answers about as often
    // as among the guesses. Were the right password answered sooner, the
    // guesser would recognise it far more often than that.
    EXPECT_LE(outcome.rightFound, ChanceAllows(outcome.answered, attack.rightOneIn))
        << outcome.rightFound << " right passwords recognised among " << outcome.answered << " answers";
    // Never refused: from its own address at once, from a new one in the account's turn.
    EXPECT_TRUE(Accepted(known)) << known;
    EXPECT_TRUE(Accepted(fresh)) << fresh;
    if (guessers.silence >= 1s) {
      // The guesses before it hold a new address's login up until they are
      // answered or hang up; the owner's own address passes them.
      EXPECT_LT(knownTook, freshTook);
    }
  }

  // The most times the right password, one guess in `oneIn`, is among
  // `answered` answers by chance: more happens with a probability under one
  // in a million.
  static long ChanceAllows(long answered, int oneIn) {
    const double p = 1.0 / oneIn;
    double exactly = std::pow(1 - p, static_cast<double>(answered));  // k = 0
    double more = 1 - exactly;
    long k = 0;
    while (more > 1e-6 && k < answered) {
      ++k;
      exactly *= static_cast<double>(answered - k + 1) / static_cast<double>(k) * p / (1 - p);
      more -= exactly;
    }
    return k;
  }
};

TEST_P(HangUpGuesserTest, SilenceOf100msTellsNothing) { Attack({100ms, 200, "", kAttack}); }

TEST_P(HangUpGuesserTest, SilenceOf3sTellsNothing) { Attack({3s, 200, "", kAttack}); }

// 50 guessers send a line 10 ms behind their password, while its answer
// waits, and hang up. Each session notices its client leave, withdraws its
// answer and ends: none keeps a thread, a descriptor or a place in the
// account's turn, and the owner from a new address is answered in its turn.
TEST_P(HangUpGuesserTest, HangUpBehindALineIsNoticed) {
  const long threadsBefore = ActiveThreads(Pid());
  const long socketsBefore = Sockets(Pid());
  Attack({10ms, 50, GetParam().noop, 15s});

  constexpr long kHandful = 5;
  long threads = 0;
  long sockets = 0;
  const bool given = WaitUntil(
      [&] {
        threads = ActiveThreads(Pid());
        sockets = Sockets(Pid());
        return threads <= threadsBefore + kHandful && sockets <= socketsBefore + kHandful;
      },
      15s);
  std::printf("after the guessers: %ld threads (%ld before), %ld sockets (%ld before), %ld descriptors\n", threads,
              threadsBefore, sockets, socketsBefore, Descriptors(Pid(), db_.DatabaseFile()));
  EXPECT_TRUE(given) << "the sessions of clients that had gone were kept";
}

// Lines sent behind a password whose answer waits are kept and run in order
// after the answer, up to a small bound; a client that sends more, at once or
// in pieces, is closed without an answer.
TEST_P(HangUpGuesserTest, LinesBehindAWaitingPasswordAreKeptWithinABound) {
  const ServerCase& server = GetParam();
  const std::string noop = server.noop;
  auto lines = [&noop](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += noop;
    return text;
  };
  struct Case {
    const char* name;
    const char* address;
    std::string behindPassword;  // sent with the PASS
    std::string later;           // sent at once after it
    bool closed;
  };
  const Case cases[] = {
      {"a few lines", "127.2.1.1", lines(3), "", false},
      {"more than is kept", "127.2.1.2", lines(100), lines(100), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineClient client("127.0.0.1", server.port, c.address);
    ASSERT_TRUE(client.ReadLine(20s));
    // Two wrong passwords first: the address's next answer waits 4 s.
    for (const char* wrong : {"PASS wrong1\r\n", "PASS wrong2\r\n"}) {
      ASSERT_TRUE(client.Send(server.user));
      ASSERT_EQ(client.ReadLine(20s).value_or("<none>"), server.userReply);
      ASSERT_TRUE(client.Send(wrong));
      ASSERT_EQ(client.ReadLine(20s).value_or("<none>"), server.wrongPasswordReply);
    }
    ASSERT_TRUE(client.Send(server.user));
    ASSERT_EQ(client.ReadLine(20s).value_or("<none>"), server.userReply);
    ASSERT_TRUE(client.Send("PASS wrong3\r\n" + c.behindPassword));
    if (!c.later.empty()) {
      ASSERT_TRUE(client.Send(c.later));
    }
    if (c.closed) {
      const std::optional<std::string> answer = client.ReadLine(30s);
      EXPECT_FALSE(answer) << *answer;
      EXPECT_TRUE(client.Ended());
    } else {
      EXPECT_EQ(client.ReadLine(30s).value_or("<none>"), server.wrongPasswordReply);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(client.ReadLine(20s).value_or("<none>"), server.noopReply);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, HangUpGuesserTest, ::testing::ValuesIn(kLoginServers),
                         [](const ::testing::TestParamInfo<ServerCase>& param) { return param.param.program; });

}  // namespace
}  // namespace ostrane::testing
