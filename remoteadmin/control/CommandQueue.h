#pragma once

// The command lines waiting to be written to the server, oldest first. The
// connection writes from Pending() as far as the socket takes it and reports
// how much went out; the rest waits for the socket to become writable again.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace ostrane::falkrin {

class CommandQueue {
 public:
  void Append(std::string line);
  bool Empty() const { return lines_.empty(); }
  // What remains of the oldest line.
  std::string_view Pending() const;
  // `count` bytes of Pending() went out.
  void Advance(std::size_t count);
  // Everything still waiting, in order (for tests and traces).
  std::string Text() const;
  void Clear();

 private:
  std::deque<std::string> lines_;
  std::size_t sent_ = 0;  // bytes of the oldest line already written
};

}  // namespace ostrane::falkrin
