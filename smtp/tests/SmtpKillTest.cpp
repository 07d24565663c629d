// A server killed (SIGKILL) or stopped (SIGTERM, whose sessions hear a 421) at
// random moments (a fixed seed) while clients send, some messages to one
// mailbox and some to both: every message that got its 250 is in each of its
// mailboxes, and no index is misaligned.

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
#include <vector>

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
  std::set<std::string> toBoth;  // acknowledged for root and postmaster at once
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
          const int number = sequence++;
          std::string tag = "k" + std::to_string(number);
          // Every third message goes to both mailboxes, all or none.
          const bool both = number % 3 == 0;
          const std::vector<std::string> users =
              both ? std::vector<std::string>{"root", "postmaster"}
                   : std::vector<std::string>{c % 2 ? "root" : "postmaster"};
          if (!SendTagged(client, users, tag)) break;
          std::lock_guard lock(mutex);
          acknowledged.insert(tag);
          if (both) toBoth.insert(tag);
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
  const std::string root = ReadFile(MailDir() / "root.box");
  const std::string postmaster = ReadFile(MailDir() / "postmaster.box");
  auto holds = [](const std::string& box, const std::string& tag) {
    return box.find("Subject: " + tag + "\r\n") != std::string::npos;
  };
  std::size_t missing = 0;
  for (const std::string& tag : acknowledged) {
    const bool complete = toBoth.count(tag) ? holds(root, tag) && holds(postmaster, tag)
                                            : holds(root, tag) || holds(postmaster, tag);
    if (!complete) ++missing;
  }
  EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " accepted messages";
  EXPECT_GT(toBoth.size(), 10u);
  std::printf("%zu messages accepted (%zu to both mailboxes), %zu of them missing a copy\n", acknowledged.size(),
              toBoth.size(), missing);
  EXPECT_GT(acknowledged.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Stops, SmtpStopUnderLoadTest,
                         ::testing::Values(StopCase{"Kill4Senders", SIGKILL, 4}, StopCase{"Term20Senders", SIGTERM, 20}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace ostrane
