// Relaying through the real corvane process against the real clock: the
// sweep and retry timers running on their own, and kills in the middle of
// relaying. Each case runs in its own network namespace (see
// CorvaneRelayFixture.h).

#include "smtp/tests/relay_support/CorvaneRelayFixture.h"
#include "smtp/tests/relay_support/SmtpSinkProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <thread>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::AnyOf;
using ::testing::Each;
using ::testing::HasSubstr;

class CorvaneRelaySlowTest : public CorvaneRelayFixture {
 protected:
  struct Kills {
    int count = 0;
    int withQueueLeft = 0;  // kills after which queue files were still there
  };

  // Starts corvane and kills it with SIGKILL once `remote` took a random
  // number more messages (`moreBeforeKill`) and a random pause of up to 3 ms
  // passed: a moment anywhere in the dialogue, whatever the speed of the build.
  // Again until the queue is empty or `maxKills` kills were made.
  Kills KillWhileRelaying(const SmtpSinkProcess& remote, std::uint32_t seed,
                          std::uniform_int_distribution<int> moreBeforeKill, int maxKills) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pauseUs(0, 3000);
    Kills kills;
    while (kills.count < maxKills && !QueueFiles().empty()) {
      const std::size_t taken = remote.Messages().size() + static_cast<std::size_t>(moreBeforeKill(random));
      StartServer();
      Sweep();
      WaitUntil([&] { return remote.Messages().size() >= taken; });
      std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
      server_->Kill();
      ++kills.count;
      if (!QueueFiles().empty()) ++kills.withQueueLeft;
    }
    return kills;
  }
};

// The value of the Message-ID header of a message as the sink records it.
std::string MessageId(const std::string& message) {
  const std::string header = "\r\nMessage-ID: ";
  const std::size_t start = message.find(header);
  if (start == std::string::npos) return {};
  const std::size_t value = start + header.size();
  return message.substr(value, message.find("\r\n", value) - value);
}

// With a retry interval of one minute: the first sweep (10 s after start)
// finds the recipient busy and leaves the delayed file; the retry a minute
// after start delivers it once and removes the file.
TEST_F(CorvaneRelaySlowTest, TimersRelayThenRetryTheDelayedFileAMinuteAfterStart) {
  SmtpScript busy;
  busy.reply = ReplyTo("RCPT", "450 Mailbox busy");
  ScriptedSmtpPeer remote(kRemoteHost, 25, busy);
  const std::uint32_t number = QueueLeft({"bob@remote.test"}, MessageLines("retried"));
  const auto started = std::chrono::steady_clock::now();
  StartServer();

  const std::string delayed = QueueFile::Name(number, QueueFileKind::kDelayed);
  ASSERT_TRUE(WaitUntil([&] { return sendersHost_->Messages() == 1 && QueueFiles() == std::vector{delayed}; }, 20s))
      << server_->Stderr();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(remote.Messages(), 0);
  remote.SetScript(SmtpScript{});

  ASSERT_TRUE(WaitUntil([&] { return QueueFiles().empty(); }, 80s)) << server_->Stderr();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 60s);
  EXPECT_EQ(remote.Messages(), 1);
  ASSERT_EQ(remote.Sessions().size(), 2u);
  EXPECT_EQ(remote.Sessions()[1].commands[2], "RCPT TO: <bob@remote.test>");
  EXPECT_EQ(sendersHost_->Messages(), 1);  // no second notice at the retry
}

