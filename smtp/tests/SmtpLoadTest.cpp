// Many sessions at once into the same two mailboxes: every message accepted,
// every index consistent with its text.

#include "smtp/tests/SmtpLoadFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace ostrane
