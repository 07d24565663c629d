/*
 * Serves one loopback TCP connection on the admin port for the tests. The constructor binds and
 * listens, then starts a thread that waits up to ten seconds for the control, accepts it and hands
 * a PeerConnection to the script. PeerConnection cuts CR LF lines from its own buffer and records
 * each one in the peer through a thread-local pointer, under the mutex that Received also takes.
 * The destructor joins the thread, so a script must end by itself, which the timed-out reads
 * allow.
 */
#include "remoteadmin/control/tests/ScriptedAdminPeer.h"

#include "remoteadmin/AdminProtocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane::falkrin::testing {
namespace {

// Set only on the script's thread, so lines read on any other thread are never recorded.
thread_local ScriptedAdminPeer* t_peer = nullptr;  // the peer whose script runs on this thread

bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd watch{fd, POLLIN, 0};
  // A poll error counts the same as a timeout: both return false.
  return ::poll(&watch, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

void PeerConnection::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL keeps a send to a closed connection from raising SIGPIPE. A failed or zero-byte
    // send drops the rest silently.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string PeerConnection::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto end = buffer_.find("\r\n");
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      // end + 2 removes the CR LF as well. Only "\r\n" ends a line here, so a lone LF stays inside
      // the line.
      buffer_.erase(0, end + 2);
      if (t_peer) t_peer->Record(line);
      return line;
    }
    // The time left is recomputed on each pass, so several partial chunks share one deadline
    // rather than each getting the full timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitReadable(fd_, left)) return "<none>";
    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return "<closed>";
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void PeerConnection::LogIn() {
  Send("+ peer.test (Dunmere Version 1.0.0, Sun Dec 13 04:00:00 2026) Admin Server Ready.\r\n");
  ReadLine();  // USER
  Send("+ User identified. Please enter PASS\r\n");
  ReadLine();  // PASS
  Send("+ Full Admin Server Secured.... ready to proceed.\r\n");
}

bool PeerConnection::WaitForClose(std::chrono::milliseconds timeout) {
  for (;;) {
    std::string line = ReadLine(timeout);
    // Lines read meanwhile are still recorded. Only the end of the connection counts as a close; a
    // silent timeout returns false.
    if (line == "<closed>") return true;
    if (line == "<none>") return false;
  }
}

ScriptedAdminPeer::ScriptedAdminPeer(Script script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(remoteadmin::kAdminPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // When bind or listen fails, listener_ becomes -1, so Listening reports false. No thread starts,
  // so the destructor finds nothing to join.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0) {
    ::close(listener_);
    listener_ = -1;
    return;
  }
  thread_ = std::thread([this] {
    t_peer = this;
    // Gives up after ten seconds with no connection, so the join in the destructor cannot block
    // forever.
    if (!WaitReadable(listener_, std::chrono::seconds(10))) return;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    PeerConnection connection(fd);
    script_(connection);
    ::close(fd);
  });
}

ScriptedAdminPeer::~ScriptedAdminPeer() {
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

std::vector<std::string> ScriptedAdminPeer::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void ScriptedAdminPeer::Record(const std::string& line) {
  std::lock_guard lock(mutex_);
  received_.push_back(line);
}

}  // namespace ostrane::falkrin::testing
