// The outgoing queue and its delivering client against real peers: an
// aiosmtpd sink, scripted SMTP peers and a scripted name server, each case in
// its own network namespace.
#include "smtp/relay/tests/RelayFixture.h"

#include "platform/loop/Clock.h"
#include "smtp/resolver/tests/DnsReplyBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <thread>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The queue file `text` with its third line replaced.
std::string WithRecipients(const std::string& text, const std::string& recipients) {
  const std::size_t second = text.find("\r\n") + 2;
  const std::size_t third = text.find("\r\n", second) + 2;
  const std::size_t fourth = text.find("\r\n", third) + 2;
  return text.substr(0, third) + recipients + "\r\n" + text.substr(fourth);
}

// Python's aiosmtpd as the remote mail host, recording each message it takes.
class AiosmtpdSink {
 public:
  explicit AiosmtpdSink(const std::string& address) {
    int input[2];
    EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(input[0], 0);
      ::execl("/usr/bin/python3", "python3", OSTRANE_SMTP_SINK, address.c_str(), "25", out_.path().c_str(), nullptr);
      ::_exit(127);
    }
    ::close(input[0]);
    input_ = input[1];
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(out_.path() / "ready") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(std::filesystem::exists(out_.path() / "ready")) << "aiosmtpd did not start";
  }
  ~AiosmtpdSink() {
    ::close(input_);  // ends the sink
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) ::kill(pid_, SIGKILL);
  }
  // Each message received: envelope lines, "DATA", the message after dot removal.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (int i = 1; std::filesystem::exists(out_.path() / ("message-" + std::to_string(i))); ++i) {
      messages.push_back(ReadFile(out_.path() / ("message-" + std::to_string(i))));
    }
    return messages;
  }

 private:
  ScopedTempDir out_;
  pid_t pid_ = -1;
  int input_ = -1;
};

class RelayTest : public RelayFixture {};

TEST_F(RelayTest, RelaysQueuedMessagesToARealSmtpServer) {
  AiosmtpdSink sink(kRemoteHost);
  const std::uint32_t leftBeforeStart = Queue(kSender, {kRecipient});
  Queue().RebuildQueues();
  Queue().DeliverOutgoing();
  ASSERT_TRUE(Queue().DeliveringFresh());
  // A session thread queues another message while the run is busy: the same
  // run delivers it too.
  std::uint32_t appended = 0;
  std::thread session([&] {
    appended = RelayFixture::Queue("<>", {"carol@[127.0.0.2]"});
    Queue().AppendFresh(appended);
  });
  session.join();
  ASSERT_TRUE(RunUntil([&] { return !Queue().DeliveringFresh(); }));

  std::string message = Lines(StandardMessage());
  message.replace(message.find("..a line"), 2, ".");  // the receiver removes the stuffed dot
  EXPECT_THAT(sink.Messages(),
              ElementsAre("HELO relay.test\nMAIL alice@[127.0.0.4]\nRCPT bob@[127.0.0.2]\nDATA\n" + message,
                          "HELO relay.test\nMAIL <>\nRCPT carol@[127.0.0.2]\nDATA\n" + message));
  EXPECT_FALSE(Exists(leftBeforeStart, QueueFileKind::kFresh));
  EXPECT_THAT(QueueFiles(), IsEmpty());
  EXPECT_THAT(Notices(), IsEmpty());
}

TEST_F(RelayTest, SpeaksTheDialogueAndSendsTheBodyAsStored) {
  SmtpScript script;
  script.greeting = "220-peer.test first greeting line\r\n220 peer.test ready";
  ScriptedSmtpPeer peer(kRemoteHost, 25, script);
  std::vector<std::string> message = StandardMessage();
  const std::string longLine = std::string(1200, 'x') + "." + std::string(900, 'y');
  message.push_back(longLine);
  message.push_back("after the long line");
  Queue(kSender, {kRecipient}, message);
  Queue().RebuildQueues();
  DeliverFresh();

  const std::vector<SmtpTranscript> sessions = peer.Sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_THAT(sessions[0].commands, ElementsAre("HELO relay.test", "MAIL FROM: <alice@[127.0.0.4]>",
                                                "RCPT TO: <bob@[127.0.0.2]>", "DATA", "QUIT"));
  // Stored lines go out unchanged; the over-long line is cut at 998
  // characters, its continuation beginning with "." gets one more; the end is
  // "." right after the last line.
  message.pop_back();
  message.pop_back();
  EXPECT_EQ(sessions[0].data, Lines(message) + std::string(998, 'x') + "\r\n" + std::string(202, 'x') + "." +
                                  std::string(795, 'y') + "\r\n" + std::string(105, 'y') +
                                  "\r\nafter the long line\r\n.\r\n");
  EXPECT_THAT(QueueFiles(), IsEmpty());
}

