#pragma once

// The end of a connection after a reply the server forced on it (shutdown, idle
// time-out). A plain close while the client is still sending (a message body,
// say) makes the kernel answer the client's next bytes with a reset, which can
// destroy the reply before the client has read it. So the reply is sent whole,
// the sending side shut down, and whatever the client still sends is read and
// discarded until it closes its side or the time is up; only then is the
// descriptor closed.

#include <chrono>
#include <string_view>

namespace ostrane {

// How long a connection ended by the server may linger at most.
inline constexpr std::chrono::milliseconds kLingerLimit{1500};

// Sends `unsent`, half-closes `fd`, discards its input until the peer closes or
// `limit` has passed, and closes `fd`. Blocks the calling thread meanwhile.
void LingeringClose(int fd, std::string_view unsent, std::chrono::milliseconds limit = kLingerLimit);

}  // namespace ostrane
