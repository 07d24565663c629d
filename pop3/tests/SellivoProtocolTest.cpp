// The real sellivo program over POP3: greeting, login and its refusals, the
// lock-out, the mailbox commands and their replies, and the rewrite at QUIT.
// Every case runs in its own network namespace (ostrane_add_netns_test).

#include "pop3/tests/support/SellivoFixture.h"
#include "mailstore/MailboxLock.h"
#include "mailstore/MailboxRewrite.h"
#include "testing/NetStat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ostrane::testing::FileBytes;
using ostrane::testing::PopClient;
using ostrane::testing::StoredMessage;
using ::testing::MatchesRegex;

constexpr char kUser[] = "postmaster";
constexpr char kLogin[] = "postmaster/example.test";
const std::string kGoodbye = "+OK Closing connection. Goodbye.\r\n";

// The text a client receives for a stored message: all but the envelope line.
std::string WireText(const std::string& stored) { return stored.substr(stored.find("\r\n") + 2); }
// The size a client is told for a stored message: the octets of its wire text.
std::string WireSize(const std::string& stored) { return std::to_string(WireText(stored).size()); }

class SellivoProtocolTest : public ostrane::testing::SellivoTest {
 protected:
  void SetUp() override { server_ = Start(); }
  // Nothing on standard error: no message box, no sanitizer report.
  void TearDown() override { EXPECT_EQ(server_->Stderr(), ""); }

  // A logged-in client.
  std::unique_ptr<PopClient> LoggedIn(const std::string& login = kLogin) {
    auto client = Connect();
    EXPECT_TRUE(client->Login(login));
    return client;
  }
  std::unique_ptr<PopClient> Connect() {
    auto client = std::make_unique<PopClient>();
    EXPECT_TRUE(client->Connected());
    EXPECT_THAT(client->Line(), ::testing::StartsWith("+OK "));
    return client;
  }
  void FillThree() {
    for (const std::string& m : messages_) Append(kUser, m);
  }

  std::unique_ptr<ostrane::testing::ServerProcess> server_;
  const std::vector<std::string> messages_{
      StoredMessage("Subject: one\r\n\r\nfirst body\r\n"),
      StoredMessage("Subject: two\r\nX-Extra: 2\r\n\r\n..dotted as stored\r\nsecond body\r\nlast line\r\n"),
      StoredMessage("Subject: three\r\n\r\nthird\r\n")};
};

TEST_F(SellivoProtocolTest, GreetsWithHostVersionAndLocalTime) {
  PopClient client;
  ASSERT_TRUE(client.Connected());
  EXPECT_THAT(client.Line(), MatchesRegex("\\+OK [^ ]+ \\(Sellivo Version 1\\.0\\.0\\.0, [A-Z][a-z]{2} [A-Z][a-z]{2} "
                                          "[ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\\) POP Mail Server "
                                          "Ready\\.\r\n"));
  EXPECT_EQ(client.Command("QUIT"), kGoodbye);
  EXPECT_TRUE(client.WaitForClose());
}

// Many clients connecting at the same moment all get in at once. (A short
// listen queue makes the kernel drop the handshakes of a burst; the clients
// then wait at least a second for a retry, or for ever.) The kernel counts
// those drops; this test's network namespace holds no other listener.
TEST_F(SellivoProtocolTest, BurstOfConnectionsIsServedAtOnce) {
  const long long dropsBefore = ostrane::testing::ListenDrops();
  ASSERT_GE(dropsBefore, 0);
  std::vector<std::unique_ptr<PopClient>> clients;
  for (int i = 0; i < 40; ++i) clients.push_back(std::make_unique<PopClient>());
  for (auto& client : clients) {
    ASSERT_TRUE(client->Connected());
    EXPECT_THAT(client->Line(30s), ::testing::StartsWith("+OK "));
  }
  EXPECT_EQ(ostrane::testing::ListenDrops(), dropsBefore) << "handshakes of the burst were dropped";
}

struct Exchange {
  const char* command;
  const char* reply;
};

struct RefusalCase {
  const char* name;
  std::vector<Exchange> exchanges;
};

