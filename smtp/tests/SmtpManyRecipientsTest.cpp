// One message for 1,000 local accounts while the real corvane may keep only
// 1,024 descriptors open, sent as a sending server sends it (Python's smtplib:
// recipients refused for now go in the next transaction): every account gets
// one copy and no end of a message is refused. Several such senders at once
// neither use up the server's descriptors nor keep other clients out.

#include "smtp/tests/MailboxAudit.h"
#include "smtp/tests/SmtpServerFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace ostrane {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::IndexProblems;
using testing::ReadIndex;

constexpr int kAccounts = 1000;
constexpr rlim_t kDescriptorLimit = 1024;

class SmtpManyRecipientsTest : public testing::SmtpServerFixture {
 protected:
  // Accounts user1..userN of the domain, and the server with its descriptors
  // limited.
  void SetUpServer() {
    db_.RunScript("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(kAccounts) +
                  ") INSERT INTO [Users] ([UserName], [Password], [Type]) SELECT 'user' || i, 'pw', 0 FROM n;\n"
                  "INSERT INTO [DomainList] ([UserID], [DomainID]) SELECT [ID], " +
                  std::to_string(DomainId()) + " FROM [Users] WHERE [UserName] LIKE 'user%';\n");
    StartServer();
    rlimit limit{kDescriptorLimit, kDescriptorLimit};
    ASSERT_EQ(::prlimit(server_->Pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
  }

  // The sender's report (one line of JSON) for a message to every account.
  std::string SendToAll() const {
    const std::string command = "/usr/bin/python3 " +
                                (testing::SourceDir() / "smtp/tests/peers/send_in_transactions.py").string() +
                                " 127.0.0.1 " + std::to_string(port_) + " alice@sender.test " + kDomain + " 1 " +
                                std::to_string(kAccounts) + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char chunk[4096];
      while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
      ::pclose(pipe);
    }
    return output;
  }

  // Watches the server's open descriptors until stopped; the most seen.
  class DescriptorWatch {
   public:
    explicit DescriptorWatch(pid_t pid)
        : thread_([this, pid] {
            const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
            while (!stop_) {
              std::error_code error;
              int count = 0;
              for (auto it = std::filesystem::directory_iterator(fds, error);
                   !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
                ++count;
              }
              if (count > most_) most_ = count;
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
          }) {}
    int Stop() {
      stop_ = true;
      thread_.join();
      return most_;
    }

   private:
    std::atomic<bool> stop_{false};
    std::atomic<int> most_{0};
    std::thread thread_;
  };

  // Every account's mailbox holds `copies` messages and a clean index;
  // otherwise the first account that does not.
  std::string MailboxesHold(std::size_t copies) const {
    for (int n = 1; n <= kAccounts; ++n) {
      const std::string user = "user" + std::to_string(n);
      const std::size_t held = ReadIndex(MailDir() / (user + ".vyn")).records.size();
      if (held != copies) return user + " holds " + std::to_string(held);
      const std::string problems = IndexProblems(MailDir(), user);
      if (!problems.empty()) return user + ": " + problems;
    }
    return "";
  }
};

// Recipients past 100 are answered 452 and sent in the next transactions; each
// transaction is delivered at once.
constexpr char kTenTransactions[] = R"("taken": [100, 100, 100, 100, 100, 100, 100, 100, 100, 100], )"
                                    R"("refused": {"452": 4500}, "data451": 0, "left": [])";

TEST_F(SmtpManyRecipientsTest, ThousandRecipientsAtADescriptorLimitOf1024GetOneCopyEach) {
  SetUpServer();
  DescriptorWatch watch(server_->Pid());
  const std::string report = SendToAll();
  const int most = watch.Stop();
  EXPECT_THAT(report, HasSubstr(kTenTransactions));
  EXPECT_EQ(MailboxesHold(1), "");
  RecordProperty("most_descriptors_open", most);
  std::printf("most descriptors the server had open: %d\n", most);
  EXPECT_LT(most, static_cast<int>(kDescriptorLimit));
}

// Four senders at once, each to every account: the deliveries share the
// server's budget of open mailboxes, so none is refused and clients that come
// meanwhile are greeted.
TEST_F(SmtpManyRecipientsTest, SeveralSuchSendersAtOnceLeaveDescriptorsForOthers) {
  constexpr int kSenders = 4;
  SetUpServer();
  DescriptorWatch watch(server_->Pid());
  std::vector<std::string> reports(kSenders);
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) senders.emplace_back([&, s] { reports[s] = SendToAll(); });
  std::atomic<bool> sent{false};
  std::vector<std::string> greetings;
  std::thread newcomer([&] {
    while (!sent) {
      testing::LineClient client("127.0.0.1", port_);
      greetings.push_back(client.ReadLine(std::chrono::seconds(30)).value_or("<none>"));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  for (auto& sender : senders) sender.join();
  sent = true;
  newcomer.join();
  const int most = watch.Stop();

  for (const std::string& report : reports) EXPECT_THAT(report, HasSubstr(R"("data451": 0, "left": [])"));
  EXPECT_EQ(MailboxesHold(kSenders), "");
  ASSERT_FALSE(greetings.empty());
  for (const std::string& greeting : greetings) EXPECT_THAT(greeting, StartsWith("220 "));
  RecordProperty("most_descriptors_open", most);
  std::printf("most descriptors the server had open: %d\n", most);
  EXPECT_LT(most, static_cast<int>(kDescriptorLimit));
}

}  // namespace
}  // namespace ostrane
