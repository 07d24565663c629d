#pragma once

// The answer to a password, held back until its turn in the server's
// LoginPenalty, so that guessing passwords is slow however many connections
// and addresses a guesser uses. The wait is a timer on the session's own loop,
// never a sleep: the session thread still answers the idle check and the
// shutdown meanwhile, and other sessions never notice. While the answer is
// pending the session takes no further command lines, so replies keep their
// order, and the session counts as busy, not idle.

#include "platform/loop/Message.h"
#include "serverhost/LoginPenalty.h"

#include <functional>
#include <string_view>

namespace ostrane {

class DelayedReply : public MessageTarget {
 public:
  DelayedReply() = default;
  // A pending answer leaves its queues.
  ~DelayedReply() override;

  // Runs `send`, the answer to a password for `account`, once the request has
  // had its turns in `penalty` (at once when the thread has no loop). The
  // password is checked there, when the answer goes out, against the account
  // as it is then; `send` returns true when it logged in, false when it
  // refused, which counts as a failure of the address. `penalty` outlives
  // the session.
  void AnswerPassword(LoginPenalty& penalty, std::string_view address, std::string_view account,
                      std::function<bool()> send);
  bool Pending() const { return static_cast<bool>(send_); }
  // The session ends: a pending answer is dropped and leaves its queues.
  void Cancel();

  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

 private:
  static constexpr unsigned kTimerId = 1;
  static constexpr unsigned kTurnMessage = 0x0401;  // wParam: the due time's ticks

  // Waits until `due`, the time of the request's next turn, then asks what comes next.
  void WaitFor(LoginPenalty::TimePoint due);
  // A turn has come: the answer goes out, or waits for its next turn.
  void TurnCame();
  void Send();

  LoginPenalty* penalty_ = nullptr;
  LoginPenalty::Ticket ticket_ = 0;
  std::function<bool()> send_;
};

}  // namespace ostrane