class SellivoRefusalTest : public SellivoProtocolTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  void SetUp() override {
    SellivoProtocolTest::SetUp();
    AddAccount("answer", "x", 2);
    AddAccount("gone", "x", 0, true);
  }
};

TEST_P(SellivoRefusalTest, RepliesAsExpected) {
  auto client = Connect();
  for (const Exchange& e : GetParam().exchanges) EXPECT_EQ(client->Command(e.command), e.reply) << e.command;
}

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Replies, SellivoRefusalTest,
    ::testing::Values(
        RefusalCase{"UnknownDomain", {{"USER postmaster/nowhere.test", "-ERR Sorry, error determining domain.\r\n"}}},
        RefusalCase{"UnknownName", {{"USER nobody/example.test", "-ERR Sorry, no mailbox for nobody here.\r\n"}}},
        RefusalCase{"AutoResponder", {{"USER answer", "-ERR Sorry, mailbox answer is an auto responder.\r\n"}}},
        RefusalCase{"Disabled",
                    {{"USER gone",
                      "-ERR Sorry, User gone's account has been disabled. Contact SysAdmin for more info.\r\n"}}},
        RefusalCase{"MissingArguments", {{"USER", "-ERR Missing Arguement\r\n"}, {"USER  ", "-ERR Missing Arguement\r\n"},
                                         {"USER postmaster", "+OK\r\n"}, {"PASS", "-ERR Missing Arguement\r\n"}}},
        RefusalCase{"PassFirst", {{"PASS lorvex", "-ERR Must give USER command first.\r\n"}}},
        RefusalCase{"WrongPassword",
                    {{"USER postmaster", "+OK\r\n"}, {"PASS LORVEX", "-ERR Invalid login\r\n"},
                     {"PASS lorvex", "-ERR Must give USER command first.\r\n"}}},
        RefusalCase{"RefusedNameDropsTheAcceptedOne",
                    {{"USER postmaster", "+OK\r\n"}, {"USER nobody", "-ERR Sorry, no mailbox for nobody here.\r\n"},
                     {"PASS lorvex", "-ERR Must give USER command first.\r\n"}}},
        RefusalCase{"MailboxCommandsNeedLogin",
                    {{"STAT", "-ERR Must Authenticate Login First\r\n"}, {"USER root", "+OK\r\n"},
                     {"list", "-ERR Must Authenticate Login First\r\n"},
                     {"PASS lorvex", "-ERR Must give USER command first.\r\n"},
                     {"RETR 1", "-ERR Must Authenticate Login First\r\n"}}},
        RefusalCase{"AnyStateCommands", {{"NOOP", "+OK\r\n"}, {"rset", "+OK\r\n"}, {"NoOp", "+OK\r\n"}}},
        RefusalCase{"UnknownWords",
                    {{"CAPA", "-ERR Urecognized command\r\n"}, {"APOP a b", "-ERR Urecognized command\r\n"},
                     {"STATISTICS", "-ERR Urecognized command\r\n"}, {"", "-ERR Urecognized command\r\n"},
                     {"US", "-ERR Urecognized command\r\n"}}},
        RefusalCase{"BufferOverflow",
                    {{"NOOP " "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                      "-ERR Buffer overflow\r\n"},
                     {"NOOP", "+OK\r\n"}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Four refusals (names, passwords or mailbox commands before login) close the
// session at the next USER or PASS with an argument, however many came before.
TEST_F(SellivoProtocolTest, FourFailuresCloseTheSession) {
  struct Case {
    std::vector<std::string> failures;
    std::string last;
  };
  const Case cases[] = {
      {{"USER a", "USER b", "USER c", "USER d"}, "USER postmaster"},
      {{"USER root", "PASS 1", "USER root", "PASS 2", "USER a", "USER b"}, "USER root"},
      {{"STAT", "LIST", "UIDL", "RETR 1", "DELE 1", "TOP 1 1"}, "USER postmaster"},
      {{"USER root", "PASS lorvex", "USER a", "USER b", "USER c", "USER d"}, "PASS lorvex"},
  };
  for (const Case& c : cases) {
    auto client = Connect();
    for (const std::string& failure : c.failures) {
      EXPECT_THAT(client->Command(failure), ::testing::AnyOf(::testing::StartsWith("+OK"), ::testing::StartsWith("-ERR "))) << failure;
    }
    EXPECT_EQ(client->Command(c.last), kGoodbye) << c.last;
    EXPECT_TRUE(client->WaitForClose());
  }
  // An unknown domain is not counted, and a good login resets the count.
  auto client = Connect();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(client->Command("USER x/nowhere"), "-ERR Sorry, error determining domain.\r\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client->Command("USER nobody"), "-ERR Sorry, no mailbox for nobody here.\r\n");
  EXPECT_TRUE(client->Login(kUser));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client->Command("USER nobody"), "-ERR Sorry, no mailbox for nobody here.\r\n");
  EXPECT_EQ(client->Command("USER root"), "+OK\r\n");
}

TEST_F(SellivoProtocolTest, MailboxCommandsReplyFromTheIndex) {
  FillThree();
  const long s1 = static_cast<long>(WireText(messages_[0]).size()),
             s2 = static_cast<long>(WireText(messages_[1]).size()),
             s3 = static_cast<long>(WireText(messages_[2]).size());
  const std::string total = std::to_string(s1 + s2 + s3);
  auto client = LoggedIn();

  EXPECT_EQ(client->Command("STAT"), "+OK 3 " + total + "\r\n");
  EXPECT_EQ(client->Command("LIST"), "+OK 3 message(s) (" + total + " octets)\r\n");
  EXPECT_EQ(client->Rest(), "1 " + std::to_string(s1) + "\r\n2 " + std::to_string(s2) + "\r\n3 " +
                                std::to_string(s3) + "\r\n.\r\n");
  EXPECT_EQ(client->Command("LIST 2"), "+OK 2 " + std::to_string(s2) + "\r\n");
  EXPECT_EQ(client->Command("LIST 4"), "-ERR No such message\r\n");
  EXPECT_EQ(client->Command("LIST x"), "-ERR No such message\r\n");
  EXPECT_EQ(client->Command("UIDL"), "+OK\r\n");
  EXPECT_EQ(client->Rest(), "1 1\r\n2 2\r\n3 3\r\n.\r\n");
  EXPECT_EQ(client->Command("UIDL 3"), "+OK 3 3\r\n");
  EXPECT_EQ(client->Command("UIDL 0"), "-ERR No such message\r\n");

  // RETR announces the octets it sends: the stored text but the envelope line, unchanged.
  EXPECT_EQ(client->Command("RETR 2"), "+OK " + std::to_string(s2) + " octets\r\n");
  EXPECT_EQ(client->Rest(), WireText(messages_[1]) + ".\r\n");
  EXPECT_EQ(client->Command("RETR"), "-ERR Missing argument\r\n");
  EXPECT_EQ(client->Command("RETR 9"), "-ERR No such message\r\n");

  EXPECT_EQ(client->Command("TOP 2 0"), "+OK Top of Message follows\r\n");
  EXPECT_EQ(client->Rest(), "Subject: two\r\nX-Extra: 2\r\n\r\n.\r\n");
  EXPECT_EQ(client->Command("TOP 2 2"), "+OK Top of Message follows\r\n");
  EXPECT_EQ(client->Rest(), "Subject: two\r\nX-Extra: 2\r\n\r\n..dotted as stored\r\nsecond body\r\n.\r\n");
  EXPECT_EQ(client->Command("TOP 2"), "-ERR Missing argument\r\n");
  EXPECT_EQ(client->Command("TOP 7 1"), "-ERR No such message\r\n");

  EXPECT_EQ(client->Command("DELE 2"), "+OK message 2 marked for deletion\r\n");
  EXPECT_EQ(client->Command("DELE 2"), "-ERR message 2 already marked for deletion\r\n");
  EXPECT_EQ(client->Command("DELE 02"), "-ERR message 02 already marked for deletion\r\n");
  EXPECT_EQ(client->Command("DELE 4"), "-ERR No such message\r\n");
  EXPECT_EQ(client->Command("DELE"), "-ERR Missing argument\r\n");
  EXPECT_EQ(client->Command("RSET"), "+OK\r\n");
  EXPECT_EQ(client->Command("DELE 2"), "+OK message 2 marked for deletion\r\n");
  // Marked messages are still listed until QUIT applies the marks.
  EXPECT_EQ(client->Command("STAT"), "+OK 3 " + total + "\r\n");
}

// The text after a RETR line up to and including the final ".\r\n", lines
// ended by LF alone included (the client's lines end at CR LF).
std::string RetrievedText(PopClient& client) {
  std::string text;
  for (;;) {
    std::string line = client.Line();
    if (line == "<none>") return text;
    text += line;
    if (text == ".\r\n" || text.ends_with("\n.\r\n")) return text;
  }
}

// Every size a client is told (STAT, LIST, LIST n, the RETR line) is the
// number of octets RETR then sends before its final ".\r\n", for messages of
// every shape, envelope lines of other lengths (as older versions wrote them)
// included; the stored sizes stay as they are.
TEST_F(SellivoProtocolTest, AnnouncedSizesAreTheOctetsRetrSends) {
  std::string big = "Subject: big\r\n\r\n";
  for (int i = 0; i < 3000; ++i) big += "line " + std::to_string(i) + " of a message longer than one send\r\n";
  const std::string stored[] = {
      StoredMessage("Subject: plain\r\n\r\nbody\r\n"),
      "From someone@far.test Thu Jan  1 00:00:00 1998 remote from far.test\r\nSubject: older\r\n\r\nx\r\n",
      "From x\r\nSubject: short envelope\r\n\r\nx\r\n",
      StoredMessage("Subject: dots\r\n\r\n..stuffed\r\n..\r\n...\r\n"),
      StoredMessage("Subject: no line end\r\n\r\nlast line"),
      StoredMessage("Subject: long line\r\n\r\n" + std::string(3000, 'L') + "\r\n"),
      StoredMessage("Subject: lf only\n\nbody\n"),
      StoredMessage(big),
      StoredMessage(""),
  };
  std::int64_t storedTotal = 0;
  for (const std::string& text : stored) {
    Append(kUser, text);
    storedTotal += static_cast<std::int64_t>(text.size());
  }
  auto client = LoggedIn();

  std::vector<long> sent;
  long total = 0;
  for (std::size_t i = 0; i < std::size(stored); ++i) {
    const std::string n = std::to_string(i + 1);
    const std::string head = client->Command("RETR " + n);
    const std::string text = RetrievedText(*client);
    ASSERT_TRUE(text.ends_with(".\r\n")) << n;
    sent.push_back(static_cast<long>(text.size()) - 3);
    total += sent.back();
    EXPECT_EQ(head, "+OK " + std::to_string(sent.back()) + " octets\r\n") << n;
    EXPECT_EQ(client->Command("LIST " + n), "+OK " + n + " " + std::to_string(sent.back()) + "\r\n");
  }
  EXPECT_EQ(client->Command("STAT"), "+OK " + std::to_string(std::size(stored)) + " " + std::to_string(total) + "\r\n");
  EXPECT_EQ(client->Command("LIST"),
            "+OK " + std::to_string(std::size(stored)) + " message(s) (" + std::to_string(total) + " octets)\r\n");
  std::string lines;
  for (std::size_t i = 0; i < sent.size(); ++i) lines += std::to_string(i + 1) + " " + std::to_string(sent[i]) + "\r\n";
  EXPECT_EQ(client->Rest(), lines + ".\r\n");
  EXPECT_EQ(client->Command("QUIT"), kGoodbye);
  EXPECT_TRUE(client->WaitForClose());

  // The store is as it was: sizes and offsets count the envelope lines.
  auto records = Records(kUser);
  ASSERT_EQ(records.size(), std::size(stored));
  EXPECT_EQ(records.back().endOffset, storedTotal);
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].size, static_cast<std::int32_t>(stored[i].size()));
}

TEST_F(SellivoProtocolTest, EmptyMailboxReplies) {
  auto client = LoggedIn();  // no files at all yet
  EXPECT_EQ(client->Command("STAT"), "+OK 0 0\r\n");
  EXPECT_EQ(client->Command("LIST"), "+OK 0 Messages (0 octets)\r\n");
  EXPECT_EQ(client->Rest(), ".\r\n");
  EXPECT_EQ(client->Command("UIDL"), "-ERR No such message\r\n");
  EXPECT_EQ(client->Command("RETR 1"), "-ERR No such message\r\n");
  EXPECT_EQ(client->Command("QUIT"), kGoodbye);
}

// Messages 1 and 3 of three deleted: the index keeps old message 2 renumbered
// with its id and the counter, the text holds only its bytes.
TEST_F(SellivoProtocolTest, QuitRemovesTheMarkedMessages) {
  FillThree();
  auto client = LoggedIn();
  EXPECT_EQ(client->Command("DELE 1"), "+OK message 1 marked for deletion\r\n");
  EXPECT_EQ(client->Command("DELE 3"), "+OK message 3 marked for deletion\r\n");
  EXPECT_EQ(client->Command("QUIT"), kGoodbye);
  EXPECT_TRUE(client->WaitForClose());

  std::int32_t lastId = 0;
  auto records = Records(kUser, &lastId);
  const auto size2 = static_cast<std::int32_t>(messages_[1].size());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], (MailIndexRecord{1, size2, size2, 2}));
  EXPECT_EQ(lastId, 3);
  EXPECT_EQ(IndexBytes(kUser).size(), 20u);
  EXPECT_EQ(BoxBytes(kUser), messages_[1]);

  // The UIDL value of the kept message survives the rewrite.
  client = LoggedIn();
  EXPECT_EQ(client->Command("UIDL"), "+OK\r\n");
  EXPECT_EQ(client->Rest(), "1 2\r\n.\r\n");
  EXPECT_EQ(client->Command("RETR 1"), "+OK " + WireSize(messages_[1]) + " octets\r\n");
  EXPECT_EQ(client->Rest(), WireText(messages_[1]) + ".\r\n");
}

