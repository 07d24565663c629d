/*
 * Runs a DNS-over-TCP name server for tests. The constructor binds and listens, then starts a
 * thread that runs Serve, which accepts connections one at a time and hands each to Answer. Answer
 * reads one length-prefixed query, records it under the mutex, asks the script for a reply, and
 * then sends it whole, sends it in paced pieces, or stays silent. A byte written to a pipe by the
 * destructor wakes every wait, so the thread returns and can be joined. Queries and QueriesFor
 * read the record from other threads.
 */
#include "smtp/resolver/tests/ScriptedDnsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ostrane::testing {
namespace {

// Bounds each wait for query bytes, so a client that stops sending cannot hold the server thread
// forever.
constexpr int kReadTimeoutMs = 2000;

// Reads exactly `length` bytes; false on end of stream, error or time-out.
bool ReadExactly(int fd, std::uint8_t* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    pollfd entry{fd, POLLIN, 0};
    // Polling before each recv is what applies the time-out to every partial read.
    if (::poll(&entry, 1, kReadTimeoutMs) <= 0) return false;
    const ssize_t n = ::recv(fd, data + done, length - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ScriptedReply Reply(const DnsReplyBuilder& builder) { return ScriptedReply{builder.Framed()}; }

ScriptedReply Silent() {
  ScriptedReply reply;
  reply.silent = true;
  return reply;
}

void AnswerFromHostsFile(const Bytes& query, DnsReplyBuilder& reply) {
  constexpr std::uint16_t kTypeA = 1;
  // Only type A queries get addresses; any other type leaves the reply unchanged.
  if (QueryType(query) != kTypeA) return;
  const std::string name = QueryName(query);
  std::ifstream hosts("/etc/hosts");
  std::string line;
  while (std::getline(hosts, line)) {
    // Text from '#' onward is dropped; the first field must parse as IPv4, and the later fields
    // are names compared exactly.
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string address;
    std::string alias;
    in_addr parsed{};
    if (!(fields >> address) || ::inet_pton(AF_INET, address.c_str(), &parsed) != 1) continue;
    while (fields >> alias) {
      if (alias != name) continue;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&parsed.s_addr);
      reply.A(bytes[0], bytes[1], bytes[2], bytes[3]);
      // Stops at the first matching name on this line, though later lines may still add more
      // addresses.
      break;
    }
  }
}

ScriptedDnsServer::ScriptedDnsServer(const std::string& address, std::uint16_t port, DnsScript script)
    : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(listener_, 16) != 0 || ::pipe(stopPipe_) != 0) {
    ::close(listener_);
    throw std::runtime_error("scripted DNS server cannot listen on " + address);
  }
  // Started last, because Serve polls both the listener and the stop pipe.
  thread_ = std::thread([this] { Serve(); });
}

ScriptedDnsServer::~ScriptedDnsServer() {
  // The byte is never read, so the pipe stays readable and every later poll on it returns at once.
  const char stop = 's';
  (void)!::write(stopPipe_[1], &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::vector<Bytes> ScriptedDnsServer::Queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

int ScriptedDnsServer::QueriesFor(std::string_view name) const {
  int count = 0;
  // Queries returns a copy, so the scan runs without holding the lock; subspan(2) skips the length
  // prefix.
  for (const Bytes& framed : Queries()) {
    if (framed.size() > 2 && QueryName(std::span(framed).subspan(2)) == name) ++count;
  }
  return count;
}

void ScriptedDnsServer::Serve() {
  for (;;) {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) continue;
    // Once stop is signalled, pending connections are left unaccepted.
    if (entries[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer(connection);
    ::close(connection);
  }
}

bool ScriptedDnsServer::PauseUnlessStopping(std::chrono::milliseconds pause) const {
  pollfd entry{stopPipe_[0], POLLIN, 0};
  // True only on a clean time-out; a stop signal or a poll error gives false.
  return ::poll(&entry, 1, static_cast<int>(pause.count())) == 0;
}

void ScriptedDnsServer::Answer(int connection) {
  std::uint8_t prefix[2];
  if (!ReadExactly(connection, prefix, 2)) return;
  // The prefix is big-endian, so the bytes 0x01, 0x2C give a 300-byte query.
  Bytes query(static_cast<std::size_t>((prefix[0] << 8) | prefix[1]));
  if (!ReadExactly(connection, query.data(), query.size())) return;
  Bytes framed{prefix[0], prefix[1]};
  framed.insert(framed.end(), query.begin(), query.end());
  {
    std::lock_guard lock(mutex_);
    queries_.push_back(framed);
  }

  // The script runs without the lock held.
  const ScriptedReply reply = script_(query);
  if (reply.silent) {
    // Until the client gives up (end of stream) or the server stops.
    pollfd entries[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    ::poll(entries, 2, -1);
    return;
  }
  // With pieceSize 0, the whole reply is one piece; 10 bytes with pieceSize 4 go out as 4, 4 and
  // 2.
  const std::size_t piece = reply.pieceSize == 0 ? reply.bytes.size() : reply.pieceSize;
  for (std::size_t sent = 0; sent < reply.bytes.size(); sent += piece) {
    // The pause comes before every piece, including the first.
    if (reply.pause.count() > 0 && !PauseUnlessStopping(reply.pause)) return;
    const std::size_t length = std::min(piece, reply.bytes.size() - sent);
    if (::send(connection, reply.bytes.data() + sent, length, MSG_NOSIGNAL) < 0) return;
  }
}

}  // namespace ostrane::testing
