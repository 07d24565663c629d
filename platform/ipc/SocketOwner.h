#pragma once

// What the kernel says about the process behind a Unix socket file: which
// sockets are bound to that very file, whether a process holds one of them,
// its user and its program. Nothing here reads a name, a pid or a title that
// another user could have written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace ostrane::ipc {

// The socket inodes of this network namespace bound to the socket file at
// `path` (asked of the kernel's socket diagnostics by the file's device and
// inode). Empty when the path is no socket or none is bound to it.
std::vector<std::uint64_t> SocketsBoundTo(const std::filesystem::path& path);

// Whether `pid` has one of `sockets` among its open descriptors.
bool HoldsSocket(pid_t pid, const std::vector<std::uint64_t>& sockets);

// Whether `pid` holds a TCP socket of this network namespace that listens
// (the kernel's /proc/net/tcp and tcp6 tables): a server's listener is up.
bool HoldsListeningTcpSocket(pid_t pid);

// The real and effective user of `pid`, when both are the same.
std::optional<uid_t> ProcessUser(pid_t pid);

// Whether `pid` runs the program file at `executable` (the path it was started
// from; a file replaced since, by a new build, still counts).
bool RunsProgram(pid_t pid, const std::filesystem::path& executable);

}  // namespace ostrane::ipc