// Thirty queued messages, every third one also for a second host that is
// down at first (its recipient goes into a delayed file and the sender gets a
// notice). corvane is killed with SIGKILL at random moments while it relays
// them and started again each time. Then the second host comes up and the
// last server relays the fresh files and retries the delayed ones: every
// message has reached each of its recipients at least once, whole, and the
// queue directory is empty.
TEST_F(CorvaneRelaySlowTest, KillsWhileRelayingLoseNoMessage) {
  constexpr int kMessages = 30;
  constexpr int kMaxKills = 10;
  constexpr std::size_t kBodyLines = 2000;
  constexpr char kSecondHost[] = "127.0.0.5";
  constexpr char kSecondRecipient[] = "carol@[127.0.0.5]";
  SmtpSinkProcess remote(kRemoteHost);
  ASSERT_TRUE(remote.Ready()) << "aiosmtpd did not start";
  std::map<std::string, std::string> messages;  // Message-ID -> the message as a sink records it after "DATA"
  std::map<std::string, int> toBob;
  std::map<std::string, int> toCarol;
  for (int i = 1; i <= kMessages; ++i) {
    const std::string id = "<" + std::to_string(i) + "@kill.test>";
    std::vector<std::string> message = MessageLines("message " + std::to_string(i), {"Message-ID: " + id});
    // A body of some size, so that many kills land in the middle of one.
    message.insert(message.end() - 1, kBodyLines, std::string(70, static_cast<char>('a' + i % 26)));
    std::vector<std::string> recipients = {"bob@remote.test"};
    if (i % 3 == 0) recipients.push_back(kSecondRecipient);
    QueueLeft(recipients, message);
    std::replace(message.begin(), message.end(), std::string("..a line that began with a dot"),
                 std::string(".a line that began with a dot"));  // the sink removes the stuffed dot
    messages[id] = CrLfLines(message);
    toBob[id] = 0;
    if (i % 3 == 0) toCarol[id] = 0;
  }

  const auto started = std::chrono::steady_clock::now();
  // Each kill follows 0 to 4 more messages taken by the remote host.
  const Kills made = KillWhileRelaying(remote, 20261212, std::uniform_int_distribution<int>(0, 4), kMaxKills);
  const int kills = made.count;
  const int killsWithQueueLeft = made.withQueueLeft;
  SmtpSinkProcess secondHost(kSecondHost);
  ASSERT_TRUE(secondHost.Ready()) << "aiosmtpd did not start";
  // Both runs at once: the fresh files left and the delayed ones.
  StartServer();
  Sweep();
  FireTimer(kRetryTimer);
  ASSERT_TRUE(WaitForEmptyQueue(30s)) << server_->Stderr();
  // Nothing but the queue counter is left, not even a delayed file a kill cut
  // short (the counter's own temporary file is reused at the next number).
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(QueueDir())) left.push_back(entry.path().filename());
  EXPECT_THAT(left, Each(AnyOf("INDEX.DAT", "INDEX.NEW")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);

  // Each message a sink took must be one of ours, whole, for that sink's recipient.
  auto count = [&](const SmtpSinkProcess& sink, const std::string& recipient, std::map<std::string, int>& counts) {
    for (const std::string& received : sink.Messages()) {
      const std::string id = MessageId(received);
      ASSERT_TRUE(counts.count(id)) << received;
      EXPECT_EQ(received,
                "HELO " + HostName() + "\nMAIL " + kSender + "\nRCPT " + recipient + "\nDATA\n" + messages[id]);
      ++counts[id];
    }
  };
  count(remote, "bob@remote.test", toBob);
  count(secondHost, kSecondRecipient, toCarol);
  int duplicates = 0;
  for (const auto* counts : {&toBob, &toCarol}) {
    for (const auto& [id, times] : *counts) {
      EXPECT_GE(times, 1) << id << " was lost";
      duplicates += std::max(times - 1, 0);
    }
  }
  // Notices only ever tell of the host that was down.
  for (const SmtpTranscript& notice : sendersHost_->Sessions()) {
    if (notice.dataComplete) {
      EXPECT_THAT(notice.data, HasSubstr(std::string("Your message to: ") + kSecondRecipient));
    }
  }
  RecordProperty("kills", kills);
  RecordProperty("killsWithQueueLeft", killsWithQueueLeft);
  RecordProperty("duplicates", duplicates);
  std::cout << kills << " kills (" << killsWithQueueLeft << " with messages left), " << duplicates
            << " deliveries repeated, " << sendersHost_->Messages() << " notices\n";
}

// Twenty queued messages, each for four recipients at one mail host, relayed
// while corvane is killed with SIGKILL at random moments and started again.
// Each recipient's final answer is recorded in the queue file before the next
// recipient is served, so a restart serves only those still without one: a
// recipient gets a message twice only when a kill fell between the host's
// "250" for it and that record, so at most once per kill.
TEST_F(CorvaneRelaySlowTest, KillsWhileRelayingToSeveralRecipientsRepeatAtMostOnePerKill) {
  constexpr int kMessages = 20;
  constexpr int kMaxKills = 10;
  constexpr std::size_t kBodyLines = 500;
  const std::vector<std::string> recipients = {"bob@remote.test", "dave@remote.test", "erin@remote.test",
                                               "frank@remote.test"};
  SmtpSinkProcess remote(kRemoteHost);
  ASSERT_TRUE(remote.Ready()) << "aiosmtpd did not start";
  std::map<std::string, std::string> messages;
  for (int i = 1; i <= kMessages; ++i) {
    const std::string id = "<" + std::to_string(i) + "@several.test>";
    std::vector<std::string> message = MessageLines("message " + std::to_string(i), {"Message-ID: " + id});
    message.insert(message.end() - 1, kBodyLines, std::string(70, static_cast<char>('a' + i % 26)));
    QueueLeft(recipients, message);
    std::replace(message.begin(), message.end(), std::string("..a line that began with a dot"),
                 std::string(".a line that began with a dot"));
    messages[id] = CrLfLines(message);
  }

  const int kills =
      KillWhileRelaying(remote, 20261213, std::uniform_int_distribution<int>(1, 12), kMaxKills).count;
  StartServer();
  Sweep();
  ASSERT_TRUE(WaitForEmptyQueue(60s)) << server_->Stderr();

  std::map<std::pair<std::string, std::string>, int> received;  // (Message-ID, recipient) -> deliveries
  for (const std::string& message : remote.Messages()) {
    const std::string id = MessageId(message);
    ASSERT_TRUE(messages.count(id)) << message;
    const std::size_t rcpt = message.find("\nRCPT ");
    ASSERT_NE(rcpt, std::string::npos);
    const std::string recipient = message.substr(rcpt + 6, message.find('\n', rcpt + 1) - rcpt - 6);
    EXPECT_EQ(message, "HELO " + HostName() + "\nMAIL " + kSender + "\nRCPT " + recipient + "\nDATA\n" + messages[id]);
    ++received[{id, recipient}];
  }
  int duplicates = 0;
  for (const auto& [id, text] : messages) {
    for (const std::string& recipient : recipients) {
      const int times = received[{id, recipient}];
      EXPECT_GE(times, 1) << id << " never reached " << recipient;
      duplicates += std::max(times - 1, 0);
    }
  }
  EXPECT_LE(duplicates, kills);
  RecordProperty("kills", kills);
  RecordProperty("duplicates", duplicates);
  std::cout << kills << " kills, " << duplicates << " deliveries repeated of "
            << kMessages * static_cast<int>(recipients.size()) << "\n";
}

}  // namespace
}  // namespace ostrane::testing
