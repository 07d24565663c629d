#pragma once

// The output of one session: text waiting for the socket, sent in order as the
// socket takes it. A send that would block or takes only part of the text
// leaves the rest queued; the socket's next write notification (OnSend) sends
// it by calling SendTo again. A session that wants to end after its last
// replies marks the queue "close when drained" and closes once SendTo reports
// the queue empty.
//
// A client that sends commands and never reads the replies must not make the
// queue grow without bound: once more than kInputPauseBytes wait, the session
// takes no further input (Full) until the client has taken enough of them.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace ostrane {

class CAsyncSocket;

class ReplyQueue {
 public:
  static constexpr std::size_t kInputPauseBytes = 256 * 1024;
  enum class SendResult {
    kDrained,  // everything queued has left
    kBlocked,  // the socket takes no more now: wait for the next OnSend
    kFailed    // the send failed; LastError() has the Winsock number
  };

  void Push(std::string text);
  // Adds `bytes` to the last queued text (a new one when nothing is queued), so
  // that output produced in pieces leaves together with the replies before it.
  void AppendToTail(std::string_view bytes);

  // Replaces the first queued text while none of it has left (a greeting that
  // is settled only at the first write notification); false otherwise.
  bool ReplaceHead(std::string text);

  // Sends from the head of the queue until it is empty or the socket stops taking bytes.
  SendResult SendTo(CAsyncSocket& socket);

  bool Empty() const { return texts_.empty(); }
  // Bytes queued and not yet sent.
  std::size_t PendingBytes() const { return pendingBytes_; }
  // True while more than kInputPauseBytes wait: the session reads no input meanwhile.
  bool Full() const { return pendingBytes_ > kInputPauseBytes; }
  int LastError() const { return lastError_; }

  // Everything queued and not yet sent, in order; the queue is empty afterwards.
  std::string TakeUnsent();

  void CloseWhenDrained() { closeWhenDrained_ = true; }
  bool Closing() const { return closeWhenDrained_; }

 private:
  std::deque<std::string> texts_;
  std::size_t headSent_ = 0;  // bytes of the first text already sent
  std::size_t pendingBytes_ = 0;
  int lastError_ = 0;
  bool closeWhenDrained_ = false;
};

}  // namespace ostrane
