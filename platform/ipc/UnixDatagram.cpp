/*
 * Wraps Unix datagram sockets at filesystem paths: building an address from a path, binding a
 * receiver, sending one datagram with a bounded wait, and probing whether a receiver is bound.
 * Each socket is non-blocking and close-on-exec. ScopedFd closes it on every early return or
 * exception unless release hands it to the caller.
 */
#include "platform/ipc/UnixDatagram.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane::ipc {
namespace {

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

int NewDatagramSocket() { return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

}  // namespace

bool FitsSocketAddress(const std::filesystem::path& path) {
  // Strictly less than sun_path, so the terminating NUL fits; an embedded NUL would cut the path
  // short.
  return path.native().size() < sizeof(sockaddr_un{}.sun_path) &&
         path.native().find('\0') == std::string::npos;
}

sockaddr_un SocketAddress(const std::filesystem::path& path) {
  if (!FitsSocketAddress(path)) {
    throw std::runtime_error("socket path too long (" + std::to_string(path.native().size()) +
                             " bytes, at most " +
                             std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) +
                             "): " + path.string());
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies the terminating NUL as well.
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

int BindDatagramSocket(const std::filesystem::path& path) {
  sockaddr_un address = SocketAddress(path);
  ScopedFd fd(NewDatagramSocket());
  if (fd.get() < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  ::unlink(path.c_str());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("bind " + path.string() + ": " + std::strerror(errno));
  }
  // Released only after bind succeeds; every throw above closes the socket.
  return fd.release();
}

bool SendDatagram(const std::filesystem::path& path, const void* data, std::size_t size,
                  std::chrono::microseconds wait) {
  if (!FitsSocketAddress(path)) return false;
  sockaddr_un address = SocketAddress(path);
  ScopedFd fd(NewDatagramSocket());
  if (fd.get() < 0) return false;
  // Connected, so that poll() reports when the receiver's queue has room again.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const ssize_t sent = ::send(fd.get(), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(size)) return true;
    // A short send or any error other than EINTR or EAGAIN fails. EINTR is retried at once, and
    // EAGAIN (the receiver's queue is full) waits for room.
    if (sent >= 0 || (errno != EINTR && errno != EAGAIN)) return false;
    if (errno == EINTR) continue;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    // The remaining time becomes a timespec: 1.5 s gives {1, 500000000}. The ppoll result is not
    // checked, because the next send and the deadline check decide what happens.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
    pollfd writable{fd.get(), POLLOUT, 0};
    ::ppoll(&writable, 1, &timeout, nullptr);
  }
}

Liveness ProbeDatagramSocket(const std::filesystem::path& path) {
  if (!FitsSocketAddress(path)) return Liveness::kDead;
  sockaddr_un address = SocketAddress(path);
  ScopedFd fd(NewDatagramSocket());
  if (fd.get() < 0) return Liveness::kUnknown;
  // Connecting a datagram socket succeeds only while a socket is bound at the path.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return Liveness::kAlive;
  }
  // No receiver bound, no file, not a socket, or a socket of another type all count as dead. Other
  // errors, such as denied access, stay unknown.
  if (errno == ECONNREFUSED || errno == ENOENT || errno == ENOTSOCK || errno == EPROTOTYPE) {
    return Liveness::kDead;
  }
  return Liveness::kUnknown;
}

}  // namespace ostrane::ipc
