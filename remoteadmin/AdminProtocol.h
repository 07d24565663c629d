#pragma once

// What the remote administration server and its control agree on: the fixed
// port the server listens on and the longest argument it keeps after a command
// word (a longer one it cuts without saying so).

#include <cstddef>

namespace ostrane::remoteadmin {

inline constexpr unsigned kAdminPort = 998;
inline constexpr std::size_t kArgumentMax = 100;

}  // namespace ostrane::remoteadmin
