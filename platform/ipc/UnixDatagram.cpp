#include "platform/ipc/UnixDatagram.h"

#include <cerrno>
#include <cstring>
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
  return fd.release();
}

bool SendDatagram(const std::filesystem::path& path, const void* data, std::size_t size) {
  if (!FitsSocketAddress(path)) return false;
  sockaddr_un address = SocketAddress(path);
  ScopedFd fd(NewDatagramSocket());
  if (fd.get() < 0) return false;
  ssize_t sent;
  do {
    sent = ::sendto(fd.get(), data, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

Liveness ProbeDatagramSocket(const std::filesystem::path& path) {
  if (!FitsSocketAddress(path)) return Liveness::kDead;
  sockaddr_un address = SocketAddress(path);
  ScopedFd fd(NewDatagramSocket());
  if (fd.get() < 0) return Liveness::kUnknown;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return Liveness::kAlive;
  }
  if (errno == ECONNREFUSED || errno == ENOENT || errno == ENOTSOCK || errno == EPROTOTYPE) {
    return Liveness::kDead;
  }
  return Liveness::kUnknown;
}

}  // namespace ostrane::ipc
