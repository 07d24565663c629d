/*
 * Holds a session's outgoing text as a deque of strings. headSent_ counts the bytes of the front
 * string already sent, and pendingBytes_ counts everything still unsent; every method keeps the
 * two in step, and SendTo always works from the front.
 */
#include "serverhost/ReplyQueue.h"

#include "platform/loop/AsyncSocket.h"

#include <utility>

namespace ostrane {

void ReplyQueue::Push(std::string text) {
  pendingBytes_ += text.size();
  texts_.push_back(std::move(text));
}

void ReplyQueue::AppendToTail(std::string_view bytes) {
  if (texts_.empty()) texts_.emplace_back();
  texts_.back().append(bytes);
  pendingBytes_ += bytes.size();
}

bool ReplyQueue::ReplaceHead(std::string text) {
  if (texts_.empty() || headSent_ != 0) return false;
  // The old front's size is already part of pendingBytes_, so the subtraction cannot wrap: 100
  // pending with a 30-byte head replaced by 50 bytes gives 120.
  pendingBytes_ = pendingBytes_ - texts_.front().size() + text.size();
  texts_.front() = std::move(text);
  return true;
}

std::string ReplyQueue::TakeUnsent() {
  std::string unsent;
  unsent.reserve(pendingBytes_);
  std::size_t skip = headSent_;  // of the first text only
  for (const std::string& text : texts_) {
    // Only the first text loses its already sent prefix; later texts go whole.
    unsent.append(text, skip);
    skip = 0;
  }
  texts_.clear();
  headSent_ = 0;
  pendingBytes_ = 0;
  return unsent;
}

ReplyQueue::SendResult ReplyQueue::SendTo(CAsyncSocket& socket) {
  while (!texts_.empty()) {
    const std::string& head = texts_.front();
    if (headSent_ < head.size()) {
      int sent = socket.Send(head.data() + headSent_, static_cast<int>(head.size() - headSent_));
      if (sent == SOCKET_ERROR) {
        lastError_ = CAsyncSocket::GetLastError();
        // A would-block is not a failure: the unsent bytes stay queued for the next OnSend.
        return lastError_ == WSAEWOULDBLOCK ? SendResult::kBlocked : SendResult::kFailed;
      }
      headSent_ += static_cast<std::size_t>(sent);
      pendingBytes_ -= static_cast<std::size_t>(sent);
      // A partial send means the socket is full for now; the rest waits in place.
      if (headSent_ < head.size()) return SendResult::kBlocked;
    }
    texts_.pop_front();
    headSent_ = 0;
  }
  return SendResult::kDrained;
}

}  // namespace ostrane
