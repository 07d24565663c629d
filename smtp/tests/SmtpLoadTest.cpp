// Many sessions at once into the same two mailboxes: every message accepted,
// every index consistent with its text.

#include "smtp/tests/SmtpLoadFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrane {
namespace {

using namespace std::chrono_literals;

TEST_F(SmtpLoadTest, EightClientsTwoHundredMessagesEach) {
  StartServer();
  constexpr int kClients = 8, kMessages = 200;
  std::atomic<int> accepted{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      testing::LineClient client("127.0.0.1", kPort);
      client.ReadLine();
      Ask(client, "HELO load\r\n");
      for (int m = 0; m < kMessages; ++m) {
        if (SendTagged(client, m % 2 ? "root" : "postmaster", "c" + std::to_string(c) + "m" + std::to_string(m))) {
          ++accepted;
        }
      }
      Ask(client, "QUIT\r\n");
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(accepted.load(), kClients * kMessages);
  EXPECT_EQ(Count("root") + Count("postmaster"), static_cast<std::size_t>(kClients * kMessages));
  EXPECT_EQ(testing::IndexProblems(MailDir(), "root"), "");
  EXPECT_EQ(testing::IndexProblems(MailDir(), "postmaster"), "");
}

// Descriptors of the process open on `file`.
int OpenDescriptors(pid_t pid, const std::filesystem::path& file) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (std::filesystem::read_symlink(entry.path(), ec) == file) ++count;
  }
  return count;
}

// Forty sessions that each delivered a message and stay open: the server keeps
// a bounded number of database connections for them, not one per session (the
// shared one, the event writer's and at most sixteen of its session pool).
TEST_F(SmtpLoadTest, OpenSessionsHoldNoDatabaseConnectionBetweenCommands) {
  StartServer();
  constexpr int kSessions = 40;
  constexpr int kMostConnections = 1 + 1 + 16;
  std::vector<std::unique_ptr<testing::LineClient>> sessions;
  for (int s = 0; s < kSessions; ++s) {
    sessions.push_back(Connect());
    ASSERT_EQ(Ask(*sessions.back(), "HELO burst\r\n").rfind("250 ", 0), 0u);
  }
  std::atomic<int> accepted{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSessions; ++s) {
    senders.emplace_back([&, s] {
      if (SendTagged(*sessions[s], s % 2 ? "root" : "postmaster", "burst" + std::to_string(s))) ++accepted;
    });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(accepted.load(), kSessions);

  const auto database = std::filesystem::canonical(db_.DatabaseFile());
  const int open = OpenDescriptors(server_->Pid(), database);
  EXPECT_GE(open, 1);
  EXPECT_LE(open, kMostConnections);
  for (auto& session : sessions) Ask(*session, "QUIT\r\n");
}

}  // namespace
}  // namespace ostrane