TEST_F(RelayTest, TemporaryFailureIsNoticedOnceAndRetriedUntilDelivered) {
  SmtpScript busy;
  busy.reply = ReplyTo("RCPT", "450 Mailbox busy, try later");
  ScriptedSmtpPeer peer(kRemoteHost, 25, busy);
  const std::uint32_t number = Queue(kSender, {kRecipient});
  const std::string original = ReadQueueFile(number, QueueFileKind::kFresh);
  Queue().AppendFresh(number);
  DeliverFresh();

  EXPECT_FALSE(Exists(number, QueueFileKind::kFresh));
  EXPECT_EQ(ReadQueueFile(number, QueueFileKind::kDelayed), original);
  EXPECT_THAT(Queue().DelayedList(), ElementsAre(number));
  const std::vector<SmtpTranscript> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_THAT(notices[0].commands, ElementsAre("HELO relay.test", "MAIL FROM: <MAIL-DAEMON@corvane.test>",
                                               "RCPT TO: <alice@[127.0.0.4]>", "DATA", "QUIT"));
  EXPECT_EQ(notices[0].data, NoticeOnWire(kRecipient,
                                          "When we said...  RCPT TO: <bob@[127.0.0.2]>\r\n\r\n"
                                          ".... the remote server gave us this error response ...  450 Mailbox busy, "
                                          "try later\r\n\r\nYour outgoing message has been qued, and we will try to "
                                          "deliver it again later.\r\n",
                                          PartialOriginal(StandardMessage())));

  // Still failing at the retry: no second notice, the delayed file unchanged.
  DeliverDelayed();
  EXPECT_EQ(ReadQueueFile(number, QueueFileKind::kDelayed), original);
  EXPECT_THAT(Queue().DelayedList(), ElementsAre(number));
  EXPECT_EQ(Notices().size(), 1u);

  peer.SetScript(SmtpScript{});
  DeliverDelayed();
  EXPECT_EQ(peer.Messages(), 1);
  EXPECT_THAT(QueueFiles(), IsEmpty());
  EXPECT_THAT(Queue().DelayedList(), IsEmpty());
  EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(RelayTest, OnlyTheRecipientThatFailedForNowIsRetried) {
  SmtpScript script;
  script.reply = ReplyTo("RCPT TO: <two@", "451 Try again later");
  ScriptedSmtpPeer peer(kRemoteHost, 25, script);
  const std::uint32_t number = Queue(kSender, {"one@[127.0.0.2]", "two@[127.0.0.2]", "three@[127.0.0.2]"});
  const std::string original = ReadQueueFile(number, QueueFileKind::kFresh);
  Queue().RebuildQueues();
  DeliverFresh();

  EXPECT_EQ(peer.Messages(), 2);
  EXPECT_EQ(ReadQueueFile(number, QueueFileKind::kDelayed), WithRecipients(original, "two@[127.0.0.2]"));
  EXPECT_THAT(QueueFiles(), ElementsAre(QueueFile::Name(number, QueueFileKind::kDelayed)));
  EXPECT_THAT(Queue().DelayedList(), ElementsAre(number));
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_THAT(Notices()[0].data, HasSubstr("Your message to: two@[127.0.0.2] was not delivered."));

  peer.SetScript(SmtpScript{});
  DeliverDelayed();
  const std::vector<SmtpTranscript> sessions = peer.Sessions();
  ASSERT_EQ(peer.Messages(), 3);
  EXPECT_EQ(sessions.back().commands[2], "RCPT TO: <two@[127.0.0.2]>");
  EXPECT_THAT(QueueFiles(), IsEmpty());
}

// Recipients of a delayed file that are delivered (or fail for good) at a
// retry leave the file, so that they never get the message twice.
TEST_F(RelayTest, DelayedFileKeepsOnlyTheRecipientsThatStillFail) {
  SmtpScript script;
  script.reply = [](const std::string& command) -> std::string {
    if (command.rfind("RCPT", 0) == 0) return "450 Not now";
    return command.rfind("DATA", 0) == 0 ? "354 go ahead" : command.rfind("QUIT", 0) == 0 ? "221 Bye" : "250 OK";
  };
  ScriptedSmtpPeer peer(kRemoteHost, 25, script);
  const std::uint32_t number = Queue(kSender, {"one@[127.0.0.2]", "two@[127.0.0.2]", "gone@[127.0.0.2]"});
  const std::string original = ReadQueueFile(number, QueueFileKind::kFresh);
  Queue().RebuildQueues();
  DeliverFresh();
  EXPECT_EQ(ReadQueueFile(number, QueueFileKind::kDelayed), original);

  script.reply = [](const std::string& command) -> std::string {
    if (command.rfind("RCPT TO: <two@", 0) == 0) return "450 Still not";
    if (command.rfind("RCPT TO: <gone@", 0) == 0) return "550 No such user";
    return command.rfind("DATA", 0) == 0 ? "354 go ahead" : command.rfind("QUIT", 0) == 0 ? "221 Bye" : "250 OK";
  };
  peer.SetScript(script);
  DeliverDelayed();
  EXPECT_EQ(peer.Messages(), 1);
  EXPECT_EQ(ReadQueueFile(number, QueueFileKind::kDelayed), WithRecipients(original, "two@[127.0.0.2]"));
  // Only the failure for good was noticed at the retry.
  ASSERT_EQ(Notices().size(), 4u);
  EXPECT_THAT(Notices()[3].data, HasSubstr("550 No such user\r\n\r\nThis is a Permanent error"));

  peer.SetScript(SmtpScript{});
  DeliverDelayed();
  const std::vector<SmtpTranscript> sessions = peer.Sessions();
  ASSERT_EQ(peer.Messages(), 2);
  EXPECT_EQ(sessions.back().commands[2], "RCPT TO: <two@[127.0.0.2]>");
  EXPECT_THAT(QueueFiles(), IsEmpty());
}

struct PermanentCase {
  const char* name;
  const char* recipient;
  SmtpScript script;
  std::vector<std::string> peerCommands;
  std::string failureText;
};

TEST_F(RelayTest, PermanentFailuresSendTheWholeMessageBack) {
  SmtpScript rejectRecipient;
  rejectRecipient.reply = ReplyTo("RCPT", "550 No such user here");
  SmtpScript rejectGreeting;
  rejectGreeting.greeting = "554 No SMTP service here";
  const std::vector<PermanentCase> cases = {
      {"5xx reply", kRecipient, rejectRecipient,
       {"HELO relay.test", "MAIL FROM: <alice@[127.0.0.4]>", "RCPT TO: <bob@[127.0.0.2]>", "QUIT"},
       "When we said...  RCPT TO: <bob@[127.0.0.2]>\r\n\r\n.... the remote server gave us this error response ...  "
       "550 No such user here\r\n\r\nThis is a Permanent error, and we will not try to deliver it again.\r\n"},
      {"greeting 554", kRecipient, rejectGreeting, {"QUIT"},
       "When we said...  \r\n.... the remote server gave us this error response ...  554 No SMTP service "
       "here\r\n\r\nThis is a Permanent error, and we will not try to deliver it again.\r\n"},
      {"no mail host", "bob@nowhere.test", SmtpScript{}, {},
       "\r\nCorvane encountered a permanent failure when trying to connect to the remote host. We will NOT try to "
       "deliver your outgoing message again.\r\nThe Error was: \r\n   911 Could not resolve Host domain for user: "
       "bob@nowhere.test\r\n"},
  };
  for (const PermanentCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSmtpPeer peer(kRemoteHost, 25, c.script);
    const std::size_t noticesBefore = Notices().size();
    const std::uint32_t number = Queue(kSender, {c.recipient});
    Queue().AppendFresh(number);
    DeliverFresh();

    const std::vector<SmtpTranscript> sessions = peer.Sessions();
    if (c.peerCommands.empty()) {
      EXPECT_THAT(sessions, IsEmpty());
    } else {
      ASSERT_EQ(sessions.size(), 1u);
      EXPECT_EQ(sessions[0].commands, c.peerCommands);
    }
    ASSERT_EQ(Notices().size(), noticesBefore + 1);
    EXPECT_EQ(Notices().back().data, NoticeOnWire(c.recipient, c.failureText, WholeOriginal(StandardMessage())));
    EXPECT_THAT(QueueFiles(), IsEmpty());
    EXPECT_THAT(Queue().DelayedList(), IsEmpty());
  }
}

TEST_F(RelayTest, MailHostsAreTriedInOrderPastRefusedConnections) {
  nameServer_.reset();
  nameServer_ = std::make_unique<ScriptedDnsServer>(kNameServer, 53, [](const Bytes& query) {
    DnsReplyBuilder reply = DnsReplyBuilder::For(query);
    if (QueryName(query) == "mx.test" && QueryType(query) == 15) {
      reply.Mx(10, "127.0.0.5").Mx(20, "127.0.0.6").Mx(30, kRemoteHost);
    }
    return Reply(reply);
  });
  ScriptedSmtpPeer peer(kRemoteHost, 25, SmtpScript{});
  Queue(kSender, {"bob@mx.test"});
  Queue().RebuildQueues();
  DeliverFresh();

  EXPECT_EQ(peer.Messages(), 1);
  EXPECT_EQ(peer.Sessions()[0].commands[2], "RCPT TO: <bob@mx.test>");
  EXPECT_THAT(Notices(), IsEmpty());
  EXPECT_THAT(QueueFiles(), IsEmpty());
}

TEST_F(RelayTest, NoNoticeGoesToMailerDaemonsOrTheEmptySender) {
  struct Case {
    const char* sender;
    const char* rcptReply;
    bool keptForLater;
  };
  const std::vector<Case> cases = {
      {"MAIL-DAEMON@corvane.test", "550 No such user", false},
      {"MAIL-DAEMON@corvane.test", "450 Busy", true},
      {"Mailer-Daemon@elsewhere.test", "550 No such user", false},
      {"<>", "550 No such user", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sender) + " " + c.rcptReply);
    SmtpScript script;
    script.reply = ReplyTo("RCPT", c.rcptReply);
    ScriptedSmtpPeer peer(kRemoteHost, 25, script);
    const std::uint32_t number = Queue(c.sender, {kRecipient});
    Queue().AppendFresh(number);
    DeliverFresh();

    ASSERT_EQ(peer.Sessions().size(), 1u);
    const std::string bare = std::string(c.sender) == "<>" ? "" : c.sender;
    EXPECT_EQ(peer.Sessions()[0].commands[1], "MAIL FROM: <" + bare + ">");
    EXPECT_THAT(Notices(), IsEmpty());
    EXPECT_EQ(Exists(number, QueueFileKind::kDelayed), c.keptForLater);
    EXPECT_FALSE(Exists(number, QueueFileKind::kFresh));
    std::filesystem::remove(QueuePath(number, QueueFileKind::kDelayed));
  }
}

