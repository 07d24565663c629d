/*
 * Wraps one blocking TCP connection whose incoming bytes Fill appends to a buffer that ReadLine
 * cuts into CR LF lines. Fill is the only reader: it polls with the time left and records end of
 * stream and resets, which ReadLine and WaitForClose both rely on.
 */
#include "serverhost/tests/support/LineClient.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane::testing {
namespace {

sockaddr_in Address(const std::string& address, unsigned port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return a;
}

}  // namespace

LineClient::LineClient(const std::string& address, unsigned port, const std::string& localAddress) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (!localAddress.empty()) {
    // Port 0 lets the kernel pick the local port, and binding before connecting fixes the source
    // address.
    sockaddr_in local = Address(localAddress, 0);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in remote = Address(address, port);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

LineClient::~LineClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineClient::Send(const std::string& text) {
  // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE, and a partial send
  // counts as failure.
  return fd_ >= 0 && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

bool LineClient::Fill(std::chrono::milliseconds timeout) {
  if (fd_ < 0 || ended_) return false;
  pollfd p{fd_, POLLIN, 0};
  // A timeout returns false with ended_ still false, which callers use to tell a timeout from a
  // close.
  if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
  char chunk[4096];
  ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0) {
    ended_ = true;
    // recv giving 0 is an orderly close, and only ECONNRESET marks a reset.
    reset_ = n < 0 && errno == ECONNRESET;
    return false;
  }
  buffered_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> LineClient::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto end = buffered_.find("\r\n");
    if (end != std::string::npos) {
      // The line keeps its CR LF, and bytes after it stay buffered for the next call.
      std::string line = buffered_.substr(0, end + 2);
      buffered_.erase(0, end + 2);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Fill(left)) return std::nullopt;
  }
}

bool LineClient::WaitForClose(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ended_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Data that arrives is buffered and the wait goes on, so only a close or reset ends it early.
    if (!Fill(left) && !ended_) return false;
  }
  return true;
}

bool IsListening(unsigned port, const std::string& address) {
  LineClient probe(address, port);
  return probe.Connected();
}

}  // namespace ostrane::testing
