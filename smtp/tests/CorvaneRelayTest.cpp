// Relaying through the real corvane process: a queue file left from an earlier
// run, a failure for now with its notice and the delayed file it leaves for
// the next run, and a message a client submits for a remote domain. Each case
// runs in its own network namespace (see CorvaneRelayFixture.h). The sweep and
// retry timers are fired through the main window so that no case waits for
// them; CorvaneRelaySlowTest lets them run on their own.

#include "smtp/tests/relay_support/CorvaneRelayFixture.h"
#include "smtp/tests/relay_support/SmtpSinkProcess.h"
#include "smtp/resolver/tests/DnsReplyBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <thread>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class CorvaneRelayTest : public CorvaneRelayFixture {};

TEST_F(CorvaneRelayTest, QueueFileLeftBeforeStartIsRelayedAndRemoved) {
  ScriptedSmtpPeer remote(kRemoteHost, 25, SmtpScript{});
  const std::vector<std::string> message = MessageLines("left from the last run");
  const std::uint32_t number = QueueLeft({"bob@remote.test"}, message);
  StartServer();
  Sweep();

  // The server says QUIT after it removed the file: wait for that too.
  auto quitSeen = [&] {
    const std::vector<SmtpTranscript> seen = remote.Sessions();
    return !seen.empty() && !seen.back().commands.empty() && seen.back().commands.back() == "QUIT";
  };
  ASSERT_TRUE(WaitUntil([&] { return remote.Messages() == 1 && QueueFiles().empty() && quitSeen(); }))
      << server_->Stderr();
  const std::vector<SmtpTranscript> sessions = remote.Sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_THAT(sessions[0].commands, ElementsAre("HELO " + HostName(), std::string("MAIL FROM: <") + kSender + ">",
                                                "RCPT TO: <bob@remote.test>", "DATA", "QUIT"));
  // The file from its fifth line on, as stored, then the final ".".
  EXPECT_EQ(sessions[0].data, CrLfLines(message) + ".\r\n");
  EXPECT_FALSE(std::filesystem::exists(QueueFile::PathFor(QueueDir().string(), number, QueueFileKind::kFresh)));
  EXPECT_THAT(sendersHost_->Sessions(), IsEmpty());
}

// A comma inside a quoted local part is part of the address: the recipients
// line holds one recipient there, not two.
TEST_F(CorvaneRelayTest, QuotedCommaInARecipientMakesNoSecondRecipient) {
  ScriptedSmtpPeer remote(kRemoteHost, 25, SmtpScript{});
  QueueLeft({"\"bob,jr\"@remote.test", "ann@remote.test"}, MessageLines("quoted"));
  StartServer();
  Sweep();
  ASSERT_TRUE(WaitUntil([&] { return remote.Messages() == 2 && QueueFiles().empty(); })) << server_->Stderr();
  const std::vector<SmtpTranscript> sessions = remote.Sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].commands[2], "RCPT TO: <\"bob,jr\"@remote.test>");
  EXPECT_EQ(sessions[1].commands[2], "RCPT TO: <ann@remote.test>");
}

// One of two recipients fails for now: the other gets the message, the
// delayed file of the same number names only the failed one, the sender is
// told, and a restarted server retries the delayed file it finds.
TEST_F(CorvaneRelayTest, RecipientThatFailsForNowIsNoticedAndRetriedFromTheDelayedFile) {
  SmtpScript busy;
  busy.reply = ReplyTo("RCPT TO: <two@", "451 Try again later");
  ScriptedSmtpPeer remote(kRemoteHost, 25, busy);
  const std::uint32_t number = QueueLeft({"one@remote.test", "two@remote.test"}, MessageLines("for two"));
  const std::string original = QueueFileText(number, QueueFileKind::kFresh);
  StartServer();
  Sweep();

  const std::string delayed = QueueFile::Name(number, QueueFileKind::kDelayed);
  ASSERT_TRUE(WaitUntil([&] { return sendersHost_->Messages() == 1 && QueueFiles() == std::vector{delayed}; }))
      << server_->Stderr();
  // The sessions' QUIT may follow a moment after what was waited for.
  auto ended = [](const std::vector<SmtpTranscript>& sessions, std::size_t count) {
    return sessions.size() == count && std::all_of(sessions.begin(), sessions.end(), [](const SmtpTranscript& s) {
             return !s.commands.empty() && s.commands.back() == "QUIT";
           });
  };
  ASSERT_TRUE(WaitUntil([&] { return ended(remote.Sessions(), 2) && ended(sendersHost_->Sessions(), 1); }))
      << server_->Stderr();
  EXPECT_EQ(QueueFileText(number, QueueFileKind::kDelayed), WithRecipients(original, "two@remote.test"));
  std::vector<SmtpTranscript> sessions = remote.Sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_TRUE(sessions[0].dataComplete);
  EXPECT_EQ(sessions[0].commands[2], "RCPT TO: <one@remote.test>");
  EXPECT_THAT(sessions[1].commands, ElementsAre("HELO " + HostName(), std::string("MAIL FROM: <") + kSender + ">",
                                                "RCPT TO: <two@remote.test>", "QUIT"));
  const SmtpTranscript notice = sendersHost_->Sessions().at(0);
  EXPECT_THAT(notice.commands, ElementsAre("HELO " + HostName(), "MAIL FROM: <MAIL-DAEMON@mail.example.test>",
                                           std::string("RCPT TO: <") + kSender + ">", "DATA", "QUIT"));
  EXPECT_THAT(notice.data, HasSubstr("Your message to: two@remote.test was not delivered."));
  EXPECT_THAT(notice.data, HasSubstr("451 Try again later\r\n\r\nYour outgoing message has been qued, and we will "
                                     "try to deliver it again later.\r\n"));

  server_->Kill();
  remote.SetScript(SmtpScript{});
  StartServer();
  FireTimer(kRetryTimer);
  ASSERT_TRUE(WaitUntil([&] { return remote.Messages() == 2 && QueueFiles().empty(); })) << server_->Stderr();
  sessions = remote.Sessions();
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[2].commands[2], "RCPT TO: <two@remote.test>");
  EXPECT_EQ(sendersHost_->Messages(), 1);
}