// A peer that stays silent at any step, or stops taking the body, holds the
// delivery at most as long as RFC 5321 allows; then the recipient failed for
// now and the run goes on (here: with the notice it queued).
TEST_F(RelayTest, SilentPeerIsATemporaryFailureAfterItsTimeOut) {
  struct Case {
    const char* name;
    SmtpScript script;
    std::chrono::milliseconds timeout;
    std::function<bool(const std::vector<SmtpTranscript>&)> reached;
  };
  auto commandCount = [](std::size_t count) {
    return [count](const std::vector<SmtpTranscript>& s) { return !s.empty() && s[0].commands.size() >= count; };
  };
  auto silentAfter = [](const char* verb) {
    SmtpScript script;
    script.reply = ReplyTo(verb, kSilent);
    return script;
  };
  SmtpScript silentGreeting;
  silentGreeting.greeting = kSilent;
  SmtpScript stall;
  stall.duringData = kStall;
  SmtpScript silentAfterDot;
  silentAfterDot.afterData = kSilent;
  const RelayTimeouts rfc;
  const std::vector<Case> cases = {
      {"greeting", silentGreeting, rfc.greeting, [](const auto& s) { return !s.empty(); }},
      {"HELO", silentAfter("HELO"), rfc.command, commandCount(1)},
      {"MAIL", silentAfter("MAIL"), rfc.command, commandCount(2)},
      {"RCPT", silentAfter("RCPT"), rfc.command, commandCount(3)},
      {"DATA", silentAfter("DATA"), rfc.dataCommand, commandCount(4)},
      {"body", stall, rfc.dataBlock, commandCount(4)},
      {"final dot", silentAfterDot, rfc.dataEnd, [](const auto& s) { return !s.empty() && s[0].dataComplete; }},
  };
  // A body larger than the socket buffers, so that a peer that stops reading blocks the sending.
  std::vector<std::string> bigMessage = StandardMessage();
  for (int i = 0; i < 16000; ++i) bigMessage.push_back(std::string(990, 'b'));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    ScopedClock installed(clock);
    ScriptedSmtpPeer peer(kRemoteHost, 25, c.script, 4096);
    const std::size_t noticesBefore = Notices().size();
    const std::uint32_t number = Queue(kSender, {kRecipient}, std::string(c.name) == "body" ? bigMessage : StandardMessage());
    Queue().AppendFresh(number);
    Queue().DeliverOutgoing();
    ASSERT_TRUE(RunUntil([&] { return c.reached(peer.Sessions()); }));
    RunFor(300ms);  // the client has sent what the peer takes

    clock.Advance(c.timeout - 1s);
    RunFor(100ms);
    EXPECT_TRUE(Queue().DeliveringFresh()) << "gave up too early";

    clock.Advance(2s);
    ASSERT_TRUE(RunUntil([&] { return !Queue().DeliveringFresh(); }));
    EXPECT_TRUE(Exists(number, QueueFileKind::kDelayed));
    ASSERT_EQ(Notices().size(), noticesBefore + 1);
    EXPECT_THAT(Notices().back().data,
                HasSubstr("The Error was:\r\n    901 The remote host did not answer in time.\r\n"));
    std::filesystem::remove(QueuePath(number, QueueFileKind::kDelayed));
  }
}

