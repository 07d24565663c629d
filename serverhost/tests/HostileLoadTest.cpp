// The three servers as real processes under hostile clients: descriptor
// exhaustion, clients that never read their replies, resets before the
// greeting and bursts of connects. One table runs every case against corvane,
// sellivo and dunmere; each case runs in its own network namespace.

#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ServerCase {
  const char* program;
  unsigned port;
  const char* greetingStart;
  // A command every state takes, and the one line it is answered with.
  const char* noop;
  const char* noopReply;
  // The command a flooding client repeats (with `noop` between, where it differs),
  // and how many bytes of it the client sends.
  const char* flood;
  std::size_t floodBytes;
  // A login's first step and its reply, and the reply to a wrong password
  // (none for a server without logins).
  const char* user = nullptr;
  const char* userReply = nullptr;
  const char* wrongPasswordReply = nullptr;
};

void PrintTo(const ServerCase& server, std::ostream* out) { *out << server.program; }

const ServerCase kServers[] = {
    // A HELP is answered with about 25 times its size, so 4 MB of them (about
    // what a client that does not read can place in the socket buffers once
    // the server stops reading) already ask for 100 MB of replies.
    {"corvane", 25, "220 ", "NOOP\r\n", "250 OK\r\n", "HELP\r\n", 4u << 20},
    {"sellivo", 110, "+OK", "NOOP\r\n", "+OK\r\n", "NOOP\r\n", 20u << 20, "USER postmaster\r\n", "+OK\r\n",
     "-ERR Invalid login\r\n"},
    {"dunmere", 998, "+ ", "NOOP\r\n", "+ OK\r\n", "HELP\r\n", 4u << 20, "USER postmaster\r\n",
     "+ User identified. Please enter PASS\r\n", "- Invalid Login.\r\n"},
};

const ServerCase kLoginServers[] = {kServers[1], kServers[2]};

// ---- the server process as /proc shows it ----------------------------------------------

std::string ProcFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A "Name:  value" field of /proc/<pid>/status as a number (kB for sizes).
long StatusField(pid_t pid, const std::string& name) {
  std::istringstream status(ProcFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

long Threads(pid_t pid) { return StatusField(pid, "Threads"); }
long RssKiB(pid_t pid) { return StatusField(pid, "VmRSS"); }

// Open descriptors other than those of the database's files (the database
// driver keeps those of closed connections for reuse while any other
// connection of the process is open, so their number follows the busiest
// moment, not the sessions alive).
long Descriptors(pid_t pid, const std::filesystem::path& databaseFile) {
  std::error_code ignored;
  long count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    std::string target = std::filesystem::read_symlink(it->path(), ignored).string();
    if (target.rfind(databaseFile.string(), 0) != 0) ++count;
  }
  return count;
}

// What each open descriptor refers to, for failure messages.
std::string DescriptorTargets(pid_t pid) {
  std::string list;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    list += it->path().filename().string() + "->" + std::filesystem::read_symlink(it->path(), ignored).string() + " ";
  }
  return list;
}

// CPU time used, from a /proc stat file (the process's or one thread's).
std::chrono::milliseconds CpuOf(const std::string& statFile) {
  std::string stat = ProcFile(statFile);
  // The fields after the command name (which may hold blanks) start after ')'.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
  }
  return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