TEST_F(SellivoProtocolTest, AllDeletedLeavesTheCounterForTheNextDelivery) {
  FillThree();
  auto client = LoggedIn();
  for (int n = 1; n <= 3; ++n) EXPECT_THAT(client->Command("DELE " + std::to_string(n)), ::testing::StartsWith("+OK"));
  EXPECT_EQ(client->Command("QUIT"), kGoodbye);
  EXPECT_TRUE(client->WaitForClose());
  EXPECT_EQ(IndexBytes(kUser), std::string("\x03\x00\x00\x00", 4));
  EXPECT_EQ(BoxBytes(kUser), "");

  client = LoggedIn();
  EXPECT_EQ(client->Command("STAT"), "+OK 0 0\r\n");
  EXPECT_EQ(client->Command("LIST"), "+OK 0 Messages (0 octets)\r\n");
  EXPECT_EQ(client->Rest(), ".\r\n");
  EXPECT_EQ(client->Command("UIDL"), "-ERR No such message\r\n");

  MailIndexRecord next = Append(kUser, messages_[0]);
  EXPECT_EQ(next.id, 4);
  EXPECT_EQ(next.number, 1);
  EXPECT_EQ(client->Command("UIDL"), "+OK\r\n");
  EXPECT_EQ(client->Rest(), "1 4\r\n.\r\n");
}

