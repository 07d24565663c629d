// Throughput of the SMTP server on a realistic load: messages of 4 KiB sent
// over M parallel sessions to a real corvane on a private database with every
// event-log switch on. Every message goes to its own recipient among the
// domain's accounts (a new mailbox each while there are accounts left), over
// persistent sessions or over a new connection per message. A dnsmasq on
// 127.0.0.3 answers the server's name-server questions for the domain.
// Prints messages per second, the server's CPU time per message and the 95th
// percentile of a message's latency (from MAIL to the answer to its end).
//
//   smtp_bench [options] [sessions...]        (default sessions: 1 8 32)
//     --messages=N        messages per row (default 4000)
//     --accounts=N        accounts of the domain (default 20000); 0: one
//                         account per session, every message to it
//     --recipients=N      recipients per message (default 1), N different
//                         accounts drawn at random for each message
//     --runs=N            runs of each row (default 1); with more, each row
//                         ends with the median and range of its runs
//     --connect-per-message   a new connection for every message
//     --no-name-server    no dnsmasq: the server's name server does not answer
//                         (RCPT then finds no address for example.test, so
//                         its recipients are relayed, not stored)
//     --keep-files        leave every row's files (renamed "<dir>.kept") instead of
//                         deleting them, so that runs one after the other do not
//                         meet the inodes the last one freed; remove them later
//     --smtp-source       load from Postfix's smtp-source instead of this
//                         program's sessions (as run-side-by-side.sh drives
//                         Postfix): accounts named "<n>user", messages of 4 KiB
//     --stalled-capturer  a debug-output capturer owns the server's channel
//                         and is stopped (SIGSTOP), as any local user can do
//     --large-beside=MiB  one more session sends messages of MiB mebibytes
//                         for as long as the row runs; they are not counted
//                         among its messages and latencies (its CPU time and
//                         flushes count)
//     --large-recipients=N  recipients of each large message, drawn at random
//                         (default: as --recipients)
//     --existing-mailboxes  every account gets a message before the row is
//                         timed, so the row delivers to mailboxes that exist,
//                         as on a server in use (default: the row makes them)
//
// Runs inside a private network and mount namespace (see run-bench.sh):
// it binds its own /etc/hosts so the test domain resolves to 127.0.0.1.

#include "platform/diag/DebugOutput.h"
#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <spawn.h>
#include <string>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace ostrane::testing;

constexpr unsigned kPort = 2525;
constexpr char kNameServer[] = "127.0.0.3";

struct Options {
  int messages = 4000;
  int accounts = 20000;
  int recipients = 1;
  int runs = 1;
  bool connectPerMessage = false;
  bool nameServer = true;
  bool keepFiles = false;
  bool smtpSource = false;
  bool stalledCapturer = false;
  bool existingMailboxes = false;
  int largeMiB = 0;
  int largeRecipients = 0;
  std::vector<int> sessions;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  auto value = [](const char* arg, const char* name) -> const char* {
    std::size_t length = std::strlen(name);
    return std::strncmp(arg, name, length) == 0 ? arg + length : nullptr;
  };
  for (int i = 1; i < argc; ++i) {
    if (const char* count = value(argv[i], "--messages=")) {
      options.messages = std::atoi(count);
    } else if (const char* accounts = value(argv[i], "--accounts=")) {
      options.accounts = std::atoi(accounts);
    } else if (const char* recipients = value(argv[i], "--recipients=")) {
      options.recipients = std::max(1, std::atoi(recipients));
    } else if (const char* runs = value(argv[i], "--runs=")) {
      options.runs = std::max(1, std::atoi(runs));
    } else if (std::strcmp(argv[i], "--connect-per-message") == 0) {
      options.connectPerMessage = true;
    } else if (std::strcmp(argv[i], "--no-name-server") == 0) {
      options.nameServer = false;
    } else if (std::strcmp(argv[i], "--keep-files") == 0) {
      options.keepFiles = true;
    } else if (std::strcmp(argv[i], "--smtp-source") == 0) {
      options.smtpSource = true;
    } else if (const char* largeCount = value(argv[i], "--large-recipients=")) {
      options.largeRecipients = std::max(1, std::atoi(largeCount));
    } else if (const char* mib = value(argv[i], "--large-beside=")) {
      options.largeMiB = std::max(0, std::atoi(mib));
    } else if (std::strcmp(argv[i], "--stalled-capturer") == 0) {
      options.stalledCapturer = true;
    } else if (std::strcmp(argv[i], "--existing-mailboxes") == 0) {
      options.existingMailboxes = true;
    } else {
      options.sessions.push_back(std::atoi(argv[i]));
    }
  }
  if (options.sessions.empty()) options.sessions = {1, 8, 32};
  if (options.largeRecipients == 0) options.largeRecipients = options.recipients;
  if (options.largeRecipients > std::max(options.accounts, 1)) {
    std::fprintf(stderr, "--large-recipients=%d needs at least as many --accounts\n", options.largeRecipients);
    std::exit(2);
  }
  if (options.recipients > 1 && options.recipients > options.accounts) {
    std::fprintf(stderr, "--recipients=%d needs at least as many --accounts\n", options.recipients);
    std::exit(2);
  }
  return options;
}

