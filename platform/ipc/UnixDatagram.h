#pragma once

// Small helpers over Unix datagram sockets bound to file-system paths.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <sys/un.h>

namespace ostrane::ipc {

// The address of `path`; throws std::runtime_error when the path does not fit a
// socket address (a truncated path would name another socket).
sockaddr_un SocketAddress(const std::filesystem::path& path);

// True when `path` fits a socket address.
bool FitsSocketAddress(const std::filesystem::path& path);

// A non-blocking datagram socket bound to `path` (a stale file there is replaced).
// Throws std::runtime_error on failure.
int BindDatagramSocket(const std::filesystem::path& path);

// Sends one datagram to `path`. A receiver whose kernel queue is full (it holds
// net.unix.max_dgram_qlen datagrams, 10 by default) is waited for until room
// comes or `wait` has passed; nothing else ever waits. False on any failure (no
// such socket, nobody reading it any more, queue still full after `wait`).
bool SendDatagram(const std::filesystem::path& path, const void* data, std::size_t size,
                  std::chrono::microseconds wait = std::chrono::microseconds::zero());

enum class Liveness { kAlive, kDead, kUnknown };
// Whether a socket is bound at `path`: a datagram socket whose owner has closed it
// refuses connections (kDead), as does a missing file.
Liveness ProbeDatagramSocket(const std::filesystem::path& path);

}  // namespace ostrane::ipc
