#pragma once

// A reply a session holds back for a while: the answer to a password waits for
// its client address's turn in the server's LoginPenalty, so that guessing
// passwords is slow however many connections a guesser opens. The wait is a timer
// on the session's own loop, never a sleep: the session thread still answers
// the idle check and the shutdown meanwhile, and other sessions never notice.
// While a reply is pending the session takes no further command lines, so
// replies keep their order.

#include "platform/loop/Message.h"

#include <chrono>
#include <functional>
#include <string>

namespace ostrane {

class LoginPenalty;

class DelayedReply : public MessageTarget {
 public:
  // Runs `send` after `delay` on the calling thread's loop (at once when the
  // thread has no loop). A reply already pending is replaced.
  void Start(std::chrono::milliseconds delay, std::function<void()> send);
  bool Pending() const { return static_cast<bool>(send_); }

  // Runs `send`, the answer to a password that was wrong (`failed`) or right,
  // once `address` has its turn in `penalty` and, after a wrong one, its wait
  // is over. `penalty` outlives the session.
  void AnswerPassword(LoginPenalty& penalty, std::string address, bool failed, std::function<void()> send);

  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

 private:
  static constexpr unsigned kTimerId = 1;

  std::function<void()> send_;
};

}  // namespace ostrane