std::chrono::milliseconds MainThreadCpu(pid_t pid) {
  return CpuOf("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
}
std::chrono::milliseconds ProcessCpu(pid_t pid) { return CpuOf("/proc/" + std::to_string(pid) + "/stat"); }

// ---- raw clients ------------------------------------------------------------------------------

sockaddr_in Loopback(unsigned port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A connected socket, or -1; `nonBlocking` returns at once with the connect under way.
int Connect(unsigned port, bool nonBlocking = false) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_in address = Loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closes with a reset instead of an orderly close.
void Reset(int fd) {
  linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(fd);
}

class ServerProcessTest : public ::testing::TestWithParam<ServerCase> {
 protected:
  void SetUp() override {
    db_.SeedFirstInstallation();
    const ServerCase& server = GetParam();
    server_ = std::make_unique<ServerProcess>(BinDir() / server.program, std::vector<std::string>{},
                                              env_.root() / "stderr.txt");
    ASSERT_TRUE(WaitUntil([&] { return IsListening(server.port) || !server_->Running(); })) << server_->Stderr();
    ASSERT_TRUE(server_->Running()) << server_->Stderr();
    // One whole session first, so that what a server opens once (and keeps) is open.
    auto warmUp = Greeted();
    ASSERT_TRUE(warmUp);
    warmUp->Send("QUIT\r\n");
    EXPECT_TRUE(warmUp->WaitForClose());
  }

  void TearDown() override {
    std::string errors = server_ ? server_->Stderr() : "";
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  }

  pid_t Pid() const { return server_->Pid(); }

  // A client that has read its greeting, or nothing.
  std::unique_ptr<LineClient> Greeted(std::chrono::milliseconds timeout = 5s) {
    auto client = std::make_unique<LineClient>("127.0.0.1", GetParam().port);
    if (!client->Connected()) return nullptr;
    std::string greeting = client->ReadLine(timeout).value_or("<none>");
    if (greeting.rfind(GetParam().greetingStart, 0) != 0) {
      ADD_FAILURE() << "greeting: " << greeting;
      return nullptr;
    }
    return client;
  }

  void ExpectAnswers(LineClient& client) {
    ASSERT_TRUE(client.Send(GetParam().noop));
    EXPECT_EQ(client.ReadLine().value_or("<none>"), GetParam().noopReply);
  }

  IsolatedRunEnvironment env_;
  TestDatabase db_;
  std::unique_ptr<ServerProcess> server_;
};

using HostileLoadTest = ServerProcessTest;
using FailedLoginTest = ServerProcessTest;

// With 64 descriptors, a storm of connections (half of them reset, half held a
// moment and closed) neither ends the server nor makes it spin; a session made
// before still answers, and new clients are served once the storm is over.
TEST_P(HostileLoadTest, OutOfDescriptorsRefusesAndRecovers) {
  auto keeper = Greeted();
  ASSERT_TRUE(keeper);
  rlimit limit{64, 64};
  ASSERT_EQ(::prlimit(Pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);

  const auto start = Clock::now();
  const auto end = start + 10s;
  std::chrono::milliseconds cpuAtMeasureStart{-1};
  for (int round = 0; Clock::now() < end; ++round) {
    if (cpuAtMeasureStart.count() < 0 && Clock::now() >= end - 3s) cpuAtMeasureStart = MainThreadCpu(Pid());
    std::vector<int> fds;
    for (int i = 0; i < 200; ++i) {
      int fd = Connect(GetParam().port, true);
      if (fd >= 0) fds.push_back(fd);
    }
    if (round % 2 == 1) std::this_thread::sleep_for(200ms);
    for (int fd : fds) round % 2 == 0 ? Reset(fd) : static_cast<void>(::close(fd));
  }
  const auto cpuLast3s = MainThreadCpu(Pid()) - cpuAtMeasureStart;

  ASSERT_TRUE(server_->Running()) << server_->Stderr();
  EXPECT_LT(cpuLast3s, 300ms);
  ExpectAnswers(*keeper);
  std::unique_ptr<LineClient> next;
  EXPECT_TRUE(WaitUntil(
      [&] {
        next = std::make_unique<LineClient>("127.0.0.1", GetParam().port);
        auto greeting = next->ReadLine(500ms);
        return greeting && greeting->rfind(GetParam().greetingStart, 0) == 0;
      },
      10s));
}

// A client that sends commands and never reads: the server stops taking them
// while its replies wait, and hands over every reply, in order, once the
// client reads.
TEST_P(HostileLoadTest, UnreadRepliesPauseInput) {
  const ServerCase& server = GetParam();
  auto client = Greeted();
  ASSERT_TRUE(client);

  // The reply of one round of the flood: the flood command's lines up to the
  // noop's reply (the noop alone where the flood is the noop).
  const bool alternate = std::strcmp(server.flood, server.noop) != 0;
  const std::string round = alternate ? std::string(server.flood) + server.noop : server.noop;
  ASSERT_TRUE(client->Send(round));
  std::string roundReply;
  for (std::string line; line != server.noopReply;) {
    line = client->ReadLine().value_or("<none>");
    ASSERT_NE(line, "<none>");
    roundReply += line;
  }
  client.reset();
  int fd = Connect(server.port);
  ASSERT_GE(fd, 0);

  const std::size_t rounds = server.floodBytes / round.size();
  std::atomic<std::size_t> sentBytes{0};
  std::thread sender([&] {
    std::string block;
    for (int i = 0; i < 4096; ++i) block += round;  // whole rounds, so the sent bytes end with one
    std::size_t left = rounds * round.size();
    while (left > 0) {
      std::size_t chunk = std::min(left, block.size());
      ssize_t n = ::send(fd, block.data(), chunk, MSG_NOSIGNAL);
      if (n <= 0) return;
      // A partial send goes on from where it stopped: the rounds stay whole on the wire.
      std::rotate(block.begin(), block.begin() + n, block.end());
      left -= static_cast<std::size_t>(n);
      sentBytes += static_cast<std::size_t>(n);
    }
  });

  // Nothing is read until the server has done all it will do with the commands
  // it took (its CPU time stands still): it must stay small meanwhile.
  long largestRss = 0;
  auto cpu = ProcessCpu(Pid());
  for (auto until = Clock::now() + 30s; Clock::now() < until;) {
    std::this_thread::sleep_for(300ms);
    largestRss = std::max(largestRss, RssKiB(Pid()));
    auto now = ProcessCpu(Pid());
    if (now == cpu) break;
    cpu = now;
  }
  EXPECT_LT(largestRss, 64 * 1024) << "kB after " << sentBytes << " bytes sent";

  // Now every reply: the greeting, then one round's reply per round sent, in order.
  std::string expected = roundReply;
  std::string pending;
  std::size_t roundsRead = 0;
  bool greetingSeen = false;
  char chunk[1 << 16];
  auto lastProgress = Clock::now();
  while (roundsRead < rounds && Clock::now() - lastProgress < 10s) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) != 1) continue;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    lastProgress = Clock::now();
    pending.append(chunk, static_cast<std::size_t>(n));
    if (!greetingSeen) {
      std::size_t endOfLine = pending.find("\r\n");
      if (endOfLine == std::string::npos) continue;
      pending.erase(0, endOfLine + 2);
      greetingSeen = true;
    }
    std::size_t at = 0;
    for (; pending.size() - at >= expected.size() && roundsRead < rounds; at += expected.size(), ++roundsRead) {
      if (pending.compare(at, expected.size(), expected) != 0) {
        FAIL() << "reply of round " << roundsRead << " differs: " << pending.substr(at, expected.size());
      }
    }
    pending.erase(0, at);
  }
  sender.join();
  ::close(fd);
  EXPECT_EQ(roundsRead, rounds);
  EXPECT_TRUE(pending.empty()) << pending.substr(0, 200);
}

