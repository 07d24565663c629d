// Deliveries running (appender processes using the mail store) while POP3
// sessions of the real sellivo retrieve and delete on the same mailboxes,
// several sessions per mailbox at once: no message is lost, none is doubled,
// none is damaged.

#include "pop3/tests/support/GeneratedMessage.h"
#include "pop3/tests/support/SellivoFixture.h"
#include "mailstore/MailboxSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <cstdio>
#include <set>
#include <sstream>
#include <thread>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ostrane::testing::GeneratedMessage;
using ostrane::testing::PopClient;
using ostrane::testing::SubjectOf;

constexpr int kPerAppender = 300;
constexpr char kPauseMs[] = "2";  // between two appends of one appender
const std::vector<std::string> kAccounts{"postmaster", "root", "alice"};
const std::vector<std::string> kTags{"a", "b"};  // two appenders per mailbox

// The generated number of a subject "<account>.<tag>-<n>".
int NumberOf(const std::string& subject) { return std::stoi(subject.substr(subject.rfind('-') + 1)); }

class SellivoConcurrencyTest : public ostrane::testing::SellivoTest {
 protected:
  // Every message of `account` the test would expect, by subject.
  static std::map<std::string, std::string> Expected(const std::string& account) {
    std::map<std::string, std::string> all;
    for (const std::string& tag : kTags) {
      for (int n = 1; n <= kPerAppender; ++n) {
        std::string stored = GeneratedMessage(account + "." + tag, n);
        all[SubjectOf(stored)] = stored;
      }
    }
    return all;
  }

  // One session: retrieves every message, checks it is whole, marks the odd
  // ones, and remembers them as taken when QUIT applied the marks.
  void Session(const std::string& account) {
    PopClient client;
    if (client.Line().rfind("+OK", 0) != 0 || !client.Login(account)) {
      ADD_FAILURE() << "login of " << account;
      return;
    }
    std::string stat = client.Command("STAT");
    int count = 0;
    if (std::sscanf(stat.c_str(), "+OK %d", &count) != 1) {
      ADD_FAILURE() << stat;
      return;
    }
    const auto expected = Expected(account);
    // The sizes listed at the start: a number keeps naming the same message.
    std::map<int, std::string> listed;
    client.Command("LIST");
    std::istringstream lines(client.Rest());
    for (std::string n, size; lines >> n >> size;) listed[std::atoi(n.c_str())] = size;
    std::vector<std::string> marked;
    for (int n = 1; n <= count; ++n) {
      std::string head = client.Command("RETR " + std::to_string(n));
      if (head == "-ERR No such message\r\n") continue;  // another session removed it meanwhile
      if (head != "+OK " + listed[n] + " octets\r\n") {
        ADD_FAILURE() << head << " for " << n << " listed with " << listed[n];
        return;
      }
      std::string text = client.Rest();
      std::string subject = SubjectOf(text);
      auto it = expected.find(subject);
      if (it == expected.end() || it->second.substr(it->second.find("\r\n") + 2) + ".\r\n" != text) {
        ADD_FAILURE() << "damaged or unknown message " << subject;
        continue;
      }
      if (std::to_string(text.size() - 3) != listed[n]) {  // the size told is what came
        ADD_FAILURE() << "message " << n << " listed with " << listed[n] << " octets, sent " << text.size() - 3;
      }
      if (NumberOf(subject) % 2 == 1) {
        std::string reply = client.Command("DELE " + std::to_string(n));
        if (reply.rfind("+OK", 0) == 0) {
          marked.push_back(subject);
        } else if (reply != "-ERR No such message\r\n") {  // (removed by another session since the RETR)
          ADD_FAILURE() << "DELE " << n << ": " << reply;
        }
      }
    }
    std::string quit = client.Command("QUIT");
    EXPECT_EQ(quit, "+OK Closing connection. Goodbye.\r\n");
    if (quit.rfind("+OK", 0) == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      taken_[account].insert(marked.begin(), marked.end());
    }
  }

  std::mutex mutex_;
  std::map<std::string, std::set<std::string>> taken_;
};

TEST_F(SellivoConcurrencyTest, AppendsWhileSessionsDeleteLoseAndDoubleNothing) {
  AddAccount("alice", ostrane::testing::kPassword);
  auto server = Start();

  std::vector<std::unique_ptr<ostrane::testing::ServerProcess>> appenders;
  for (const std::string& account : kAccounts) {
    for (const std::string& tag : kTags) {
      appenders.push_back(std::make_unique<ostrane::testing::ServerProcess>(
          ostrane::testing::TestBinDir() / "pop3_mail_appender",
          std::vector<std::string>{MailDir().string(), account, "--generate", std::to_string(kPerAppender),
                                   account + "." + tag, kPauseMs},
          env_.root() / ("appender-" + account + tag + ".txt")));
    }
  }
  std::atomic<bool> appending{true};
  std::atomic<int> rounds{0};
  std::vector<std::thread> sessions;
  // Two clients per account: one session at a time owns a maildrop, so they
  // take turns (a login waits while the other holds it).
  for (int i = 0; i < 6; ++i) {
    sessions.emplace_back([&, i] {
      const std::string& account = kAccounts[static_cast<std::size_t>(i) % kAccounts.size()];
      while (appending) {
        Session(account);
        ++rounds;
      }
    });
  }
  for (auto& appender : appenders) {
    auto status = appender->WaitForExit(60s);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << appender->Stderr();
  }
  appending = false;
  for (auto& session : sessions) session.join();
  EXPECT_GT(rounds, 6);  // sessions ran again and again while the mail came in
  for (const std::string& account : kAccounts) Session(account);  // takes the odd ones still there

  for (const std::string& account : kAccounts) {
    const auto expected = Expected(account);
    std::multiset<std::string> remaining;
    MailboxSnapshot box;
    ASSERT_TRUE(box.Take(Mailbox(account), LockWait::Once()).ok());
    for (const MailIndexRecord& record : box.Records()) {
      std::string text;
      ASSERT_TRUE(box.ReadMessage(record.number, text).ok());
      std::string subject = SubjectOf(text);
      EXPECT_EQ(text, expected.count(subject) ? expected.at(subject) : "") << "damaged " << subject;
      remaining.insert(subject);
    }
    std::set<std::string> odd, even;
    for (const auto& [subject, text] : expected) (NumberOf(subject) % 2 == 1 ? odd : even).insert(subject);
    EXPECT_EQ(remaining, std::multiset<std::string>(even.begin(), even.end())) << account;
    EXPECT_EQ(taken_[account], odd) << account;
  }
}

}  // namespace
}  // namespace ostrane
