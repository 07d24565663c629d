#pragma once

// What the remote administration server and its control agree on: the fixed
// port the server listens on, the longest command line it takes and the
// longest argument a client writes after a command word.

#include <cstddef>

namespace ostrane::remoteadmin {

inline constexpr unsigned kAdminPort = 998;

// Printable characters of one command line before its CR. The server refuses
// a longer line whole ("- Buffer overflow") and does nothing of it.
inline constexpr std::size_t kLineMax = 255;
// The longest command word ("INSERTFWD" is the longest the server knows).
inline constexpr std::size_t kCommandWordMax = 10;
// An argument this long fits on a line after any command word and its blank.
// The server takes an argument whole, up to the end of its line, and never
// cuts it; the control writes none longer than this.
inline constexpr std::size_t kArgumentMax = kLineMax - kCommandWordMax - 1;

}  // namespace ostrane::remoteadmin
