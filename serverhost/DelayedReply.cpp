#include "serverhost/DelayedReply.h"

#include "platform/loop/EventLoop.h"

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
