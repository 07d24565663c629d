// The three servers as real processes under hostile clients: clients that
// never read their replies, resets before the greeting, bursts of connects,
// and password guessing. One table runs the cases against corvane, sellivo
// and dunmere (password guessing against the two with logins); each case runs
// in its own network namespace.

#include "serverhost/tests/support/HostileClients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using HostileLoadTest = ServerProcessTest;
using FailedLoginTest = ServerProcessTest;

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

// Connections reset before their greeting leave no busy thread and no
// descriptor behind (the idle threads kept for the next connections hold none).
TEST_P(HostileLoadTest, ResetsBeforeTheGreetingLeaveNothing) {
  std::this_thread::sleep_for(300ms);  // the warm-up session's thread has ended
  const long threads = ActiveThreads(Pid());
  const long descriptors = Descriptors(Pid(), db_.DatabaseFile());
  const std::string before = DescriptorTargets(Pid());
  for (int i = 0; i < 20; ++i) {
    int fd = Connect(GetParam().port);
    ASSERT_GE(fd, 0);
    Reset(fd);
  }
  EXPECT_TRUE(WaitUntil([&] { return ActiveThreads(Pid()) == threads && Descriptors(Pid(), db_.DatabaseFile()) == descriptors; }, 20s))
      << ActiveThreads(Pid()) << " threads (" << threads << " before), " << Descriptors(Pid(), db_.DatabaseFile()) << " descriptors ("
      << descriptors << " before): " << DescriptorTargets(Pid()) << "\nbefore: " << before;
}

// A client that stops reading its replies, so that its session stops taking
// its commands, and then hangs up is noticed at once: its session ends and
// gives back its thread and its socket.
TEST_P(HostileLoadTest, AClientGoneWhileItsRepliesWaitIsNoticed) {
  std::this_thread::sleep_for(300ms);  // the warm-up session's thread has ended
  const long threads = ActiveThreads(Pid());
  const long sockets = Sockets(Pid());
  const int fd = Connect(GetParam().port);
  ASSERT_GE(fd, 0);
  const timeval sendWait{0, 200'000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendWait, sizeof sendWait);
  // Commands until the server has stopped taking them for a second.
  std::string block;
  for (int i = 0; i < 4096; ++i) block += GetParam().flood;
  int stalls = 0;
  for (auto until = Clock::now() + 60s; stalls < 5 && Clock::now() < until;) {
    stalls = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0 ? 0 : stalls + 1;
  }
  ASSERT_EQ(stalls, 5) << "the server kept taking commands";
  ASSERT_GT(ActiveThreads(Pid()), threads);
  ::close(fd);  // with replies unread: a reset
  long threadsNow = 0;
  long socketsNow = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        threadsNow = ActiveThreads(Pid());
        socketsNow = Sockets(Pid());
        return threadsNow <= threads && socketsNow <= sockets;
      },
      20s))
      << threadsNow << " threads (" << threads << " before), " << socketsNow << " sockets (" << sockets << " before)";
}

// A burst of simultaneous connects is greeted whole.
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
  while (count < kClients && Clock::now() - start < 30s) {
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
  EXPECT_EQ(count, kClients) << "greeted within 30 s";
}

// After a wrong password the address's next answer waits about two seconds,
// and only that session waits: another client (of the same address, but not
// asking for a password) is served meanwhile, and the commands sent behind
// the PASS are answered after its reply, in order.
TEST_P(FailedLoginTest, AfterAWrongPasswordTheNextAnswerWaitsAndHoldsUpOnlyItsSession) {
  const ServerCase& server = GetParam();
  auto guesser = Greeted();
  auto other = Greeted();
  ASSERT_TRUE(guesser && other);
  ASSERT_TRUE(guesser->Send(server.user + std::string("PASS wrong\r\n")));
  EXPECT_EQ(guesser->ReadLine().value_or("<none>"), server.userReply);
  EXPECT_EQ(guesser->ReadLine(20s).value_or("<none>"), server.wrongPasswordReply);

  const auto sent = Clock::now();
  ASSERT_TRUE(guesser->Send(server.user + std::string("PASS wrong again\r\n") + server.noop));
  EXPECT_EQ(guesser->ReadLine().value_or("<none>"), server.userReply);
  std::this_thread::sleep_for(200ms);
  ExpectAnswers(*other);
  // The other session was answered while the guesser still waits.
  EXPECT_FALSE(guesser->ReadLine(1ms)) << "the wrong password was answered before the other session";

  EXPECT_EQ(guesser->ReadLine(20s).value_or("<none>"), server.wrongPasswordReply);
  EXPECT_GE(Clock::now() - sent, 1900ms);
  EXPECT_EQ(guesser->ReadLine().value_or("<none>"), server.noopReply);
}

