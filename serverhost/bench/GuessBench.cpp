// Hang-up guessers against a running server (not a test): see run-guess-bench.sh.
//
//   guess_bench PORT USER-LINE USER-REPLY RIGHT-PASSWORD ADDRESSES SILENCE-MS SECONDS [CONNECTIONS]
//
// USER-LINE and USER-REPLY are given without their CR LF.

#include "serverhost/tests/support/HangUpGuessers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr,
                 "usage: %s PORT USER-LINE USER-REPLY RIGHT-PASSWORD ADDRESSES SILENCE-MS SECONDS [CONNECTIONS]\n",
                 argv[0]);
    return 2;
  }
  ostrane::testing::HangUpAttack attack;
  attack.port = static_cast<unsigned>(std::atoi(argv[1]));
  attack.userCommand = std::string(argv[2]) + "\r\n";
  attack.userReply = std::string(argv[3]) + "\r\n";
  attack.rightPassword = argv[4];
  attack.addresses = std::atoi(argv[5]);
  attack.silence = std::chrono::milliseconds(std::atoi(argv[6]));
  attack.duration = std::chrono::seconds(std::atoi(argv[7]));
  if (argc > 8) attack.connections = std::atoi(argv[8]);
  if (attack.addresses <= 0 || attack.connections <= 0) return 2;

  const ostrane::testing::HangUpOutcome outcome = ostrane::testing::RunHangUpGuessers(attack);
  std::printf(
      "%6d addresses, silence %5lld ms: %6.0f passwords/s, %6.2f answered within the silence/s, right password "
      "found %ld of %ld, learned %8.2f guesses/s (%ld sessions without greeting)\n",
      attack.addresses, static_cast<long long>(attack.silence.count()), outcome.PerSecond(outcome.tried),
      outcome.PerSecond(outcome.answered), outcome.rightFound, outcome.rightSent, outcome.LearnedPerSecond(),
      outcome.failedSessions);
  return 0;
}