// Marks are applied only by QUIT: RSET, a dropped connection and the other
// ways out leave both files as they were, byte for byte.
TEST_F(SellivoProtocolTest, MarksNotAppliedWithoutQuitLeaveTheFilesUnchanged) {
  FillThree();
  const std::string box = BoxBytes(kUser), index = IndexBytes(kUser);
  {
    auto client = LoggedIn();
    EXPECT_THAT(client->Command("DELE 1"), ::testing::StartsWith("+OK"));
    EXPECT_EQ(client->Command("RSET"), "+OK\r\n");
    EXPECT_EQ(client->Command("QUIT"), kGoodbye);
    EXPECT_TRUE(client->WaitForClose());
  }
  {
    auto client = LoggedIn();
    EXPECT_THAT(client->Command("DELE 2"), ::testing::StartsWith("+OK"));
    EXPECT_THAT(client->Command("DELE 3"), ::testing::StartsWith("+OK"));
  }  // dropped
  // A new login forgets the marks of the previous one.
  {
    auto client = LoggedIn();
    EXPECT_THAT(client->Command("DELE 1"), ::testing::StartsWith("+OK"));
    EXPECT_TRUE(client->Login(kLogin));
    EXPECT_EQ(client->Command("QUIT"), kGoodbye);
    EXPECT_TRUE(client->WaitForClose());
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(BoxBytes(kUser), box);
  EXPECT_EQ(IndexBytes(kUser), index);
}

// A number names the same message for the whole session, whatever other
// programs remove meanwhile; mail delivered meanwhile takes the next numbers.
TEST_F(SellivoProtocolTest, NumbersStayWithTheirMessagesForTheWholeSession) {
  FillThree();
  const std::string s2 = WireSize(messages_[1]), s3 = WireSize(messages_[2]);
  const std::string both = std::to_string(WireText(messages_[1]).size() + WireText(messages_[2]).size());
  auto first = LoggedIn();
  EXPECT_THAT(first->Command("DELE 3"), ::testing::StartsWith("+OK"));
  // Another program of the suite takes the first message out through the store.
  RewriteOptions removal;
  removal.wait = LockWait::UpTo(5s);
  ASSERT_TRUE(RewriteMailbox(Mailbox(kUser), {1}, removal).status.ok());

  EXPECT_EQ(first->Command("RETR 1"), "-ERR No such message\r\n");
  EXPECT_EQ(first->Command("DELE 3"), "-ERR message 3 already marked for deletion\r\n");
  EXPECT_EQ(first->Command("STAT"), "+OK 2 " + both + "\r\n");
  EXPECT_EQ(first->Command("LIST"), "+OK 2 message(s) (" + both + " octets)\r\n");
  EXPECT_EQ(first->Rest(), "2 " + s2 + "\r\n3 " + s3 + "\r\n.\r\n");
  Append(kUser, messages_[0]);
  EXPECT_EQ(first->Command("UIDL"), "+OK\r\n");
  EXPECT_EQ(first->Rest(), "2 2\r\n3 3\r\n4 4\r\n.\r\n");
  EXPECT_EQ(first->Command("QUIT"), kGoodbye);
  EXPECT_TRUE(first->WaitForClose());
  EXPECT_EQ(BoxBytes(kUser), messages_[1] + messages_[0]);
}

TEST_F(SellivoProtocolTest, QuitSaysSoWhenTheMarksCannotBeApplied) {
  FillThree();
  auto client = LoggedIn();
  EXPECT_THAT(client->Command("DELE 3"), ::testing::StartsWith("+OK"));
  // Another program damages the first record: the store refuses to rewrite from it.
  {
    std::fstream index(Mailbox(kUser).IndexPath(), std::ios::in | std::ios::out | std::ios::binary);
    index.seekp(0);
    index.write("\x07\x00\x00\x00", 4);
  }
  const std::string box = BoxBytes(kUser), indexBytes = IndexBytes(kUser);
  EXPECT_EQ(client->Command("STAT"), "-ERR Couldn't access index file.\r\n");
  EXPECT_EQ(client->Command("QUIT"), "-ERR some deleted messages not removed\r\n");
  EXPECT_TRUE(client->WaitForClose());
  EXPECT_EQ(BoxBytes(kUser), box);
  EXPECT_EQ(IndexBytes(kUser), indexBytes);
}

// The typed name is matched regardless of case, and quotes in it are only
// text; the mailbox is always the one of the account's stored name.
TEST_F(SellivoProtocolTest, TypedNameNeitherPicksTheFileNorReachesTheSql) {
  Append(kUser, messages_[0]);
  auto client = LoggedIn("POSTMASTER");
  EXPECT_EQ(client->Command("STAT"), "+OK 1 " + WireSize(messages_[0]) + "\r\n");
  EXPECT_EQ(client->Command("QUIT"), kGoodbye);
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "POSTMASTER.box"));
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "POSTMASTER.lck"));

  client = Connect();
  EXPECT_EQ(client->Command("USER x' or '1'='1"), "-ERR Sorry, no mailbox for x' or '1'='1 here.\r\n");
  EXPECT_EQ(client->Command("USER root/x' or '1'='1"), "-ERR Sorry, error determining domain.\r\n");
  AddAccount("o'brien", "pw");
  Append("o'brien", messages_[2]);
  client = Connect();
  EXPECT_TRUE(client->Login("O'Brien", "pw"));
  EXPECT_EQ(client->Command("LIST 1"), "+OK 1 " + WireSize(messages_[2]) + "\r\n");
}