// A client hands corvane a message for a remote domain with Python's smtplib;
// aiosmtpd on the remote domain's mail host receives it as it was sent.
TEST_F(CorvaneRelayTest, MessageSubmittedForRemoteDomainReachesItsMailHost) {
  SmtpSinkProcess remote(kRemoteHost);
  ASSERT_TRUE(remote.Ready()) << "aiosmtpd did not start";
  StartServer();

  const auto body = env_.root() / "body.txt";
  std::ofstream(body) << "Hello Bob.\n.a line that begins with a dot\nBye.\n";
  const std::string submit = "/usr/bin/python3 " + (SourceDir() / "smtp/tests/peers/submit_mail.py").string() +
                             " 127.0.0.1 " + std::to_string(kPort) + " '" + kSender +
                             "' bob@remote.test 'submitted for relaying' < " + body.string();
  ASSERT_EQ(std::system(submit.c_str()), 0) << server_->Stderr();
  Sweep();

  ASSERT_TRUE(WaitUntil([&] { return remote.Messages().size() == 1 && QueueFiles().empty(); })) << server_->Stderr();
  const std::string received = remote.Messages()[0];
  EXPECT_THAT(received, StartsWith("HELO " + HostName() + "\nMAIL " + kSender +
                                   "\nRCPT bob@remote.test\nDATA\nReceived: from client.test"));
  EXPECT_THAT(received, HasSubstr("\r\nSubject: submitted for relaying\r\n"));
  EXPECT_THAT(received, HasSubstr("\r\n\r\nHello Bob.\r\n.a line that begins with a dot\r\nBye.\r\n"));
  EXPECT_THAT(sendersHost_->Sessions(), IsEmpty());
}

// With "Undelivered after: 1 days", a delayed message queued two days ago
// whose recipient still fails is given up: one notice to its sender, and the
// file goes, so later retries neither try it nor tell again. A younger one
// stays and is not told about.
TEST_F(CorvaneRelayTest, DelayedMessageOlderThanTheUndeliveredTimeIsGivenUpWithOneNotice) {
  db_.RunScript("UPDATE [Admin] SET [UndeliveredTime] = 1, [UndeliveredType] = 0;\n");
  SmtpScript busy;
  busy.reply = ReplyTo("RCPT TO:", "451 Try again later");
  ScriptedSmtpPeer remote(kRemoteHost, 25, busy);
  auto delayedFile = [&](const std::string& recipient, std::chrono::hours age) {
    const std::uint32_t number = QueueLeft({recipient}, MessageLines("to " + recipient));
    const std::string fresh = QueueFile::PathFor(QueueDir().string(), number, QueueFileKind::kFresh);
    const std::string delayed = QueueFile::PathFor(QueueDir().string(), number, QueueFileKind::kDelayed);
    std::filesystem::rename(fresh, delayed);
    std::filesystem::last_write_time(delayed, std::filesystem::file_time_type::clock::now() - age);
    return QueueFile::Name(number, QueueFileKind::kDelayed);
  };
  const std::string old = delayedFile("old@remote.test", std::chrono::hours(48));
  const std::string young = delayedFile("young@remote.test", std::chrono::hours(20));
  StartServer();
  FireTimer(kRetryTimer);
  // The notice is a fresh queue file, which the sweep delivers.
  auto oldGone = [&] {
    const std::vector<std::string> files = QueueFiles();
    return std::find(files.begin(), files.end(), old) == files.end() && remote.Sessions().size() == 2;
  };
  ASSERT_TRUE(WaitUntil(oldGone, 30s)) << server_->Stderr();
  Sweep();
  ASSERT_TRUE(WaitUntil([&] { return sendersHost_->Messages() == 1 && QueueFiles() == std::vector{young}; }, 30s))
      << server_->Stderr();
  const SmtpTranscript notice = sendersHost_->Sessions().at(0);
  EXPECT_EQ(notice.commands.at(2), std::string("RCPT TO: <") + kSender + ">");
  EXPECT_THAT(notice.data, HasSubstr("Your message to: old@remote.test was not delivered."));
  EXPECT_THAT(notice.data, HasSubstr("911 The message could not be delivered within 1 day."));
  EXPECT_THAT(notice.data, HasSubstr("Subject: to old@remote.test"));

  const std::size_t tries = remote.Sessions().size();
  FireTimer(kRetryTimer);
  // A session is recorded from its connection on: wait for its RCPT as well.
  ASSERT_TRUE(WaitUntil([&] {
    const auto sessions = remote.Sessions();
    return sessions.size() == tries + 1 && sessions.back().commands.size() > 2;
  }, 30s)) << server_->Stderr();
  ASSERT_TRUE(WaitUntil([&] { return QueueFiles() == std::vector{young}; }, 30s)) << server_->Stderr();
  EXPECT_EQ(remote.Sessions().back().commands.at(2), "RCPT TO: <young@remote.test>");
  EXPECT_EQ(sendersHost_->Messages(), 1);
}

