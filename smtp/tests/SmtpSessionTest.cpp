// The receiving session against a real corvane: greeting, bans, line endings,
// command words, over-long lines, replies that wait for a slow reader,
// pipelined commands, and the connection's event rows.

#include "smtp/tests/SmtpServerFixture.h"

#include "records/SqlText.h"
#include "serverhost/tests/support/DebugLineCollector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace ostrane {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using testing::WaitUntil;

class SmtpSessionTest : public testing::SmtpServerFixture {
 protected:
  // A rule of the domain: allow or block callers whose octets lie in the ranges.
  void AddRule(long sequence, bool allow, int ip1Lo, int ip1Hi) {
    db_.RunScript(FormatFilter(
        "INSERT INTO [Banns] ([Allow], [DomainID], [IP1 Lo], [IP1 Hi], [IP2 Lo], [IP2 Hi], [IP3 Lo], [IP3 Hi], "
        "[IP4 Lo], [IP4 Hi], [Sequence]) VALUES (%d, %ld, %d, %d, 0, 255, 0, 255, 0, 255, %ld);",
        allow ? 1 : 0, DomainId(), ip1Lo, ip1Hi, sequence));
  }
};

TEST_F(SmtpSessionTest, GreetsAndLogsConnectionAndDisconnection) {
  StartServer();
  std::string greeting;
  auto client = Connect({}, &greeting);
  EXPECT_THAT(greeting, MatchesRegex("220 [^ ]+ \\(Corvane Version 1\\.0\\.0\\.0, [A-Z][a-z][a-z], [0-9][0-9] "
                                     "[A-Z][a-z][a-z] [0-9]{4} [0-9:]{8} [-+][0-9]{4} [A-Z?][SD]T\\) ESMTP Mail "
                                     "Server Ready\\.\r\n"));
  client.reset();  // leaves without a command
  EXPECT_TRUE(WaitForEventRows("CONN", 1));
  EXPECT_TRUE(WaitForEventRows("DCON", 1));
  EXPECT_EQ(EventRows("BANN"), 0);
  EXPECT_EQ(EventRows("SMTP"), 0);
}

TEST_F(SmtpSessionTest, BannedCallerHearsOnlyTheRefusal) {
  AddRule(1, false, 0, 255);
  StartServer();
  testing::LineClient client("127.0.0.1", kPort);
  EXPECT_EQ(client.ReadLine(), "554 Sorry, your IP is BANNED from this server.\r\n");
  EXPECT_TRUE(client.WaitForClose());
  EXPECT_TRUE(WaitForEventRows("BANN", 1));
  EXPECT_EQ(EventRows("CONN"), 0);
}

TEST_F(SmtpSessionTest, BanWithoutLogConnectWritesNoRow) {
  AddRule(1, false, 0, 255);
  db_.RunScript("UPDATE [System] SET [LogConnect] = 0;");
  StartServer();
  testing::LineClient client("127.0.0.1", kPort);
  EXPECT_EQ(client.ReadLine(), "554 Sorry, your IP is BANNED from this server.\r\n");
  EXPECT_TRUE(client.WaitForClose());
  EXPECT_TRUE(WaitForEventRows("DCON", 1));
  EXPECT_EQ(EventRows("BANN"), 0);
}

TEST_F(SmtpSessionTest, FirstMatchingRuleInSequenceDecides) {
  // Inserted out of order: the blocking rule comes second by its sequence.
  AddRule(2, false, 0, 255);
  AddRule(1, true, 10, 10);
  AddLoopbackAddress("10.1.2.3");
  StartServer();
  std::string greeting;
  auto admitted = Connect("10.1.2.3", &greeting);
  EXPECT_THAT(greeting, StartsWith("220 "));
  auto refused = Connect("127.0.0.1", &greeting);
  EXPECT_EQ(greeting, "554 Sorry, your IP is BANNED from this server.\r\n");
  EXPECT_EQ(Ask(*admitted, "NOOP\r\n"), "250 OK\r\n");
}

TEST_F(SmtpSessionTest, CrAloneAndCrLfEndCommandsInAnyCase) {
  StartServer();
  auto client = Connect();
  ASSERT_TRUE(client->Send("noop\rNOOP\r\nNoOp\r\n\nnOoP\r"));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(client->ReadLine(), "250 OK\r\n") << i;
  EXPECT_EQ(Ask(*client, "NOOPS\r\n"), "500 Syntax Error, command unrecognized\r\n");
  EXPECT_EQ(Ask(*client, "NOO\r\n"), "500 Syntax Error, command unrecognized\r\n");
}