// Every host refusing the connection (here the only one, at once or through
// the connect notification) ends the delivery too: the run does not stay busy.
TEST_F(RelayTest, RefusedConnectionIsATemporaryFailure) {
  const std::uint32_t number = Queue(kSender, {"bob@[127.0.0.9]"});
  Queue().AppendFresh(number);
  DeliverFresh();

  EXPECT_TRUE(Exists(number, QueueFileKind::kDelayed));
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_THAT(Notices()[0].data, HasSubstr("The Error was:\r\n    901 The attempt to connect was"));
}

// A name server that does not answer says nothing about the domain: the
// message waits for the retry instead of going back to its sender for good.
TEST_F(RelayTest, NameServerOutageIsATemporaryFailure) {
  nameServer_.reset();
  const std::uint32_t number = Queue(kSender, {"bob@remote.test"});
  Queue().AppendFresh(number);
  DeliverFresh();

  EXPECT_TRUE(Exists(number, QueueFileKind::kDelayed));
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_THAT(Notices()[0].data,
              HasSubstr("The Error was:\r\n    901 Could not reach the name server for user: bob@remote.test\r\n"));
}

// A name server that takes the question and never answers holds only the
// lookup: the loop goes on dispatching meanwhile, the other recipients of the
// domain in the same pass fail for now without asking again, and the next
// pass asks once more.
TEST_F(RelayTest, SilentNameServerIsAskedOncePerPassAndNeverHoldsTheLoop) {
  nameServer_.reset();
  nameServer_ = std::make_unique<ScriptedDnsServer>(kNameServer, 53, [](const Bytes& query) {
    return QueryName(query) == "silent.test" ? Silent() : Reply(DnsReplyBuilder::For(query));
  });
  auto silentQueries = [&] { return nameServer_->QueriesFor("silent.test"); };
  ScriptedSmtpPeer peer(kRemoteHost, 25, SmtpScript{});
  const std::uint32_t number = Queue(kSender, {"a@silent.test", "b@SILENT.test", kRecipient, "c@silent.test"});
  Queue().AppendFresh(number);

  // Neither starting a run nor one round of the loop waits for the name
  // server (before, the lookup held the loop: three MX tries and an A try of
  // 3 s each).
  auto runPass = [&](const std::function<void()>& start, const std::function<bool()>& busy) {
    auto started = std::chrono::steady_clock::now();
    start();
    std::chrono::steady_clock::duration longest = std::chrono::steady_clock::now() - started;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (busy() && std::chrono::steady_clock::now() < deadline) {
      started = std::chrono::steady_clock::now();
      loop_.RunOnce(20ms);
      longest = std::max(longest, std::chrono::steady_clock::now() - started);
    }
    EXPECT_FALSE(busy());
    return longest;
  };
  EXPECT_LT(runPass([&] { Queue().DeliverOutgoing(); }, [&] { return Queue().DeliveringFresh(); }), 6s);
  const int firstPass = silentQueries();
  EXPECT_GE(firstPass, 1);
  EXPECT_LE(firstPass, 4);  // one recipient's lookup: its MX tries and the A try
  EXPECT_EQ(peer.Messages(), 1);
  EXPECT_THAT(ReadQueueFile(number, QueueFileKind::kDelayed),
              HasSubstr(std::string("\r\n") + kSender + "\r\na@silent.test,b@SILENT.test,c@silent.test\r\n"));
  EXPECT_EQ(Notices().size(), 3u);

  EXPECT_LT(runPass([&] { Queue().DeliverOutgoingDelay(); }, [&] { return Queue().DeliveringDelayed(); }), 6s);
  EXPECT_EQ(silentQueries(), 2 * firstPass);
}

