// One address stays one address on its way through the real corvane: a
// sender whose quoted local part holds escaped quotes, "@" and commas gets one
// notice and one automatic reply, each to the whole address; a recipient with
// a quoted comma is relayed whole and never reaches the local account named
// before the comma. The mail hosts are a scripted peer or aiosmtpd on loopback
// addresses of the test's own network namespace (see CorvaneRelayFixture.h).

#include "smtp/tests/relay_support/CorvaneRelayFixture.h"
#include "smtp/tests/relay_support/SmtpSinkProcess.h"
#include "smtp/resolver/tests/DnsReplyBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::uint16_t kTypeMx = 15;

// remote.test and far.test have their mail host on 127.0.0.2 (mx.remote.test),
// other.test and x.test on the senders' host 127.0.0.4 (mx.senders.test); the
// addresses are those of the test's hosts file.
ScriptedReply Zone(const Bytes& query) {
  DnsReplyBuilder reply = DnsReplyBuilder::For(query);
  const std::string name = QueryName(query);
  if (QueryType(query) == kTypeMx) {
    if (name == "remote.test" || name == "far.test") reply.Mx(10, "mx.remote.test");
    if (name == "other.test" || name == "x.test") reply.Mx(10, "mx.senders.test");
  }
  AnswerFromHostsFile(query, reply);
  return Reply(reply);
}

class CorvaneAddressTest : public CorvaneRelayFixture {
 protected:
  void SetUp() override {
    CorvaneRelayFixture::SetUp();
    std::ofstream(env_.root() / "hosts", std::ios::app) << kSendersHost << " mx.senders.test\n";
    nameServer_.reset();
    nameServer_ = std::make_unique<ScriptedDnsServer>(kNameServer, 53, Zone);
  }

  // Sends a short message from `sender` to `recipients`; the answer to its end.
  std::string Submit(const std::string& sender, const std::vector<std::string>& recipients) {
    auto client = Connect();
    EXPECT_THAT(Ask(*client, "HELO client.test\r\n"), StartsWith("250"));
    EXPECT_EQ(Ask(*client, "MAIL FROM:<" + sender + ">\r\n"), "250 OK\r\n");
    for (const std::string& recipient : recipients) {
      EXPECT_THAT(Ask(*client, "RCPT TO:<" + recipient + ">\r\n"), StartsWith("250")) << recipient;
    }
    EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354"));
    return Ask(*client, "Subject: addresses\r\n\r\nHello.\r\n.\r\n");
  }
};

// The sender's quoted local part reads like five addresses if its escaped
// quote is taken for the end of the quotes. The remote recipient refuses, the
// local responder answers: both go to the one sender, once each.
TEST_F(CorvaneAddressTest, SenderWithEscapedQuotesAndCommasGetsOneNoticeAndOneReply) {
  const std::string sender = R"("\"a@far.test,b@other.test,c@other.test,d@far.test,e@far.test"@x.test)";
  SmtpScript refuse;
  refuse.reply = ReplyTo("RCPT TO:", "550 No such user");
  ScriptedSmtpPeer remote(kRemoteHost, 25, refuse);
  AccountSettings responder;
  responder.type = 2;
  AddAccount("auto", responder);
  StartServer();
  // The refusing recipient's quoted local part holds a bracket and a comma too.
  const std::string bob = R"("bob>x,y"@remote.test)";
  ASSERT_EQ(Submit(sender, {bob, "auto@example.test"}), "250 Message Accepted for Delivery.\r\n");

  // The reply and the notice are fresh queue files of their own: sweep until both went.
  ASSERT_TRUE(WaitUntil([&] {
    Sweep();
    return sendersHost_->Messages() >= 2 && QueueFiles().empty();
  }, 60s)) << server_->Stderr();
  std::this_thread::sleep_for(1s);  // a third copy, if any, has had its time
  Sweep();
  std::this_thread::sleep_for(1s);

  std::multiset<std::string> recipients;
  for (const SmtpTranscript& session : sendersHost_->Sessions()) {
    for (const std::string& command : session.commands) {
      if (command.rfind("RCPT", 0) == 0) recipients.insert(command);
    }
  }
  const std::string whole = "RCPT TO: <" + sender + ">";
  EXPECT_THAT(recipients, ElementsAre(whole, whole));
  // The remote host heard of bob alone, whatever pieces the sender could be cut into.
  std::vector<std::string> remoteRecipients;
  for (const SmtpTranscript& session : remote.Sessions()) {
    for (const std::string& command : session.commands) {
      if (command.rfind("RCPT", 0) == 0) remoteRecipients.push_back(command);
    }
  }
  EXPECT_THAT(remoteRecipients, ElementsAre("RCPT TO: <" + bob + ">"));
  const std::vector<SmtpTranscript> told = sendersHost_->Sessions();
  ASSERT_EQ(told.size(), 2u);
  std::set<std::string> from{told[0].commands.at(1), told[1].commands.at(1)};
  EXPECT_THAT(from, ElementsAre("MAIL FROM: <MAIL-DAEMON@mail.example.test>", "MAIL FROM: <auto@example.test>"));
}