// 200 connections from one address guessing passwords get fewer than ten
// answers a second between them: the wait after a failure holds the address,
// not the session. A client from another address logs in at once meanwhile,
// and the right password from the guessers' address still logs in after the
// address's wait.
TEST_P(FailedLoginTest, ParallelGuessersFromOneAddressShareTheirWait) {
  const ServerCase& server = GetParam();
  constexpr int kGuessers = 200;
  constexpr char kGuesserAddress[] = "127.0.0.7";
  std::atomic<bool> stop{false};
  std::atomic<int> wrongAnswers{0};
  // The next line, or nothing once the connection ended or the guessing stopped.
  auto readLine = [&](LineClient& client) -> std::optional<std::string> {
    while (!stop && !client.Ended()) {
      if (auto line = client.ReadLine(200ms)) return line;
    }
    return std::nullopt;
  };
  std::vector<std::thread> guessers;
  const auto start = Clock::now();
  for (int i = 0; i < kGuessers; ++i) {
    guessers.emplace_back([&, i] {
      // A session ends after a few failures: the guesser connects again.
      for (int attempt = 0; !stop; ++attempt) {
        LineClient client("127.0.0.1", server.port, kGuesserAddress);
        if (!client.Connected() || !readLine(client)) {
          std::this_thread::sleep_for(50ms);
          continue;
        }
        while (!stop && client.Send(server.user) && readLine(client) == server.userReply &&
               client.Send("PASS guess" + std::to_string(i) + "x" + std::to_string(attempt) + "\r\n") &&
               readLine(client) == server.wrongPasswordReply) {
          ++wrongAnswers;
        }
      }
    });
  }

  std::this_thread::sleep_for(3s);
  {
    LineClient other("127.0.0.1", server.port);
    ASSERT_TRUE(other.ReadLine());
    const auto asked = Clock::now();
    ASSERT_TRUE(other.Send(server.user + std::string("PASS lorvex\r\n")));
    EXPECT_EQ(other.ReadLine(), server.userReply);
    EXPECT_EQ(other.ReadLine(20s), server.rightPasswordReply);
    // Queued behind the guessers it would wait minutes.
    EXPECT_LT(Clock::now() - asked, 10s);
    ASSERT_TRUE(other.Send("QUIT\r\n"));
    EXPECT_TRUE(other.ReadLine());
    EXPECT_TRUE(other.WaitForClose());
  }
  std::this_thread::sleep_for(3s);
  stop = true;
  const auto guessed = Clock::now() - start;
  for (auto& guesser : guessers) guesser.join();
  const double perSecond = wrongAnswers / std::chrono::duration<double>(guessed).count();
  RecordProperty("wrong_password_answers_per_second", std::to_string(perSecond));
  std::printf("%d wrong passwords answered over %.1f s: %.2f a second\n", wrongAnswers.load(),
              std::chrono::duration<double>(guessed).count(), perSecond);
  EXPECT_LT(perSecond, 10.0);
  EXPECT_GT(wrongAnswers, 0);

  LineClient late("127.0.0.1", server.port, kGuesserAddress);
  ASSERT_TRUE(late.ReadLine());
  const auto asked = Clock::now();
  ASSERT_TRUE(late.Send(server.user + std::string("PASS lorvex\r\n")));
  EXPECT_EQ(late.ReadLine(), server.userReply);
  EXPECT_EQ(late.ReadLine(40s), server.rightPasswordReply);
  EXPECT_LT(Clock::now() - asked, 30s);  // the longest wait (15 s), not the guessers' queue
}

