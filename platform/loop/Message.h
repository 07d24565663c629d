#pragma once

#include <cstdint>

namespace ostrane {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_USER = 0x0400;

// A "window": something that handles window messages on its owner's loop.
//
// Lifetime: the destructor removes the target from every event loop, so once it
// has run no queued message, pending Send or timer reaches the object (queued
// messages are dropped, a pending cross-thread Send returns 0, timers are
// killed). A target may be deleted from inside its own WindowProc. Destroy a
// target on the thread whose loop dispatches to it (or while that loop is not
// running): a dispatch already under way on another thread cannot be recalled.
class MessageTarget {
 public:
  MessageTarget() = default;
  MessageTarget(const MessageTarget&) = delete;
  MessageTarget& operator=(const MessageTarget&) = delete;
  virtual ~MessageTarget();
  virtual LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
};

struct Msg {
  MessageTarget* target = nullptr;  // nullptr = thread message
  unsigned message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

}  // namespace ostrane
