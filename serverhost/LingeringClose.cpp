/*
 * Runs a blocking poll loop until the deadline. While unsent bytes remain, it watches for
 * writability and sends them piece by piece. Once they are gone, it shuts the write side and only
 * drains input, stopping at the peer's end of stream, a hard error or the deadline.
 */
#include "serverhost/LingeringClose.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane {
namespace {

// EINTR counts as transient alongside would-block, so an interrupted recv or send is simply
// retried on the next pass.
bool TransientError() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

void LingeringClose(int fd, std::string_view unsent, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  bool shut = false;
  for (;;) {
    if (!shut && unsent.empty()) {
      ::shutdown(fd, SHUT_WR);
      shut = true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd watch{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
    // duration_cast truncates, so 1.7 ms left becomes 1. The extra millisecond keeps poll from
    // waking just before the deadline and looping again.
    const int ready = ::poll(&watch, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    // A timeout (0) or a poll failure ends the linger.
    if (ready <= 0) break;
    if ((watch.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char discard[4096];
      const ssize_t got = ::recv(fd, discard, sizeof discard, 0);
      if (got == 0) break;  // the peer has closed its side: nothing can be reset any more
      if (got < 0 && !TransientError()) break;
    }
    if (!shut && (watch.revents & POLLOUT) != 0) {
      const ssize_t sent = ::send(fd, unsent.data(), unsent.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        unsent.remove_prefix(static_cast<std::size_t>(sent));
      } else if (sent < 0 && !TransientError()) {
        break;
      }
    }
  }
  ::close(fd);
}

}  // namespace ostrane