// Guessers that take a new client address for every password, all against
// one account, get at most one answer a second between them: failures hold
// the account too, not only the address. The account's owner, at an address
// it logged in from before, logs in at once meanwhile, while most of the
// guesses still wait for their turn.
TEST_P(FailedLoginTest, GuessersRotatingAddressesGetOneWrongAnswerASecondPerAccount) {
  const ServerCase& server = GetParam();
  constexpr int kGuessers = 200;
  constexpr int kAddressesEach = 10;  // 2,000 client addresses between them
  constexpr auto kWindow = 10s;
  constexpr char kOwnerAddress[] = "127.2.0.1";
  {
    LineClient owner("127.0.0.1", server.port, kOwnerAddress);
    ASSERT_TRUE(owner.ReadLine());
    ASSERT_TRUE(owner.Send(server.user + std::string("PASS lorvex\r\nQUIT\r\n")));
    EXPECT_EQ(owner.ReadLine(), server.userReply);
    EXPECT_EQ(owner.ReadLine(20s), server.rightPasswordReply);
    EXPECT_TRUE(owner.ReadLine());
  }
  std::atomic<bool> stop{false};
  std::atomic<int> asked{0};
  std::atomic<int> answered{0};          // wrong answers read
  std::atomic<int> answeredInWindow{0};  // of them, those read within kWindow of the start
  auto readLine = [&](LineClient& client) -> std::optional<std::string> {
    while (!stop && !client.Ended()) {
      if (auto line = client.ReadLine(200ms)) return line;
    }
    return std::nullopt;
  };
  const auto start = Clock::now();
  std::vector<std::thread> guessers;
  for (int i = 0; i < kGuessers; ++i) {
    guessers.emplace_back([&, i] {
      for (int attempt = 0; !stop; ++attempt) {
        const std::string address =
            "127.1." + std::to_string(i) + "." + std::to_string(1 + attempt % kAddressesEach);
        LineClient client("127.0.0.1", server.port, address);
        if (!client.Connected() || !readLine(client) || !client.Send(server.user) ||
            readLine(client) != server.userReply ||
            !client.Send("PASS guess" + std::to_string(i) + "x" + std::to_string(attempt) + "\r\n")) {
          std::this_thread::sleep_for(50ms);
          continue;
        }
        ++asked;
        if (readLine(client) != server.wrongPasswordReply) continue;
        ++answered;
        if (Clock::now() - start <= kWindow) ++answeredInWindow;
      }
    });
  }

  EXPECT_TRUE(WaitUntil([&] { return asked >= kGuessers; }, 60s)) << asked;  // every guesser waits
  {
    LineClient owner("127.0.0.1", server.port, kOwnerAddress);
    ASSERT_TRUE(owner.ReadLine());
    ASSERT_TRUE(owner.Send(server.user + std::string("PASS lorvex\r\n")));
    EXPECT_EQ(owner.ReadLine(), server.userReply);
    EXPECT_EQ(owner.ReadLine(20s), server.rightPasswordReply);
    const int waiting = asked - answered;
    std::printf("the owner logged in while %d guesses waited\n", waiting);
    EXPECT_GE(waiting, kGuessers / 2);
  }
  std::this_thread::sleep_until(start + kWindow + 500ms);
  stop = true;
  for (auto& guesser : guessers) guesser.join();
  const double seconds = std::chrono::duration<double>(kWindow).count();
  RecordProperty("rotating_wrong_answers_per_second", std::to_string(answeredInWindow / seconds));
  std::printf("%d wrong passwords answered in %.0f s (%d asked): %.2f a second\n", answeredInWindow.load(), seconds,
              asked.load(), answeredInWindow / seconds);
  EXPECT_LE(answeredInWindow, static_cast<int>(seconds) + 2);
  EXPECT_GT(answeredInWindow, 0);
}

// Sessions that have not logged in, greeted or waiting for the answer to a
// wrong password, hold no database connection: each costs its socket and its
// thread's loop, and the database's files stay open no more than the
// server's pool of connections for short uses allows.
TEST_P(FailedLoginTest, SessionsNotLoggedInHoldNoDatabaseConnection) {
  const ServerCase& server = GetParam();
  constexpr long kSessions = 200;
  constexpr long kPoolMost = 16 * 3;  // the pool's connections, three files each at most
  std::vector<std::unique_ptr<LineClient>> clients;
  auto open = [&](bool guess) {
    const long descriptors = Descriptors(Pid(), db_.DatabaseFile());
    const long rss = RssKiB(Pid());
    for (long i = 0; i < kSessions; ++i) {
      const std::string address = "127.3." + std::to_string(guess) + "." + std::to_string(i + 1);
      auto client = std::make_unique<LineClient>("127.0.0.1", server.port, address);
      ASSERT_TRUE(client->ReadLine());
      if (guess) {
        ASSERT_TRUE(client->Send(server.user));
        ASSERT_EQ(client->ReadLine(), server.userReply);
        ASSERT_TRUE(client->Send("PASS guess" + std::to_string(i) + "\r\n"));
      }
      clients.push_back(std::move(client));
    }
    // The last password is checked once the server's threads are all there and stand still.
    ASSERT_TRUE(WaitUntil([&] { return ActiveThreads(Pid()) >= static_cast<long>(clients.size()); }, 10s));
    std::this_thread::sleep_for(500ms);
    const double perSession = double(Descriptors(Pid(), db_.DatabaseFile()) - descriptors) / kSessions;
    const double kiB = double(RssKiB(Pid()) - rss) / kSessions;
    std::printf("%s sessions: %.2f descriptors and %.1f KiB each; %ld descriptors of the database open\n",
                guess ? "guessing" : "greeted", perSession, kiB, DatabaseDescriptors(Pid(), db_.DatabaseFile()));
    EXPECT_LE(perSession, 3.1) << DescriptorTargets(Pid());  // the socket, the thread's epoll and wake-up
    EXPECT_LE(DatabaseDescriptors(Pid(), db_.DatabaseFile()), kPoolMost) << DescriptorTargets(Pid());
  };
  open(false);
  open(true);
}

INSTANTIATE_TEST_SUITE_P(Servers, FailedLoginTest, ::testing::ValuesIn(kLoginServers),
                         [](const ::testing::TestParamInfo<ServerCase>& param) { return param.param.program; });

INSTANTIATE_TEST_SUITE_P(Servers, HostileLoadTest, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<ServerCase>& param) { return param.param.program; });

}  // namespace
}  // namespace ostrane::testing
