// Retrieve-and-delete throughput of a running sellivo.
//
//   pop3_bench prepare <domain dir> <accounts> <messages> <bytes>
//       fills the mailboxes user001 ... of the domain directory through the mail
//       store, each with <messages> messages of about <bytes> bytes;
//   pop3_bench run <address> <domain> <accounts> <sessions> <password>
//       empties those mailboxes over <sessions> parallel POP3 sessions: each
//       session takes the next account, logs in, retrieves and deletes every
//       message (RETR, DELE), and quits, which rewrites the mailbox. Prints the
//       messages retrieved, the time and the messages per second.

#include "mailstore/MailboxAppend.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace ostrane;

// Zero-pads to three digits, so 7 gives user007 and 1234 gives user1234.
std::string AccountName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "user%03d", i);
  return name;
}

// Builds an envelope line, two headers naming the message and account, a blank line, then whole
// copies of one body line while they still fit within bytes. The text can fall short of bytes by
// up to one line.
std::string Message(int account, int n, int bytes) {
  std::string text = "From ???@??? Sat Dec 12 10:00:00 2026\r\nReceived: from bench by sellivo.test\r\n"
                     "Subject: message " + std::to_string(n) + " of " + AccountName(account) + "\r\n\r\n";
  const std::string line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.\r\n";
  while (text.size() + line.size() <= static_cast<std::size_t>(bytes)) text += line;
  return text;
}

int Prepare(const std::string& dir, int accounts, int messages, int bytes) {
  // Eight threads share one counter, so each account is filled by exactly one thread.
  std::atomic<int> next{1};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&] {
      for (int a; (a = next++) <= accounts;) {
        auto mailbox = MailboxFile::For(dir, AccountName(a));
        // When For yields no mailbox, that account gets no messages.
        for (int n = 1; n <= messages && mailbox; ++n) {
          std::string text = Message(a, n, bytes);
          // One failed append marks the whole run as failed, but the remaining messages are still
          // appended.
          if (!AppendMessage(*mailbox, MessageSource::Bytes(text), LockWait::Once()).status.ok()) failed = true;
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  return failed ? 1 : 0;
}

// A blocking POP3 connection with a read buffer.
class Connection {
 public:
  Connection(const std::string& address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The port is always 110; only the IPv4 address comes from the command line.
    to.sin_port = htons(110);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    int one = 1;
    // Disables Nagle's algorithm so each short command is sent at once.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // On a failed connect fd_ becomes -1, which Ok reports and the destructor skips.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }

  bool Send(const std::string& line) {
    std::string text = line + "\r\n";
    // With MSG_NOSIGNAL, a closed peer returns an error instead of raising SIGPIPE. A short send
    // counts as failure.
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // One line without its CR LF; false at the end of the stream.
  bool ReadLine(std::string& line) {
    for (;;) {
      // Lines are served from buffer_ starting at pos_. Consumed bytes are erased only when more
      // must be read.
      auto end = buffer_.find("\r\n", pos_);
      if (end != std::string::npos) {
        line.assign(buffer_, pos_, end - pos_);
        pos_ = end + 2;
        return true;
      }
      buffer_.erase(0, pos_);
      pos_ = 0;
      char chunk[65536];
      ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      // Zero (the peer closed) or an error ends the stream. A partial last line without CR LF is
      // never returned.
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  bool Positive(const std::string& command, std::string* reply = nullptr) {
    std::string line;
    if (!Send(command) || !ReadLine(line)) return false;
    if (reply != nullptr) *reply = line;
    // True only when the reply begins with +OK. The line is still handed back on -ERR.
    return line.rfind("+OK", 0) == 0;
  }
  // The lines of a multi-line reply up to the final dot; their bytes.
  bool ReadBody(std::size_t& bytes) {
    std::string line;
    while (ReadLine(line)) {
      if (line == ".") return true;
      // Each line counts with its CR LF. Leading dots are counted as received, not removed.
      bytes += line.size() + 2;
    }
    return false;
  }

 private:
  int fd_ = -1;
  std::string buffer_;
  std::size_t pos_ = 0;
};

int Run(const std::string& address, const std::string& domain, int accounts, int sessions,
        const std::string& password) {
  std::atomic<int> next{1};
  std::atomic<long> messages{0};
  std::atomic<long> bytes{0};
  std::atomic<int> failures{0};
  std::atomic<long> quitMicros{0};  // time spent waiting for QUIT (the rewrite)
  auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int s = 0; s < sessions; ++s) {
    workers.emplace_back([&] {
      // Threads share the account counter, so each connection serves one account before the thread
      // takes the next.
      for (int a; (a = next++) <= accounts;) {
        Connection pop(address);
        std::string line, stat;
        if (!pop.Ok() || !pop.ReadLine(line) || !pop.Positive("USER " + AccountName(a) + "/" + domain) ||
            !pop.Positive("PASS " + password) || !pop.Positive("STAT", &stat)) {
          ++failures;
          continue;
        }
        // The count follows "+OK ", so "+OK 12 40960" gives 12.
        int count = std::atoi(stat.c_str() + 4);
        for (int n = 1; n <= count; ++n) {
          std::size_t got = 0;
          // Messages are fetched by number 1..count. DELE only marks a message, so the numbers
          // stay valid until QUIT.
          if (!pop.Positive("RETR " + std::to_string(n)) || !pop.ReadBody(got) ||
              !pop.Positive("DELE " + std::to_string(n))) {
            ++failures;
            // After a failure the loop stops, but QUIT is still sent.
            break;
          }
          ++messages;
          bytes += static_cast<long>(got);
        }
        std::string quit;
        auto quitStarted = std::chrono::steady_clock::now();
        if (!pop.Positive("QUIT", &quit)) ++failures;
        // Each QUIT's wait, which includes the server's mailbox rewrite, is added to the total.
        quitMicros += static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - quitStarted)
                                            .count());
      }
    });
  }
  for (auto& worker : workers) worker.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The QUIT average divides by accounts, so 4000000 µs over 200 accounts prints 20.0 ms. MiB is
  // bytes divided by 1048576.
  std::printf("sessions %3d: %ld messages (%.1f MiB) in %.2f s = %.0f msg/s; QUIT took %.1f ms on average%s\n",
              sessions, messages.load(), static_cast<double>(bytes.load()) / (1024.0 * 1024.0), seconds,
              static_cast<double>(messages.load()) / seconds, static_cast<double>(quitMicros.load()) / 1000.0 / accounts,
              failures ? (" (" + std::to_string(failures.load()) + " failures)").c_str() : "");
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The argument count and the first word choose the mode. atoi turns a non-number into 0.
  if (args.size() == 5 && args[0] == "prepare") {
    return Prepare(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()), std::atoi(args[4].c_str()));
  }
  if (args.size() == 6 && args[0] == "run") {
    return Run(args[1], args[2], std::atoi(args[3].c_str()), std::atoi(args[4].c_str()), args[5]);
  }
  std::fprintf(stderr,
               "usage: pop3_bench prepare <domain dir> <accounts> <messages> <bytes>\n"
               "       pop3_bench run <address> <domain> <accounts> <sessions> <password>\n");
  // The exit status is 2 for a usage error, 1 when any failure occurred, and 0 otherwise.
  return 2;
}
