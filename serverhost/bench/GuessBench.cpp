// Hang-up guessers against a running server (not a test): see run-guess-bench.sh.
//
//   guess_bench PORT USER-LINE USER-REPLY RIGHT-PASSWORD ADDRESSES SILENCE-MS SECONDS [CONNECTIONS [LINE]]
//   guess_bench --owner PORT USER-LINE USER-REPLY PASSWORD ADDRESS TIMEOUT-S
//
// USER-LINE, USER-REPLY and LINE (sent after the silence, before hanging up)
// are given without their CR LF. --owner logs in once from ADDRESS and prints
// the answer to the password and how long it took.

#include "serverhost/tests/support/HangUpGuessers.h"
#include "serverhost/tests/support/LineClient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int OwnerLogsIn(char** argv) {
  using Clock = std::chrono::steady_clock;
  const auto port = static_cast<unsigned>(std::atoi(argv[0]));
  const std::string userLine = std::string(argv[1]) + "\r\n";
  const std::string userReply = std::string(argv[2]) + "\r\n";
  const std::string password = argv[3];
  const std::string address = argv[4];
  const std::chrono::seconds timeout(std::atoi(argv[5]));
  ostrane::testing::LineClient owner("127.0.0.1", port, address);
  if (!owner.ReadLine(timeout) || !owner.Send(userLine) || owner.ReadLine(timeout) != userReply) {
    std::printf("owner from %s: no session\n", address.c_str());
    return 1;
  }
  const auto asked = Clock::now();
  owner.Send("PASS " + password + "\r\n");
  const auto answer = owner.ReadLine(timeout);
  const double took = std::chrono::duration<double>(Clock::now() - asked).count();
  if (!answer) {
    std::printf("owner from %s: no answer in %.1f s\n", address.c_str(), took);
    return 1;
  }
  std::printf("owner from %s: answered in %.3f s: %s", address.c_str(), took, answer->c_str());
  owner.Send("QUIT\r\n");
  owner.ReadLine();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::strcmp(argv[1], "--owner") == 0) return OwnerLogsIn(argv + 2);
  if (argc < 8) {
    std::fprintf(stderr,
                 "usage: %s PORT USER-LINE USER-REPLY RIGHT-PASSWORD ADDRESSES SILENCE-MS SECONDS [CONNECTIONS [LINE]]\n"
                 "       %s --owner PORT USER-LINE USER-REPLY PASSWORD ADDRESS TIMEOUT-S\n",
                 argv[0], argv[0]);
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
  if (argc > 9) attack.lineBeforeHangUp = std::string(argv[9]) + "\r\n";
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
