#pragma once

// A reply a session holds back for a while: a failed login is answered only
// after kFailedLogin, so that guessing passwords is slow. The wait is a timer
// on the session's own loop, never a sleep: the session thread still answers
// the idle check and the shutdown meanwhile, and other sessions never notice.
// While a reply is pending the session takes no further command lines, so
// replies keep their order.

#include "platform/loop/Message.h"

#include <chrono>
#include <functional>

namespace ostrane {

class DelayedReply : public MessageTarget {
 public:
  static constexpr std::chrono::milliseconds kFailedLogin{2000};

  // Runs `send` after `delay` on the calling thread's loop (at once when the
  // thread has no loop). A reply already pending is replaced.
  void Start(std::chrono::milliseconds delay, std::function<void()> send);
  bool Pending() const { return static_cast<bool>(send_); }

  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

 private:
  static constexpr unsigned kTimerId = 1;

  std::function<void()> send_;
};

}  // namespace ostrane