// A queue file an older server left with a list for its sender: a notice to
// it would go to every address of the list, so none is sent, and the refused
// message is still done with.
TEST_F(CorvaneAddressTest, QueueFileWhoseSenderIsAListGetsNoNotice) {
  SmtpScript refuse;
  refuse.reply = ReplyTo("RCPT TO:", "550 No such user");
  ScriptedSmtpPeer remote(kRemoteHost, 25, refuse);
  QueueLeft({"bob@remote.test"}, MessageLines("from a list"), "a@other.test,b@x.test");
  StartServer();
  ASSERT_TRUE(WaitUntil([&] {
    Sweep();
    return remote.Sessions().size() == 1 && QueueFiles().empty();
  }, 30s)) << server_->Stderr();
  Sweep();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(QueueFiles().empty());
  EXPECT_EQ(sendersHost_->Sessions().size(), 0u);
  EXPECT_EQ(remote.Sessions().at(0).commands.at(1), "MAIL FROM: <a@other.test,b@x.test>");
}

// The same sender on a delayed file past the undelivered time: given up
// without a notice.
TEST_F(CorvaneAddressTest, ExpiredDelayedFileWhoseSenderIsAListIsGivenUpWithoutNotice) {
  db_.RunScript("UPDATE [Admin] SET [UndeliveredTime] = 1, [UndeliveredType] = 0;\n");
  SmtpScript busy;
  busy.reply = ReplyTo("RCPT TO:", "451 Try again later");
  ScriptedSmtpPeer remote(kRemoteHost, 25, busy);
  const std::uint32_t number = QueueLeft({"old@remote.test"}, MessageLines("old"), "a@other.test,b@x.test");
  const std::string delayed = QueueFile::PathFor(QueueDir().string(), number, QueueFileKind::kDelayed);
  std::filesystem::rename(QueueFile::PathFor(QueueDir().string(), number, QueueFileKind::kFresh), delayed);
  std::filesystem::last_write_time(delayed, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  StartServer();
  FireTimer(kRetryTimer);
  ASSERT_TRUE(WaitUntil([&] { return QueueFiles().empty(); }, 30s)) << server_->Stderr();
  Sweep();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(QueueFiles().empty());
  EXPECT_EQ(sendersHost_->Sessions().size(), 0u);
}

// "u3,zz"@far.test is far.test's mailbox "u3,zz": relayed there whole, and
// the local account u3 gets nothing; at this server's own domain the same
// local part names no account.
TEST_F(CorvaneAddressTest, QuotedCommaInARecipientIsRelayedWholeAndNeverReachesTheLocalAccount) {
  SmtpSinkProcess remote(kRemoteHost);
  ASSERT_TRUE(remote.Ready()) << "aiosmtpd did not start";
  AddAccount("u3");
  StartServer();
  {
    auto client = Connect();
    EXPECT_THAT(Ask(*client, "HELO client.test\r\n"), StartsWith("250"));
    EXPECT_EQ(Ask(*client, std::string("MAIL FROM:<") + kSender + ">\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(*client, "RCPT TO:<\"u3,zz\"@far.test>\r\n"), "250 \"u3,zz\"@far.test... Recipient ok\r\n");
    EXPECT_EQ(Ask(*client, "RCPT TO:<\"u3,zz\"@example.test>\r\n"),
              "550 Requested User Mailbox not found. No such user here.\r\n");
    EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354"));
    EXPECT_EQ(Ask(*client, "Subject: quoted comma\r\n\r\nHello.\r\n.\r\n"), "250 Message Accepted for Delivery.\r\n");
  }
  Sweep();
  ASSERT_TRUE(WaitUntil([&] { return remote.Messages().size() == 1 && QueueFiles().empty(); }, 30s))
      << server_->Stderr();
  EXPECT_THAT(remote.Messages()[0], HasSubstr("\nRCPT \"u3,zz\"@far.test\nDATA\n"));
  EXPECT_THAT(remote.Messages()[0], HasSubstr("Subject: quoted comma"));
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "u3.box"));
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "zz.box"));
  EXPECT_EQ(sendersHost_->Messages(), 0);
}

}  // namespace
}  // namespace ostrane::testing
