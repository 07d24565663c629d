/*
 * Carries one DNS query over TCP. ServerAddress turns the configured server into an IPv4 address,
 * and Connect opens a non-blocking socket, retrying while no local address is free. Exchange then
 * sends the query and reads the 2-byte length and that many bytes. Every wait goes through
 * WaitUntil, which polls the socket together with the optional cancel descriptor, so a readable
 * cancel descriptor ends any stage.
 */
#include "smtp/resolver/NameServerConnection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <thread>

#include "platform/loop/WinsockErrors.h"

namespace ostrane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kDefaultDnsPort = 53;
constexpr int kConnectTries = 15;
constexpr std::chrono::milliseconds kConnectRetryPause{10};

// Closes its descriptor on every return path; release hands the descriptor to the caller, who then
// owns it.
class SocketHandle {
 public:
  explicit SocketHandle(int fd) : fd_(fd) {}
  ~SocketHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool IsLiteralAddress(const std::string& text) {
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text.front())) &&
         std::isdigit(static_cast<unsigned char>(text.back()));
}

// Waits until `fd` is ready for `events` or the deadline passes, or until
// `cancelFd` (when not -1) is readable. False on time-out, cancel (ECANCELED)
// or error (errno set).
bool WaitUntil(int fd, short events, Clock::time_point deadline, int cancelFd) {
  for (;;) {
    // Rounding up keeps a remaining 0.4 ms from becoming a zero poll timeout that would spin. The
    // time left is recomputed after EINTR or an empty poll, so the deadline holds across retries.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd entries[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    const int ready = ::poll(entries, cancelFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
    // A readable cancel descriptor wins even when the socket is ready too. With cancelFd at -1
    // only one entry is polled and entries[1].revents stays 0.
    if (ready > 0 && entries[1].revents != 0) {
      errno = ECANCELED;
      return false;
    }
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool SendAll(int fd, std::span<const std::uint8_t> data, Clock::time_point deadline, int cancelFd) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    if (!WaitUntil(fd, POLLOUT, deadline, cancelFd)) return false;
    // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE signal.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `data.size()` bytes however the peer splits them; false at
// end of stream, on error or when the deadline passes first.
bool ReceiveAll(int fd, std::span<std::uint8_t> data, Clock::time_point deadline, int cancelFd) {
  std::size_t received = 0;
  while (received < data.size()) {
    if (!WaitUntil(fd, POLLIN, deadline, cancelFd)) return false;
    const ssize_t n = ::recv(fd, data.data() + received, data.size() - received, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    received += static_cast<std::size_t>(n);
  }
  return true;
}

// Returns 0 or an errno value, never -1. Success is an immediate connect, or EINPROGRESS followed
// by writability and a zero pending error from SO_ERROR.
int ConnectError(int fd, const sockaddr_in& server, std::chrono::milliseconds timeout, int cancelFd) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  // On time-out or cancel, WaitUntil has set errno to ETIMEDOUT or ECANCELED, and that value is
  // returned.
  if (!WaitUntil(fd, POLLOUT, Clock::now() + timeout, cancelFd)) return errno;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

}  // namespace

std::uint16_t DomainServicePort() {
  // The services database does not change while a server runs: read it once,
  // not at every query of every recipient.
  static const std::uint16_t port = [] {
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    // The reentrant call keeps its data in the local buffer. s_port is in network byte order,
    // hence ntohs.
    if (::getservbyname_r("domain", "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found) {
      return ntohs(static_cast<std::uint16_t>(found->s_port));
    }
    return kDefaultDnsPort;
  }();
  return port;
}

// A port given in the options takes precedence over the services database.
NameServerConnection::NameServerConnection(std::string nameServer, const ResolverOptions& options,
                                           ResolverTraceSink trace)
    : nameServer_(std::move(nameServer)),
      port_(options.port ? *options.port : DomainServicePort()),
      connectTimeout_(options.connectTimeout),
      receiveTimeout_(options.receiveTimeout),
      cancelFd_(options.cancelFd),
      trace_(std::move(trace)) {}

bool NameServerConnection::ServerAddress(std::uint32_t& address, int& error) {
  if (IsLiteralAddress(nameServer_)) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, nameServer_.c_str(), &parsed) != 1 || parsed.s_addr == 0) {
      trace_("Invalid Address for DNS. Please reenter yer DNS address, or contact your local ISP "
             "if you do not know it");
      error = WinsockErrorFromErrno(EADDRNOTAVAIL);
      return false;
    }
    address = parsed.s_addr;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (nameServer_.empty() || ::getaddrinfo(nameServer_.c_str(), nullptr, &hints, &found) != 0) {
    error = WSAHOST_NOT_FOUND;
    return false;
  }
  // Only the first address getaddrinfo returns is used.
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return true;
}

int NameServerConnection::Connect(int& error) {
  std::uint32_t address = 0;
  if (!ServerAddress(address, error)) return -1;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port_);
  server.sin_addr.s_addr = address;

  // Each attempt uses a fresh socket, and the failed one is closed when `socket` leaves scope.
  // With 15 tries, a busy local address costs at most 14 pauses of 10 ms, plus the connects, each
  // of which gets the full connect time-out.
  for (int attempt = 1;; ++attempt) {
    SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
      error = WinsockErrorFromErrno(errno);
      trace_("Invalid socket!! Error: " + std::to_string(error));
      return -1;
    }
    const int failure = ConnectError(socket.get(), server, connectTimeout_, cancelFd_);
    if (failure == 0) return socket.release();
    // No free local port for now: try again shortly, as the system frees them.
    const bool addressBusy = failure == EADDRINUSE || failure == EADDRNOTAVAIL;
    if (!addressBusy || attempt == kConnectTries) {
      error = WinsockErrorFromErrno(failure);
      return -1;
    }
    std::this_thread::sleep_for(kConnectRetryPause);
  }
}

DnsExchange NameServerConnection::Exchange(std::span<const std::uint8_t> query) {
  DnsExchange result;
  SocketHandle socket(Connect(result.connectError));
  if (socket.get() < 0) return result;

  // Once connected, any failure before the reply is whole reports a receive error.
  result.outcome = DnsExchange::Outcome::kReceiveError;
  // One deadline covers sending and both reads, so receiveTimeout bounds the whole exchange after
  // connecting.
  const auto deadline = Clock::now() + receiveTimeout_;
  if (!SendAll(socket.get(), query, deadline, cancelFd_)) return result;
  std::uint8_t prefix[2];
  if (!ReceiveAll(socket.get(), prefix, deadline, cancelFd_)) return result;
  // Example: prefix bytes 0x01 0x2C ask for 300 more bytes. A prefix of 0 gives an empty reply,
  // because ReceiveAll then returns true at once.
  std::vector<std::uint8_t> reply(static_cast<std::size_t>((prefix[0] << 8) | prefix[1]));
  if (!ReceiveAll(socket.get(), reply, deadline, cancelFd_)) return result;
  result.reply = std::move(reply);
  result.outcome = DnsExchange::Outcome::kReplied;
  return result;
}

}  // namespace ostrane
