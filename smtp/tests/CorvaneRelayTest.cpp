// Relaying through the real corvane process: a queue file left from an earlier
// run, a failure for now with its notice and the delayed file it leaves for
// the next run, and a message a client submits for a remote domain. Each case
// runs in its own network namespace (see CorvaneRelayFixture.h). The sweep and
// retry timers are fired through the main window so that no case waits for
// them; CorvaneRelaySlowTest lets them run on their own.

#include "smtp/tests/relay_support/CorvaneRelayFixture.h"
#include "smtp/tests/relay_support/SmtpSinkProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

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

}  // namespace
}  // namespace ostrane::testing
