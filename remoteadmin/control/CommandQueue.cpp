/*
 * Keeps the outgoing lines in a deque together with a byte offset into the front line, so a
 * partial socket write resumes mid-line.
 */
#include "remoteadmin/control/CommandQueue.h"

#include <algorithm>

namespace ostrane::falkrin {

void CommandQueue::Append(std::string line) {
  // Empty lines are dropped, so Pending() is empty exactly when the queue is.
  if (!line.empty()) lines_.push_back(std::move(line));
}

std::string_view CommandQueue::Pending() const {
  if (lines_.empty()) return {};
  return std::string_view(lines_.front()).substr(sent_);
}

void CommandQueue::Advance(std::size_t count) {
  while (count > 0 && !lines_.empty()) {
    // Example: a 6-byte front line with sent_ 2 and count 10 takes 4 bytes and is popped; the
    // other 6 bytes count against the next line.
    std::size_t step = std::min(count, lines_.front().size() - sent_);
    sent_ += step;
    count -= step;
    if (sent_ == lines_.front().size()) {
      lines_.pop_front();
      sent_ = 0;
    }
  }
}

std::string CommandQueue::Text() const {
  std::string text(Pending());
  for (std::size_t i = 1; i < lines_.size(); ++i) text += lines_[i];
  return text;
}

void CommandQueue::Clear() {
  lines_.clear();
  sent_ = 0;
}

}  // namespace ostrane::falkrin
