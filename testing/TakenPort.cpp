/*
 * Binds a listening IPv4 socket to the port on every address and holds it until destruction. If
 * any step fails, it closes the socket and throws.
 */
#include "testing/TakenPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane::testing {

TakenPort::TakenPort(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  int on = 1;  // connections of an earlier server may linger in TIME_WAIT
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 5) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot take port " + std::to_string(port));
  }
}

TakenPort::~TakenPort() { ::close(fd_); }

}  // namespace ostrane::testing