// A pass is the messages listed when it began. While the fresh run is busy new
// mail keeps joining its list; that mail starts a new pass, which asks the
// name server again, so one silent answer does not fail a domain's mail for
// as long as mail keeps coming.
TEST_F(RelayTest, MailQueuedDuringAPassAsksASilentNameServerAgain) {
  settings_.resolver.receiveTimeout = 500ms;
  settings_.resolver.connectTimeout = 500ms;
  settings_.timeouts.command = 1s;
  nameServer_.reset();
  nameServer_ = std::make_unique<ScriptedDnsServer>(kNameServer, 53, [](const Bytes& query) {
    return QueryName(query) == "silent.test" ? Silent() : Reply(DnsReplyBuilder::For(query));
  });
  auto silentQueries = [&] { return nameServer_->QueriesFor("silent.test"); };
  SmtpScript script;
  script.reply = ReplyTo("MAIL", kSilent);  // holds the run until the command times out
  ScriptedSmtpPeer peer(kRemoteHost, 25, script);
  auto mailAsked = [&] {
    for (const SmtpTranscript& session : peer.Sessions()) {
      for (const std::string& command : session.commands) {
        if (command.starts_with("MAIL")) return true;
      }
    }
    return false;
  };

  Queue().AppendFresh(Queue(kSender, {"a@silent.test", kRecipient}));
  Queue().DeliverOutgoing();
  ASSERT_TRUE(RunUntil(mailAsked, 60s));
  const int firstPass = silentQueries();
  ASSERT_GE(firstPass, 1);
  // Arrives while the pass still runs.
  const std::uint32_t later = Queue(kSender, {"c@silent.test"});
  Queue().AppendFresh(later);
  ASSERT_TRUE(RunUntil([&] { return !Queue().DeliveringFresh(); }, 60s));

  EXPECT_GT(silentQueries(), firstPass);
  EXPECT_TRUE(Exists(later, QueueFileKind::kDelayed));
}

TEST_F(RelayTest, PeerClosingMidDialogueIsATemporaryFailure) {
  SmtpScript script;
  script.reply = ReplyTo("MAIL", kClose);
  ScriptedSmtpPeer peer(kRemoteHost, 25, script);
  const std::uint32_t number = Queue(kSender, {kRecipient});
  Queue().AppendFresh(number);
  DeliverFresh();

  EXPECT_TRUE(Exists(number, QueueFileKind::kDelayed));
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_THAT(Notices()[0].data,
              HasSubstr("901 The remote host closed the connection before the message was accepted.\r\n"));
}

}  // namespace
}  // namespace ostrane::testing
