/*
 * Turns received socket bytes into command lines. ReceiveFrom, HoldFrom and Append add to unread_,
 * Next consumes it one byte at a time into line_, and TakeUnread hands over what Next has not
 * looked at. unreadPos_ marks how far Next has read, and bytes before it are erased only when more
 * bytes are added. afterCr_ persists across calls, so an LF that arrives in a later receive still
 * joins its CR.
 */
#include "serverhost/LineReader.h"

#include <utility>

namespace ostrane {

LineReader::ReceiveResult LineReader::ReceiveFrom(CAsyncSocket& socket, std::size_t maxBytes) {
  // Bytes already looked at are let go first, so the buffer holds only what is unread.
  unread_.erase(0, unreadPos_);
  unreadPos_ = 0;
  std::size_t before = unread_.size();
  // The buffer grows by the full request and then shrinks to what actually came, so after an error
  // or a close it is back to its earlier size.
  unread_.resize(before + maxBytes);
  int received = socket.Receive(unread_.data() + before, static_cast<int>(maxBytes));
  unread_.resize(before + (received > 0 ? static_cast<std::size_t>(received) : 0));
  if (received == SOCKET_ERROR) {
    lastError_ = CAsyncSocket::GetLastError();
    return lastError_ == WSAEWOULDBLOCK ? ReceiveResult::kWouldBlock : ReceiveResult::kFailed;
  }
  return received == 0 ? ReceiveResult::kPeerClosed : ReceiveResult::kReceived;
}

LineReader::HoldResult LineReader::HoldFrom(CAsyncSocket& socket, std::size_t most) {
  for (;;) {
    const std::size_t held = UnreadBytes();
    if (held > most) return HoldResult::kTooMuch;
    // Asking for one byte beyond the limit lets an oversending client show itself: for example,
    // with most 100 and 40 held, up to 61 bytes are read, and a total of 101 returns kTooMuch on
    // the next pass.
    switch (ReceiveFrom(socket, most - held + 1)) {
      case ReceiveResult::kReceived:
        continue;  // at least one byte more: the loop ends
      case ReceiveResult::kWouldBlock:
        return HoldResult::kHeld;
      case ReceiveResult::kPeerClosed:
      case ReceiveResult::kFailed:
        return HoldResult::kPeerGone;
    }
  }
}

void LineReader::Append(std::string_view bytes) {
  unread_.erase(0, unreadPos_);
  unreadPos_ = 0;
  unread_.append(bytes);
}

bool LineReader::Keeps(unsigned char c) const {
  if (rule_.printableOnly) return c >= 0x20 && c <= 0x7e;
  return c != '\0' && c != '\n';
}

bool LineReader::Next(ReceivedLine& line) {
  while (unreadPos_ < unread_.size()) {
    auto c = static_cast<unsigned char>(unread_[unreadPos_++]);
    // An LF right after a CR is swallowed. With endAtLf it would otherwise end a second, empty
    // line, and without endAtLf Keeps drops it anyway.
    bool lfOfCrLf = afterCr_ && c == '\n';
    afterCr_ = false;
    if (c == '\r' || (c == '\n' && rule_.endAtLf && !lfOfCrLf)) {
      afterCr_ = c == '\r';
      line.text = std::move(line_);
      line.overflow = overflow_;
      line.end = static_cast<char>(c);
      line_.clear();
      overflow_ = false;
      return true;
    }
    if (!Keeps(c)) continue;
    // Bytes past maxLength are dropped, but the line still ends at its next CR or LF and is
    // reported once with overflow set.
    if (line_.size() < rule_.maxLength) {
      line_.push_back(static_cast<char>(c));
    } else {
      overflow_ = true;
    }
  }
  return false;
}

std::string LineReader::TakeUnread() {
  std::string rest = unread_.substr(unreadPos_);
  unread_.clear();
  unreadPos_ = 0;
  // The partial line and its overflow flag are kept, so lines taken afterwards continue from it.
  afterCr_ = false;  // the taker sees the LF of a CR LF itself
  return rest;
}

void LineReader::Clear() {
  TakeUnread();
  line_.clear();
  overflow_ = false;
}

}  // namespace ostrane
