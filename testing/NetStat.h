#pragma once

// Counters of the kernel's TCP stack for the calling process's network
// namespace (a test run in its own namespace sees only its own connections).

namespace ostrane::testing {

// Connections dropped at a listening socket so far (TcpExt ListenDrops in
// /proc/net/netstat): a listen queue too short for a burst of connections
// shows here, where the clients would only see a retry a second later.
// -1 when the counter cannot be read.
long long ListenDrops();

}  // namespace ostrane::testing