// Connections reset before their greeting leave no thread and no descriptor behind.
TEST_P(HostileLoadTest, ResetsBeforeTheGreetingLeaveNothing) {
  std::this_thread::sleep_for(300ms);  // the warm-up session's thread has ended
  const long threads = Threads(Pid());
  const long descriptors = Descriptors(Pid(), db_.DatabaseFile());
  const std::string before = DescriptorTargets(Pid());
  for (int i = 0; i < 20; ++i) {
    int fd = Connect(GetParam().port);
    ASSERT_GE(fd, 0);
    Reset(fd);
  }
  EXPECT_TRUE(WaitUntil([&] { return Threads(Pid()) == threads && Descriptors(Pid(), db_.DatabaseFile()) == descriptors; }, 2s))
      << Threads(Pid()) << " threads (" << threads << " before), " << Descriptors(Pid(), db_.DatabaseFile()) << " descriptors ("
      << descriptors << " before): " << DescriptorTargets(Pid()) << "\nbefore: " << before;
}

// A burst of simultaneous connects is greeted whole, quickly.
TEST_P(HostileLoadTest, BurstOfConnectsIsGreeted) {
  constexpr int kClients = 300;
  std::vector<int> fds;
  const auto start = Clock::now();
  for (int i = 0; i < kClients; ++i) {
    int fd = Connect(GetParam().port, true);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
  }
  std::vector<bool> greeted(kClients, false);
  int count = 0;
  while (count < kClients && Clock::now() - start < 2s) {
    std::vector<pollfd> polls;
    for (int i = 0; i < kClients; ++i) {
      if (!greeted[i]) polls.push_back({fds[i], POLLIN, 0});
    }
    if (::poll(polls.data(), polls.size(), 100) <= 0) continue;
    for (const pollfd& p : polls) {
      if (!(p.revents & POLLIN)) continue;
      char text[512];
      ssize_t n = ::recv(p.fd, text, sizeof text, 0);
      auto index = std::find(fds.begin(), fds.end(), p.fd) - fds.begin();
      ASSERT_GT(n, 0) << "client " << index << " closed without a greeting";
      EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)).rfind(GetParam().greetingStart, 0), 0u);
      greeted[index] = true;
      ++count;
    }
  }
  for (int fd : fds) ::close(fd);
  EXPECT_EQ(count, kClients) << "greeted within 2 s";
}

// A wrong password is answered after about two seconds, and only that
// session waits: another client is served meanwhile, and the commands sent
// behind the PASS are answered after its reply, in order.
TEST_P(FailedLoginTest, WrongPasswordIsAnsweredLateAndHoldsUpOnlyItsSession) {
  const ServerCase& server = GetParam();
  auto guesser = Greeted();
  auto other = Greeted();
  ASSERT_TRUE(guesser && other);
  ASSERT_TRUE(guesser->Send(server.user));
  EXPECT_EQ(guesser->ReadLine().value_or("<none>"), server.userReply);

  const auto sent = Clock::now();
  ASSERT_TRUE(guesser->Send(std::string("PASS wrong\r\n") + server.noop));
  std::this_thread::sleep_for(200ms);
  const auto asked = Clock::now();
  ExpectAnswers(*other);
  EXPECT_LT(Clock::now() - asked, 500ms);

  EXPECT_EQ(guesser->ReadLine().value_or("<none>"), server.wrongPasswordReply);
  const auto answered = Clock::now() - sent;
  EXPECT_GE(answered, 1900ms);
  EXPECT_LT(answered, 3s);
  EXPECT_EQ(guesser->ReadLine().value_or("<none>"), server.noopReply);
}

INSTANTIATE_TEST_SUITE_P(Servers, FailedLoginTest, ::testing::ValuesIn(kLoginServers),
                         [](const ::testing::TestParamInfo<ServerCase>& param) { return param.param.program; });

INSTANTIATE_TEST_SUITE_P(Servers, HostileLoadTest, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<ServerCase>& param) { return param.param.program; });

}  // namespace
}  // namespace ostrane::testing
