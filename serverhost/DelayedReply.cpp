#include "serverhost/DelayedReply.h"

#include "platform/loop/Clock.h"
#include "platform/loop/EventLoop.h"

#include <utility>

namespace ostrane {

DelayedReply::~DelayedReply() { Cancel(); }

void DelayedReply::AnswerPassword(LoginPenalty& penalty, std::string_view address, std::string_view account,
                                  std::function<bool()> send) {
  EventLoop* loop = EventLoop::Current();
  if (loop == nullptr) {
    send();  // no loop to wait on
    return;
  }
  Cancel();
  send_ = std::move(send);
  penalty_ = &penalty;
  // Called under the table's lock, possibly on another session's thread: the
  // due time travels to this thread's loop as a message.
  auto onTurn = [loop, this](LoginPenalty::TimePoint due) {
    loop->Post(Msg{this, kTurnMessage, static_cast<WPARAM>(due.time_since_epoch().count()), 0});
  };
  const LoginPenalty::Request request = penalty.Ask(address, account, std::move(onTurn), Clock::Get().Now());
  ticket_ = request.ticket;
  if (request.due) WaitFor(*request.due);
}

void DelayedReply::WaitFor(LoginPenalty::TimePoint due) {
  const auto now = Clock::Get().Now();
  if (due <= now) {
    TurnCame();
    return;
  }
  if (EventLoop* loop = EventLoop::Current()) {
    loop->SetTimer(this, kTimerId, std::chrono::ceil<std::chrono::milliseconds>(due - now));
  }
}

void DelayedReply::TurnCame() {
  if (EventLoop* loop = EventLoop::Current()) loop->KillTimer(this, kTimerId);
  if (penalty_ == nullptr) return;
  const auto now = Clock::Get().Now();
  const std::optional<LoginPenalty::TimePoint> next = penalty_->Reached(ticket_, now);
  if (!next) return;  // its next turn comes through the callback
  if (*next <= now) {
    Send();
  } else {
    WaitFor(*next);
  }
}

void DelayedReply::Send() {
  // Taken out first: sending may ask for another answer or end the session.
  LoginPenalty* penalty = std::exchange(penalty_, nullptr);
  const LoginPenalty::Ticket ticket = std::exchange(ticket_, 0);
  std::function<bool()> send = std::move(send_);
  send_ = nullptr;
  // The answer leaves before the next request of its queues hears that its
  // turn has come, so answers leave in their turns' order.
  const bool loggedIn = send && send();
  if (penalty != nullptr) penalty->Answered(ticket, Clock::Get().Now(), !loggedIn);
}

void DelayedReply::Cancel() {
  if (penalty_ != nullptr) penalty_->Withdraw(ticket_, Clock::Get().Now());
  penalty_ = nullptr;
  ticket_ = 0;
  send_ = nullptr;
  // A due time posted before the withdrawal is dropped with the timer.
  if (EventLoop* loop = EventLoop::Current()) loop->Forget(this);
}

LRESULT DelayedReply::WindowProc(unsigned message, WPARAM wParam, LPARAM /*lParam*/) {
  if (!Pending()) return 0;
  if (message == kTurnMessage) {
    WaitFor(LoginPenalty::TimePoint(LoginPenalty::TimePoint::duration(static_cast<std::int64_t>(wParam))));
  } else if (message == WM_TIMER && wParam == kTimerId) {
    TurnCame();
  }
  return 0;
}

}  // namespace ostrane