// Time spent waiting for each step's reply, summed over all sessions.
enum Step { kGreeting, kHelo, kMail, kRcpt, kData, kText, kQuit, kSteps };
std::atomic<long long> stepMicros[kSteps];

std::string Ask(LineClient& client, const std::string& command, Step step = kSteps) {
  const auto start = std::chrono::steady_clock::now();
  std::string reply;
  if (client.Send(command)) reply = client.ReadLine(std::chrono::seconds(30)).value_or("");
  if (step != kSteps) {
    stepMicros[step] += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  }
  return reply;
}

std::string Body(std::size_t size = 4096) {
  std::string body = "Subject: benchmark\r\n\r\n";
  while (body.size() < size - 80) body += "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\r\n";
  return body + ".\r\n";
}

bool Expect(const std::string& reply, const char* start) {
  if (reply.rfind(start, 0) == 0) return true;
  std::fprintf(stderr, "unexpected reply: %s\n", reply.empty() ? "<none>" : reply.c_str());
  return false;
}

// A greeted session, or nothing.
std::unique_ptr<LineClient> Connect() {
  const auto start = std::chrono::steady_clock::now();
  auto client = std::make_unique<LineClient>("127.0.0.1", kPort);
  if (!client->Connected()) {
    std::fprintf(stderr, "connect failed\n");
    return nullptr;
  }
  if (!client->ReadLine(std::chrono::seconds(30))) {
    std::fprintf(stderr, "no greeting\n");
    return nullptr;
  }
  stepMicros[kGreeting] += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  if (!Expect(Ask(*client, "HELO bench\r\n", kHelo), "250 ")) return nullptr;
  return client;
}

// Each message's latency in microseconds, from MAIL to the answer to its end.
std::mutex latencyMutex;
std::vector<long long> latencies;

bool SendOne(LineClient& client, const std::string& body, const std::vector<std::string>& users,
             bool counted = true) {
  const auto start = std::chrono::steady_clock::now();
  if (!Expect(Ask(client, "MAIL FROM:<bench@sender.test>\r\n", kMail), "250 OK")) return false;
  for (const std::string& user : users) {
    if (!Expect(Ask(client, "RCPT TO:<" + user + "@example.test>\r\n", kRcpt), "250 OK")) return false;
  }
  if (!Expect(Ask(client, "DATA\r\n", kData), "354 ") ||
      !Expect(Ask(client, body, kText), "250 Message Accepted for Delivery.")) {
    return false;
  }
  const long long micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  if (!counted) return true;
  std::lock_guard<std::mutex> lock(latencyMutex);
  latencies.push_back(micros);
  return true;
}

// The value below which `share` of `values` lie (sorts them).
double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// "median (min-max)" of the values.
std::string Spread(const std::vector<double>& values, int decimals) {
  if (values.empty()) return "-";
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  char text[160];
  std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, median, decimals, sorted.front(), decimals,
                sorted.back());
  return text;
}

// User and system CPU time of a process (all its threads, ended ones included).
std::chrono::microseconds ProcessCpu(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  // Fields after the command name start at field 3; utime and stime are fields 14 and 15.
  std::vector<std::string> fields;
  std::size_t at = close + 2;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() < 13) return {};
  long long ticks = std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
  return std::chrono::microseconds(ticks * 1000000 / ::sysconf(_SC_CLK_TCK));
}

