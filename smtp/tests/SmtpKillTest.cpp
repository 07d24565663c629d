// A server killed (SIGKILL) or stopped (SIGTERM, whose sessions hear a 421) at
// random moments (a fixed seed) while clients send: every message that got its
// 250 is in a mailbox, and no index is misaligned.

#include "smtp/tests/SmtpLoadFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace ostrane {
namespace {

using namespace std::chrono_literals;

struct StopCase {
  const char* name;
  int signal;
  int clients;
};

class SmtpStopUnderLoadTest : public SmtpLoadTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SmtpStopUnderLoadTest, StoppedServerLosesNoAcceptedMessage) {
  StartServer();
  std::mt19937 random(20261212);
  std::mutex mutex;
  std::set<std::string> acknowledged;
  std::atomic<bool> stop{false};
  std::atomic<int> sequence{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < GetParam().clients; ++c) {
    clients.emplace_back([&, c] {
      while (!stop) {
        testing::LineClient client("127.0.0.1", kPort);
        if (!client.Connected() || !client.ReadLine(1s)) {
          std::this_thread::sleep_for(10ms);
          continue;
        }
        if (Ask(client, "HELO kill\r\n").rfind("250 ", 0) != 0) continue;
        while (!stop) {
          std::string tag = "k" + std::to_string(sequence++);
          if (!SendTagged(client, c % 2 ? "root" : "postmaster", tag)) break;
          std::lock_guard lock(mutex);
          acknowledged.insert(tag);
        }
      }
    });
  }
  for (int kill = 0; kill < 10; ++kill) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(100, 600)(random)));
    if (GetParam().signal == SIGKILL) {
      server_->Kill();
    } else {
      ASSERT_TRUE(server_->Signal(GetParam().signal));
      ASSERT_TRUE(server_->WaitForExit(10s));
    }
    server_.reset();
    StartServer();
  }
  std::this_thread::sleep_for(300ms);
  stop = true;
  for (auto& t : clients) t.join();

  // After the last start every mailbox takes one more message, so each has been
  // appended to since its last interruption.
  {
    testing::LineClient client("127.0.0.1", kPort);
    client.ReadLine();
    Ask(client, "HELO kill\r\n");
    ASSERT_TRUE(SendTagged(client, "root", "last-root"));
    ASSERT_TRUE(SendTagged(client, "postmaster", "last-postmaster"));
  }
  EXPECT_EQ(testing::IndexProblems(MailDir(), "root"), "");
  EXPECT_EQ(testing::IndexProblems(MailDir(), "postmaster"), "");
  std::string text = ReadFile(MailDir() / "root.box") + ReadFile(MailDir() / "postmaster.box");
  std::size_t missing = 0;
  for (const std::string& tag : acknowledged) {
    if (text.find("Subject: " + tag + "\r\n") == std::string::npos) ++missing;
  }
  EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " accepted messages";
  std::printf("%zu messages accepted, %zu of them missing\n", acknowledged.size(), missing);
  EXPECT_GT(acknowledged.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Stops, SmtpStopUnderLoadTest,
                         ::testing::Values(StopCase{"Kill4Senders", SIGKILL, 4}, StopCase{"Term20Senders", SIGTERM, 20}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace ostrane
