#include "serverhost/DelayedReply.h"

#include "platform/loop/EventLoop.h"
#include "serverhost/LoginPenalty.h"

#include <utility>

namespace ostrane {

void DelayedReply::Start(std::chrono::milliseconds delay, std::function<void()> send) {
  EventLoop* loop = EventLoop::Current();
  if (loop == nullptr) {
    send();
    return;
  }
  send_ = std::move(send);
  loop->SetTimer(this, kTimerId, delay);
}

void DelayedReply::AnswerPassword(LoginPenalty& penalty, std::string address, bool failed,
                                  std::function<void()> send) {
  const LoginPenalty::Turn turn = penalty.TakeTurn(address, failed);
  if (turn.taken) {
    if (turn.wait.count() == 0) {
      send();
    } else {
      Start(turn.wait, std::move(send));
    }
    return;
  }
  if (EventLoop::Current() == nullptr) {
    // No loop to wait on: answered at once rather than asked again in a busy loop.
    send();
    return;
  }
  Start(turn.wait, [this, &penalty, address = std::move(address), failed, send = std::move(send)]() mutable {
    AnswerPassword(penalty, std::move(address), failed, std::move(send));
  });
}

LRESULT DelayedReply::WindowProc(unsigned message, WPARAM wParam, LPARAM /*lParam*/) {
  if (message != WM_TIMER || wParam != kTimerId) return 0;
  if (EventLoop* loop = EventLoop::Current()) loop->KillTimer(this, kTimerId);
  // Taken out first: sending may start another delayed reply or end the session.
  std::function<void()> send = std::move(send_);
  send_ = nullptr;
  if (send) send();
  return 0;
}

}  // namespace ostrane