// Cache flushes the device holding `path` completed so far (from
// /proc/diskstats), or -1 when it cannot be told. Counts every writer of the
// device, not only the server.
long long DeviceFlushes(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  std::ifstream stats("/proc/diskstats");
  for (std::string line; std::getline(stats, line);) {
    std::istringstream fields(line);
    unsigned major = 0;
    unsigned minor = 0;
    std::string name;
    fields >> major >> minor >> name;
    if (major != ::major(st.st_dev) || minor != ::minor(st.st_dev)) continue;
    // After the name: 11 fields of reads, writes and time, 4 of discards, then
    // the flushes completed.
    long long value = -1;
    for (int i = 0; i < 16 && fields >> value; ++i) {
    }
    return fields ? value : -1;
  }
  return -1;
}

// dnsmasq answering for example.test over TCP on 127.0.0.3:53 (answers kept 300 s).
class NameServer {
 public:
  explicit NameServer(const std::filesystem::path& dir) {
    std::vector<std::string> args = {"/usr/sbin/dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts",
                                     "--conf-file=/dev/null", "--port=53", "--listen-address=127.0.0.3",
                                     "--bind-interfaces", "--pid-file=" + (dir / "dnsmasq.pid").string(),
                                     "--user=root", "--local=/example.test/", "--local-ttl=300",
                                     "--mx-host=example.test,example.test,10", "--host-record=example.test,127.0.0.1"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  ~NameServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool Started() const { return pid_ > 0 && WaitUntil([] { return IsListening(53, kNameServer); }); }

 private:
  pid_t pid_ = 0;
};

// Fills the domain (ID 1) with `count` accounts user1..userN, or 1user..Nuser
// (the recipients smtp-source -N numbers).
void AddAccounts(TestDatabase& db, int count, bool numberFirst) {
  const std::string name = numberFirst ? "i || 'user'" : "'user' || i";
  db.RunScript("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
               ") INSERT INTO [Users] ([UserName], [Password], [Type]) SELECT " + name + ", 'pw', 0 FROM n;\n"
               "INSERT INTO [DomainList] ([UserID], [DomainID]) SELECT [ID], 1 FROM [Users] "
               "WHERE [UserName] LIKE '%user%';\n");
}

// Sends the row's messages with smtp-source: `sessions` parallel sessions, a
// new recipient per message, 4 KiB each (its headers and 3,900 bytes of text).
// True when it ran to its end without a refused message.
bool RunSmtpSource(const Options& options, int sessions) {
  std::vector<std::string> args = {"/usr/sbin/smtp-source", "-s", std::to_string(sessions), "-m",
                                   std::to_string(options.messages), "-l", "3900", "-N", "-t", "user@example.test",
                                   "-f", "bench@sender.test", "-M", "bench.test"};
  if (!options.connectPerMessage) args.push_back("-d");
  args.push_back("127.0.0.1:" + std::to_string(kPort));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "smtp-source could not start (install postfix: run-side-by-side.sh does)\n");
    return false;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::string body = Body();
  std::printf("load: %d messages of 4 KiB per row, %s, %s, %s%s\n", options.messages,
              options.recipients > 1
                  ? (std::to_string(options.recipients) + " recipients per message drawn from " +
                     std::to_string(options.accounts) + " accounts")
                        .c_str()
              : options.accounts > 0 ? (std::to_string(options.accounts) + " accounts, a new recipient per message").c_str()
                                     : "one recipient per session",
              options.connectPerMessage ? "a new connection per message" : "persistent sessions",
              options.nameServer ? "name server answering" : "no name server",
              options.stalledCapturer ? ", a stopped debug-output capturer" : "");

  // Every row's files stay until the last row has run: on ext4 without a
  // journal, inodes freed within the last minutes are skipped one by one when a
  // file is created, so one row's clean-up would slow the next row's deliveries.
  struct RowFiles {
    std::unique_ptr<IsolatedRunEnvironment> env = std::make_unique<IsolatedRunEnvironment>();
    std::unique_ptr<TestDatabase> db = std::make_unique<TestDatabase>();
  };
  std::vector<RowFiles> rows;
  std::vector<int> rowSessions;
  for (int sessions : options.sessions) {
    for (int run = 0; run < options.runs; ++run) rowSessions.push_back(sessions);
  }
  struct RunFigures {
    double seconds = 0;
    double p95 = 0;
  };
  std::vector<std::pair<int, RunFigures>> figures;
  for (int sessions : rowSessions) {
    rows.emplace_back();
    IsolatedRunEnvironment& env = *rows.back().env;
    TestDatabase& db = *rows.back().db;
    FirstInstallation values;
    values.smtpPort = kPort;
    values.domainName = "example.test";
    values.nameServer = kNameServer;
    db.SeedFirstInstallation(values);
    AddAccounts(db, options.accounts > 0 ? options.accounts : sessions, options.smtpSource);
    auto hosts = env.root() / "hosts";
    std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.1 example.test\n";
    if (::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
      std::perror("bind /etc/hosts (run through run-bench.sh)");
      return 1;
    }
    std::unique_ptr<NameServer> nameServer;
    if (options.nameServer) {
      nameServer = std::make_unique<NameServer>(env.root());
      if (!nameServer->Started()) {
        std::fprintf(stderr, "dnsmasq did not start on %s:53\n", kNameServer);
        return 1;
      }
    }
    std::unique_ptr<ServerProcess> capturer;
    if (options.stalledCapturer) {
      capturer = std::make_unique<ServerProcess>(TestBinDir() / "diag_helper", std::vector<std::string>{"capture"},
                                                 env.root() / "capturer.txt");
      if (!WaitUntil([] { return ostrane::DebugOutputCaptured(); }) || !capturer->Signal(SIGSTOP)) {
        std::fprintf(stderr, "the capturer did not start\n");
        return 1;
      }
    }
    ServerProcess server(BinDir() / "corvane", {}, env.root() / "stderr.txt");
    if (!WaitUntil([] { return IsListening(kPort); })) {
      std::fprintf(stderr, "corvane did not start: %s\n", server.Stderr().c_str());
      return 1;
    }

    // Persistent sessions connect one after the other, then all send at once.
    std::vector<std::unique_ptr<LineClient>> clients;
    if (!options.connectPerMessage && !options.smtpSource) {
      for (int s = 0; s < sessions; ++s) {
        auto client = Connect();
        if (!client) {
          std::fprintf(stderr, "session %d could not start\n", s);
          return 1;
        }
        clients.push_back(std::move(client));
      }
    }
    std::atomic<int> accepted{0};
    std::atomic<int> nextRecipient{0};
    auto recipient = [&](int session) {
      if (options.accounts <= 0) return "user" + std::to_string(session + 1);
      return "user" + std::to_string(nextRecipient++ % options.accounts + 1);
    };
    // A message's recipients: one, or `count` different accounts at random.
    auto recipientsOf = [&](int session, std::mt19937& random, int count) {
      if (count <= 1) return std::vector<std::string>{recipient(session)};
      std::vector<int> numbers(options.accounts);
      std::iota(numbers.begin(), numbers.end(), 1);
      std::shuffle(numbers.begin(), numbers.end(), random);
      std::vector<std::string> users;
      for (int i = 0; i < count; ++i) users.push_back("user" + std::to_string(numbers[i]));
      return users;
    };
    // Every account's mailbox made first, by untimed messages of 100
    // recipients (a transaction's most).
    if (options.existingMailboxes && options.accounts > 0 && !options.smtpSource) {
      auto client = Connect();
      for (int first = 1; first <= options.accounts; first += 100) {
        std::vector<std::string> users;
        for (int n = first; n < first + 100 && n <= options.accounts; ++n) users.push_back("user" + std::to_string(n));
        if (!client || !SendOne(*client, body, users, false)) {
          std::fprintf(stderr, "the mailboxes could not be made first\n");
          return 1;
        }
      }
      Ask(*client, "QUIT\r\n");
    }
    for (auto& micros : stepMicros) micros = 0;
    latencies.clear();
    const long long flushesBefore = DeviceFlushes(env.root());
    const auto cpuBefore = ProcessCpu(server.Pid());
    // The large sender beside the row, started with it and stopped after it.
    std::atomic<bool> rowDone{false};
    std::atomic<int> largeSent{0};
    std::thread large;
    if (options.largeMiB > 0) {
      large = std::thread([&] {
        const std::string largeBody = Body(static_cast<std::size_t>(options.largeMiB) << 20);
        std::mt19937 random(4242);
        auto client = Connect();
        while (client && !rowDone && SendOne(*client, largeBody, recipientsOf(sessions, random, options.largeRecipients), false)) ++largeSent;
      });
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    if (options.smtpSource && RunSmtpSource(options, sessions)) accepted = options.messages;
    for (int s = 0; s < (options.smtpSource ? 0 : sessions); ++s) {
      int share = options.messages / sessions + (s < options.messages % sessions ? 1 : 0);
      threads.emplace_back([&, share, s] {
        std::mt19937 random(static_cast<unsigned>(s + 1));
        for (int i = 0; i < share; ++i) {
          if (options.connectPerMessage) {
            auto client = Connect();
            if (!client || !SendOne(*client, body, recipientsOf(s, random, options.recipients))) return;
            ++accepted;
            Ask(*client, "QUIT\r\n", kQuit);
          } else {
            if (!SendOne(*clients[s], body, recipientsOf(s, random, options.recipients))) return;
            ++accepted;
          }
        }
        if (!options.connectPerMessage) Ask(*clients[s], "QUIT\r\n");
      });
    }
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rowDone = true;
    if (large.joinable()) large.join();
    if (options.largeMiB > 0) std::printf("            beside it: %d messages of %d MiB\n", largeSent.load(), options.largeMiB);
    const auto cpu = ProcessCpu(server.Pid()) - cpuBefore;
    const long long flushes = DeviceFlushes(env.root()) - flushesBefore;
    std::vector<double> latencyMs;
    for (long long micros : latencies) latencyMs.push_back(static_cast<double>(micros) / 1000.0);
    const double p95 = Percentile(latencyMs, 0.95);
    std::printf("%2d sessions: %d of %d messages in %.2f s = %.0f msg/s, server CPU %lld us/msg, device flushes %.2f/msg, "
                "latency p95 %.0f ms\n",
                sessions, accepted.load(), options.messages, seconds, accepted.load() / seconds,
                accepted > 0 ? static_cast<long long>(cpu.count() / accepted.load()) : 0LL,
                accepted > 0 && flushesBefore >= 0 ? static_cast<double>(flushes) / accepted.load() : 0.0, p95);
    if (accepted == options.messages) figures.push_back({sessions, {seconds, p95}});
    if (accepted > 0 && !options.smtpSource) {
      auto per = [&](Step step) { return stepMicros[step].load() / accepted.load(); };
      std::printf("            waits per message and session: %sMAIL %lld us, RCPT %lld us, DATA %lld us, text and . %lld us%s\n",
                  options.connectPerMessage
                      ? ("connect and greeting " + std::to_string(per(kGreeting)) + " us, HELO " +
                         std::to_string(per(kHelo)) + " us, ").c_str()
                      : "",
                  per(kMail), per(kRcpt), per(kData), per(kText),
                  options.connectPerMessage ? (", QUIT " + std::to_string(per(kQuit)) + " us").c_str() : "");
    }
    std::fflush(stdout);
    clients.clear();
    ::umount("/etc/hosts");
  }
  if (options.runs > 1) {
    for (int sessions : options.sessions) {
      std::vector<double> seconds;
      std::vector<double> p95;
      for (const auto& [count, run] : figures) {
        if (count != sessions) continue;
        seconds.push_back(run.seconds);
        p95.push_back(run.p95);
      }
      std::printf("%2d sessions, %zu of %d runs whole: time %s s, latency p95 %s ms\n", sessions, seconds.size(),
                  options.runs, Spread(seconds, 2).c_str(), Spread(p95, 0).c_str());
    }
  }
  if (options.keepFiles) {
    for (const RowFiles& row : rows) {
      for (const std::filesystem::path& dir : {row.env->root(), row.db->Root()}) {
        std::error_code ignored;
        std::filesystem::rename(dir, dir.string() + ".kept", ignored);
        std::printf("kept %s.kept\n", dir.c_str());
      }
    }
  }
  while (!rows.empty()) rows.pop_back();  // the environments restore what they changed, last first
  return 0;
}