// A client that sends its next commands while a message is being sent gets
// their replies after the message, never inside it.
TEST_F(SellivoProtocolTest, CommandsSentDuringRetrAreAnsweredAfterTheMessage) {
  std::string big = "Subject: big\r\n\r\n";
  for (int i = 0; i < 40000; ++i) big += "line " + std::to_string(i) + " of a long message to stream\r\n";
  Append(kUser, StoredMessage(big));
  auto client = LoggedIn();
  ASSERT_TRUE(client->Send("RETR 1\r\nNOOP\r\nSTAT\r\n"));
  EXPECT_THAT(client->Line(), MatchesRegex("\\+OK [0-9]+ octets\r\n"));
  EXPECT_EQ(client->Rest(), big + ".\r\n");
  EXPECT_EQ(client->Line(), "+OK\r\n");
  EXPECT_THAT(client->Line(), MatchesRegex("\\+OK 1 [0-9]+\r\n"));
}

// One session at a time owns a maildrop: a second PASS is refused (and may be
// tried again) until the first session has quit; mail delivered meanwhile is
// appended and seen by the next session.
TEST_F(SellivoProtocolTest, SecondSessionIsRefusedTheMaildropUntilTheFirstQuits) {
  FillThree();
  auto first = LoggedIn();
  auto second = Connect();
  EXPECT_EQ(second->Command("USER " + std::string(kLogin)), "+OK\r\n");
  EXPECT_EQ(second->Command("PASS lorvex"), "-ERR Maildrop already locked.\r\n");
  EXPECT_EQ(second->Command("STAT"), "-ERR Must Authenticate Login First\r\n");

  EXPECT_THAT(first->Command("DELE 1"), ::testing::StartsWith("+OK"));
  Append(kUser, messages_[0]);  // a delivery while the first session owns the maildrop
  EXPECT_EQ(second->Command("USER " + std::string(kLogin)), "+OK\r\n");
  EXPECT_EQ(second->Command("PASS lorvex"), "-ERR Maildrop already locked.\r\n");
  EXPECT_EQ(first->Command("QUIT"), kGoodbye);

  EXPECT_EQ(second->Command("PASS lorvex"), "+OK Maildrop locked and ready\r\n");
  EXPECT_EQ(second->Command("UIDL"), "+OK\r\n");
  EXPECT_EQ(second->Rest(), "1 2\r\n2 3\r\n3 4\r\n.\r\n");
  EXPECT_EQ(second->Command("RETR 3"), "+OK " + WireSize(messages_[0]) + " octets\r\n");
  EXPECT_EQ(second->Rest(), WireText(messages_[0]) + ".\r\n");
}

// Readers share the mailbox lock with other readers, and wait for an append
// holding it for a moment: a command never sees an empty mailbox.
TEST_F(SellivoProtocolTest, ReadersWaitForWritersAndShareWithEachOther) {
  FillThree();
  auto first = LoggedIn();
  const std::string stat = first->Command("STAT");
  EXPECT_THAT(stat, MatchesRegex("\\+OK 3 [0-9]+\r\n"));
  {
    MailboxLock reader;
    ASSERT_TRUE(reader.Acquire(Mailbox(kUser), MailboxLock::Mode::kShared, LockWait::Once()).ok());
    EXPECT_EQ(first->Command("STAT"), stat);  // answered while the other reader holds its lock
  }

  MailboxLock writer;
  ASSERT_TRUE(writer.Acquire(Mailbox(kUser), MailboxLock::Mode::kExclusive, LockWait::Once()).ok());
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    writer.Release();
  });
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(first->Command("STAT"), stat);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
  release.join();
}

}  // namespace
}  // namespace ostrane
