/*
 * A scripted SMTP server on its own thread: the constructor listens and starts Serve, which
 * accepts connections one at a time and runs Converse on each. Every connection appends a
 * transcript to sessions_ under mutex_, and Sessions and Messages read that list from the test
 * thread. Converse copies the script when a connection starts, so SetScript takes effect from the
 * next connection. The destructor writes one byte to the stop pipe, which wakes whichever poll the
 * thread is blocked in, then joins.
 */
#include "smtp/relay/tests/ScriptedSmtpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ostrane::testing {
namespace {

// Picks the reply by the command's leading verb: DATA gets 354 so the client goes on to send the
// body, QUIT gets 221, and every other command gets 250.
std::string StandardReply(const std::string& command) {
  if (command.rfind("DATA", 0) == 0) return "354 Enter mail, end with \".\" on a line by itself";
  if (command.rfind("QUIT", 0) == 0) return "221 Bye";
  return "250 OK";
}

// MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE in the test process; a
// short or failed send returns false, which ends the conversation.
bool SendText(int connection, const std::string& reply) {
  const std::string line = reply + "\r\n";
  return ::send(connection, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

}  // namespace

// A prefix can single out one recipient, e.g. "RCPT TO: <two@", while every other command gets the
// standard reply.
std::function<std::string(const std::string&)> ReplyTo(std::string prefix, std::string answer) {
  return [prefix = std::move(prefix), answer = std::move(answer)](const std::string& command) {
    return command.rfind(prefix, 0) == 0 ? answer : StandardReply(command);
  };
}

ScriptedSmtpPeer::ScriptedSmtpPeer(const std::string& address, unsigned port, SmtpScript script, int receiveBuffer)
    : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Set on the listener before listen, so on Linux the accepted connections inherit the small
  // receive buffer.
  if (receiveBuffer > 0) ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(listener_, 16) != 0 ||
      ::pipe(stopPipe_) != 0) {
    ::close(listener_);
    throw std::runtime_error("scripted SMTP peer cannot listen on " + address);
  }
  thread_ = std::thread([this] { Serve(); });
}

ScriptedSmtpPeer::~ScriptedSmtpPeer() {
  const char stop = 's';
  (void)!::write(stopPipe_[1], &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

void ScriptedSmtpPeer::SetScript(SmtpScript script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

std::vector<SmtpTranscript> ScriptedSmtpPeer::Sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_;
}

int ScriptedSmtpPeer::Messages() const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const SmtpTranscript& session : sessions_) count += session.dataComplete ? 1 : 0;
  return count;
}

SmtpTranscript& ScriptedSmtpPeer::Current() { return sessions_.back(); }

void ScriptedSmtpPeer::Serve() {
  for (;;) {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) continue;
    if (entries[1].revents != 0) return;
    // Only one connection is served at a time; others wait in the backlog of 16 until Converse
    // returns.
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Converse(connection);
    ::close(connection);
  }
}

// Waits for bytes (or the stop request) and appends them; false at the end of
// the connection or when stopping.
bool ScriptedSmtpPeer::ReadMore(int connection, std::string& buffer, bool& stopped) const {
  pollfd entries[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
  if (::poll(entries, 2, -1) < 0) return false;
  if (entries[1].revents != 0) {
    stopped = true;
    return false;
  }
  char chunk[65536];
  const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
  // Zero means the client closed the connection.
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<std::size_t>(n));
  return true;
}

void ScriptedSmtpPeer::Converse(int connection) {
  SmtpScript script;
  {
    std::lock_guard lock(mutex_);
    // The copy is taken under the lock, so a SetScript during a session leaves that session
    // unchanged.
    script = script_;
    sessions_.emplace_back();
  }
  if (!script.reply) script.reply = StandardReply;
  bool stopped = false;
  std::string buffer;
  // Keeps the connection open, unanswered, until the client leaves.
  auto stayUntilClientLeaves = [&] {
    while (ReadMore(connection, buffer, stopped)) buffer.clear();
  };
  // kClose drops the connection without replying; an empty text sends nothing and holds the
  // connection until the client leaves or the peer stops; both end Converse.
  auto act = [&](const std::string& what) {
    if (what == kClose) return false;
    if (what.empty()) {
      stayUntilClientLeaves();
      return false;
    }
    return SendText(connection, what);
  };

  if (!act(script.greeting)) return;
  bool inData = false;
  for (;;) {
    if (inData) {
      const std::size_t end = buffer.find("\r\n.\r\n");
      const bool onlyDot = buffer.rfind(".\r\n", 0) == 0;
      if (end == std::string::npos && !onlyDot) {
        if (!ReadMore(connection, buffer, stopped)) return;
        continue;
      }
      // The stored body includes the final dot line: for "x\r\n.\r\n", end is 1 and length is 6; a
      // body that is only ".\r\n" gives 3.
      const std::size_t length = onlyDot ? 3 : end + 5;
      {
        std::lock_guard lock(mutex_);
        Current().data = buffer.substr(0, length);
        Current().dataComplete = true;
      }
      buffer.erase(0, length);
      inData = false;
      if (!act(script.afterData)) return;
      continue;
    }
    const std::size_t lineEnd = buffer.find("\r\n");
    if (lineEnd == std::string::npos) {
      if (!ReadMore(connection, buffer, stopped)) return;
      continue;
    }
    const std::string command = buffer.substr(0, lineEnd);
    buffer.erase(0, lineEnd + 2);
    {
      std::lock_guard lock(mutex_);
      Current().commands.push_back(command);
    }
    const std::string reply = script.reply(command);
    if (!act(reply)) return;
    // The QUIT check comes after act, so the client still gets the 221 reply.
    if (command.rfind("QUIT", 0) == 0) return;
    // Body mode starts only after a 354 reply; if the script rejects DATA, the peer goes on
    // reading commands.
    if (command.rfind("DATA", 0) == 0 && reply.rfind("354", 0) == 0) {
      if (script.duringData == kStall) {
        pollfd entry{stopPipe_[0], POLLIN, 0};
        ::poll(&entry, 1, -1);  // reads nothing more until the peer stops
        return;
      }
      inData = true;
    }
  }
}

}  // namespace ostrane::testing
