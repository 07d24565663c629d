/*
 * Waits for the next window message by polling the endpoint's descriptor until the deadline.
 */
#include "serverhost/tests/support/WindowMessages.h"

#include <poll.h>

namespace ostrane::testing {

std::optional<Msg> ReceiveWindowMessage(WindowEndpoint& window, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Msg m;
    if (window.Receive(m)) return m;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // Each wakeup retries Receive, and the remaining time shrinks toward the deadline.
    pollfd p{window.Fd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
}

}  // namespace ostrane::testing