// A client waiting for the answer to an empty line (or to one of NUL bytes,
// which the line assembly drops) must get one.
TEST_F(SmtpSessionTest, EmptyCommandLineIsAnsweredAsUnrecognized) {
  StartServer();
  auto client = Connect();
  for (const std::string& line : {std::string("\r\n"), std::string("\0\0\0\r\n", 5), std::string(" \r")}) {
    EXPECT_EQ(Ask(*client, line), "500 Syntax Error, command unrecognized\r\n");
  }
  EXPECT_EQ(Ask(*client, "NOOP\r\n"), "250 OK\r\n");
}

// A domain whose directory is missing cannot take mail for now: the sender
// hears 451 and tries again later (a permanent code would bounce the
// message); the trace names the directory; once it exists, mail is taken.
TEST_F(SmtpSessionTest, MailForADomainWithoutItsDirectoryIsDeferred) {
  testing::DebugLineCollector debug;
  StartServer();
  std::filesystem::remove_all(MailDir());
  auto client = Connect();
  EXPECT_THAT(Ask(*client, "HELO client\r\n"), StartsWith("250 "));
  EXPECT_EQ(Ask(*client, "MAIL FROM:<someone@remote.test>\r\n"),
            "451 Requested action aborted: local error in processing.\r\n");
  EXPECT_TRUE(debug.WaitFor([&](const DebugLine& line) {
    return line.text.find("The directory " + MailDir().string() + " is missing") != std::string::npos;
  }));
  std::filesystem::create_directories(MailDir());
  EXPECT_EQ(Ask(*client, "MAIL FROM:<someone@remote.test>\r\n"), "250 OK\r\n");
}

TEST_F(SmtpSessionTest, OverlongCommandIsRefusedAndTheSessionGoesOn) {
  StartServer();
  auto client = Connect();
  std::string longest(4095, 'x');
  EXPECT_EQ(Ask(*client, longest + "\r\n"), "500 Syntax Error, command unrecognized\r\n");
  EXPECT_EQ(Ask(*client, longest + "y\r\n"), "500 Buffer overflow\r\n");
  EXPECT_EQ(Ask(*client, "NOOP\r\n"), "250 OK\r\n");
  EXPECT_TRUE(WaitForEventRows("ERRO", 1));
}

TEST_F(SmtpSessionTest, PipelinedCommandsAfterAResetAreKept) {
  StartServer();
  auto client = Connect();
  ASSERT_TRUE(client->Send("RSET\r\nNOOP\r\nRSET\r\nQUIT\r\n"));
  EXPECT_EQ(client->ReadLine(), "250 RSET OK\r\n");
  EXPECT_EQ(client->ReadLine(), "250 OK\r\n");
  EXPECT_EQ(client->ReadLine(), "250 RSET OK\r\n");
  EXPECT_EQ(client->ReadLine(), "221 Closing connection. Goodbye.\r\n");
  EXPECT_TRUE(client->WaitForClose());
}

// Many replies to a caller that does not read: they wait for the socket
// instead of ending the session, and all arrive in order.
TEST_F(SmtpSessionTest, RepliesWaitForASlowReader) {
  StartServer();
  auto client = Connect();
  constexpr int kCommands = 3000;  // about 1 MB of HELP text
  std::string burst;
  for (int i = 0; i < 100; ++i) burst += "HELP\r\n";
  for (int i = 0; i < kCommands / 100; ++i) ASSERT_TRUE(client->Send(burst));
  ASSERT_TRUE(client->Send("QUIT\r\n"));
  int ends = 0;
  for (;;) {
    auto line = client->ReadLine();
    ASSERT_TRUE(line) << "after " << ends << " summaries";
    if (*line == "214 END of Help info\r\n") ++ends;
    if (line->rfind("221 ", 0) == 0) break;
  }
  EXPECT_EQ(ends, kCommands);
}

// A caller that reached an address of no domain: its spool goes to the queue directory.
TEST_F(SmtpSessionTest, SpoolOfAnAddressWithoutDomainIsInTheQueueDirectory) {
  StartServer();
  testing::LineClient client("127.0.0.2", kPort);
  ASSERT_THAT(client.ReadLine().value_or(""), StartsWith("220 "));
  EXPECT_THAT(Ask(client, "HELO me\r\n"), StartsWith("250 Hello "));
  EXPECT_EQ(Ask(client, "MAIL FROM:<a@b.test>\r\n"), "250 OK\r\n");
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(QueueDir())) {
    if (entry.path().extension() == ".xob") found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(std::filesystem::exists("/" + std::string("2.xob")));
}

}  // namespace
}  // namespace ostrane