// A name server that takes the question and never answers: while the queue
// waits for it (three MX tries and an A try of 10 s each), corvane keeps
// greeting new connections at once, and the other recipient of the same
// domain is not asked for again in that pass.
TEST_F(CorvaneRelayTest, SilentNameServerDoesNotHoldNewConnections) {
  nameServer_.reset();
  nameServer_ = std::make_unique<ScriptedDnsServer>(kNameServer, 53, [](const Bytes& query) {
    return QueryName(query) == "silent.test" ? Silent() : Reply(DnsReplyBuilder::For(query));
  });
  auto silentQueries = [&] { return nameServer_->QueriesFor("silent.test"); };
  const std::uint32_t number = QueueLeft({"one@silent.test", "two@silent.test"}, MessageLines("to a silent domain"));
  StartServer();
  Sweep();
  ASSERT_TRUE(WaitUntil([&] { return silentQueries() > 0; }, 30s)) << server_->Stderr();

  // Each probe would wait for the rest of the lookup if it held the thread
  // that accepts connections.
  for (int probe = 0; probe < 3; ++probe) {
    const auto start = std::chrono::steady_clock::now();
    LineClient client("127.0.0.1", kPort);
    ASSERT_TRUE(client.Connected());
    EXPECT_THAT(client.ReadLine(60s).value_or("<none>"), StartsWith("220 "));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << "probe " << probe;
    std::this_thread::sleep_for(1s);
  }

  const std::string delayed = QueueFile::Name(number, QueueFileKind::kDelayed);
  ASSERT_TRUE(WaitUntil([&] { return QueueFiles() == std::vector{delayed}; }, 120s)) << server_->Stderr();
  EXPECT_LE(silentQueries(), 4);  // one lookup: its MX tries and the A try
  EXPECT_THAT(QueueFileText(number, QueueFileKind::kDelayed), HasSubstr("\r\none@silent.test,two@silent.test\r\n"));
}

// A line of 998 characters that begins with "." is 999 on the wire (the
// client doubles the dot) and is stored that way; relayed, it is still one
// line: the limit counts the text, not the dot added for transparency.
TEST_F(CorvaneRelayTest, LineOf998CharactersBeginningWithADotIsRelayedWhole) {
  SmtpSinkProcess remote(kRemoteHost);
  ASSERT_TRUE(remote.Ready()) << "aiosmtpd did not start";
  StartServer();
  const std::string dotLine = "." + std::string(997, 'd');
  const std::string plainLine(998, 'p');
  auto client = Connect();
  EXPECT_THAT(Ask(*client, "HELO client.test\r\n"), StartsWith("250"));
  EXPECT_THAT(Ask(*client, std::string("MAIL FROM:<") + kSender + ">\r\n"), StartsWith("250"));
  EXPECT_THAT(Ask(*client, "RCPT TO:<bob@remote.test>\r\n"), StartsWith("250"));
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354"));
  ASSERT_TRUE(client->Send("Subject: long lines\r\n\r\n." + dotLine + "\r\n" + plainLine + "\r\n.\r\n"));
  EXPECT_THAT(client->ReadLine().value_or(""), StartsWith("250"));
  Sweep();

  ASSERT_TRUE(WaitUntil([&] { return remote.Messages().size() == 1 && QueueFiles().empty(); }, 30s)) << server_->Stderr();
  EXPECT_THAT(remote.Messages()[0], HasSubstr("\r\n\r\n" + dotLine + "\r\n" + plainLine + "\r\n"));
}

}  // namespace
}  // namespace ostrane::testing
