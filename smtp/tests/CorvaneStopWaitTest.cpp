// What a stopping corvane waits for, and what it leaves behind: a mail host
// whose address the name server never gives holds neither the greetings, nor
// a RCPT beyond the name server's time-out, nor the stop, and a message whose local delivery waits for a busy mailbox when
// the server stops is refused with 421 and leaves no copy that a restart would
// send beside the sender's retry. Each case runs in its own network and mount
// namespace (see CorvaneRelayFixture.h).

#include "mailstore/MailboxLock.h"
#include "smtp/queue/QueueFileWriter.h"
#include "smtp/tests/MailboxAudit.h"
#include "smtp/tests/relay_support/CorvaneRelayFixture.h"
#include "smtp/tests/relay_support/SmtpSinkProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <span>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::StartsWith;

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeMx = 15;
// Named by no hosts file: only a name server can give its address.
constexpr char kUnknownHost[] = "mx.unknown-host.test";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class CorvaneStopWaitTest : public CorvaneRelayFixture {
 protected:
  // SIGTERM; the time until the process ended (nothing when it did not in 60 s).
  std::optional<Clock::duration> Stop() {
    const auto start = Clock::now();
    if (!server_->Signal(SIGTERM) || !server_->WaitForExit(60s)) return std::nullopt;
    const auto took = Clock::now() - start;
    EXPECT_EQ(server_->Stderr().find("Sanitizer"), std::string::npos) << server_->Stderr();
    server_.reset();
    return took;
  }

  // The system's resolver asks 127.0.0.3 too, where a UDP socket takes its
  // questions and never answers (a lookup through it waits ~10 s); corvane's
  // own name server there answers remote.test's MX (kUnknownHost) and never
  // a host's address.
  void AnswerTheMailHostNeverItsAddress() {
    const auto resolvConf = env_.root() / "resolv.conf";
    std::ofstream(resolvConf) << "nameserver " << kNameServer << "\n";
    ASSERT_EQ(::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0);
    silentUdp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in udp{};
    udp.sin_family = AF_INET;
    udp.sin_port = htons(53);
    ::inet_pton(AF_INET, kNameServer, &udp.sin_addr);
    ASSERT_EQ(::bind(silentUdp_, reinterpret_cast<sockaddr*>(&udp), sizeof udp), 0);

    nameServer_.reset();
    nameServer_ = std::make_unique<ScriptedDnsServer>(kNameServer, 53, [](const Bytes& query) {
      if (QueryType(query) == kTypeA) return Silent();
      DnsReplyBuilder reply = DnsReplyBuilder::For(query);
      if (QueryName(query) == kRemoteDomain && QueryType(query) == kTypeMx) reply.Mx(10, kUnknownHost);
      return Reply(reply);
    });
  }

  // The questions for kUnknownHost's address the name server received.
  int AddressQuestions() const {
    int count = 0;
    for (const Bytes& query : nameServer_->Queries()) {
      if (query.size() <= 2) continue;
      const std::span<const std::uint8_t> message = std::span(query).subspan(2);
      count += QueryType(message) == kTypeA && QueryName(message) == kUnknownHost;
    }
    return count;
  }

  void TearDown() override {
    CorvaneRelayFixture::TearDown();
    if (silentUdp_ >= 0) ::close(silentUdp_);
  }

  // Queue files of every kind, pending ones too.
  std::vector<std::string> AllQueueFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(QueueDir())) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".QUE" || ext == ".EUQ" || ext == ".PND") names.push_back(entry.path().filename().string());
    }
    return names;
  }

  int silentUdp_ = -1;  // the system resolver's silent name server
};

TEST_F(CorvaneStopWaitTest, MailHostWhoseAddressIsNeverAnsweredHoldsNeitherGreetingsNorTheStop) {
  ASSERT_NO_FATAL_FAILURE(AnswerTheMailHostNeverItsAddress());
  QueueLeft({"bob@remote.test"}, MessageLines("to a host without an address"));
  StartServer();
  Sweep();
  ASSERT_TRUE(WaitUntil([&] { return nameServer_->QueriesFor(kUnknownHost) > 0; }, 30s)) << server_->Stderr();

  // Probes every 0.5 s for longer than one lookup's wait.
  Clock::duration slowest{};
  for (int probe = 0; probe < 24; ++probe) {
    const auto start = Clock::now();
    LineClient client("127.0.0.1", kPort);
    ASSERT_TRUE(client.Connected());
    EXPECT_THAT(client.ReadLine(60s).value_or("<none>"), StartsWith("220 "));
    const auto took = Clock::now() - start;
    slowest = std::max(slowest, took);
    EXPECT_LT(took, 3s) << "probe " << probe;
    std::this_thread::sleep_for(500ms);
  }

  // Stopped while a retry's address lookup waits.
  auto delayed = [&] {
    const std::vector<std::string> files = QueueFiles();
    return std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".EUQ"); });
  };
  ASSERT_TRUE(WaitUntil(delayed, 60s)) << server_->Stderr();
  const int asked = nameServer_->QueriesFor(kUnknownHost);
  FireTimer(kRetryTimer);
  ASSERT_TRUE(WaitUntil([&] { return nameServer_->QueriesFor(kUnknownHost) > asked; }, 30s)) << server_->Stderr();
  const auto stopped = Stop();
  ASSERT_TRUE(stopped) << "corvane did not end";
  EXPECT_LT(*stopped, 5s);
  std::cout << "slowest greeting " << Seconds(slowest) << " s, stop " << Seconds(*stopped) << " s\n";
}

// RCPT matches the domain by its mail host's address, asked of corvane's own
// name server (the system's resolver is never asked): unanswered, RCPT
// answers once that question times out, and a stop ends the question at once
// with the 421 of an orderly stop.
TEST_F(CorvaneStopWaitTest, RcptWaitingForAMailHostsAddressAnswersAndIsEndedByTheStop) {
  ASSERT_NO_FATAL_FAILURE(AnswerTheMailHostNeverItsAddress());
  StartServer();
  auto begin = [&] {
    auto client = Connect();
    EXPECT_THAT(Ask(*client, "HELO client.test\r\n"), StartsWith("250 "));
    EXPECT_EQ(Ask(*client, std::string("MAIL FROM:<") + kSender + ">\r\n"), "250 OK\r\n");
    return client;
  };

  auto first = begin();
  auto start = Clock::now();
  ASSERT_TRUE(first->Send("RCPT TO:<bob@remote.test>\r\n"));
  // The resolver's own bound: 10 s for the connection, 10 s for the reply.
  EXPECT_EQ(first->ReadLine(60s).value_or("<none>"), "250 bob@remote.test... Recipient ok\r\n");
  const auto answered = Clock::now() - start;
  EXPECT_LT(answered, 30s);
  const int asked = AddressQuestions();
  EXPECT_GE(asked, 1) << "the host's address was not asked of the configured name server";

  auto second = begin();
  ASSERT_TRUE(second->Send("RCPT TO:<carol@remote.test>\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return AddressQuestions() > asked; }, 30s)) << server_->Stderr();
  start = Clock::now();
  ASSERT_TRUE(server_->Signal(SIGTERM));
  EXPECT_THAT(second->ReadLine(60s).value_or("<none>"), StartsWith("421 "));
  const auto replied = Clock::now() - start;
  ASSERT_TRUE(server_->WaitForExit(60s));
  const auto ended = Clock::now() - start;
  EXPECT_EQ(server_->Stderr().find("Sanitizer"), std::string::npos) << server_->Stderr();
  server_.reset();
  EXPECT_LT(ended, 5s);
  std::cout << "RCPT answered after " << Seconds(answered) << " s; at the stop 421 after " << Seconds(replied)
            << " s, ended after " << Seconds(ended) << " s\n";
}

// The caller's host name is asked of the system's resolver on the session's
// own thread: a silent one holds that caller's greeting, but the stop ends
// the process within its grace all the same.
TEST_F(CorvaneStopWaitTest, SilentReverseLookupOfTheCallerDoesNotHoldTheStop) {
  ASSERT_NO_FATAL_FAILURE(AnswerTheMailHostNeverItsAddress());
  db_.RunScript("UPDATE [System] SET [DisableReverseLookup] = 0;");
  AddLoopbackAddress("127.0.0.9");  // named by no hosts file
  StartServer();
  LineClient client("127.0.0.1", kPort, "127.0.0.9");
  ASSERT_TRUE(client.Connected());
  // The lookup's question has reached the silent name server.
  pollfd question{silentUdp_, POLLIN, 0};
  ASSERT_EQ(::poll(&question, 1, 30000), 1);
  const auto stopped = Stop();
  ASSERT_TRUE(stopped) << "corvane did not end";
  EXPECT_LT(*stopped, 5s);
  std::cout << "stop during a reverse lookup " << Seconds(*stopped) << " s\n";
}

// postmaster's mailbox is held by another process; the message is for
// postmaster, a remote recipient and a forward account with a remote target.
TEST_F(CorvaneStopWaitTest, StopDuringABusyMailboxWaitAnswers421AndTheRetryGivesOneCopyEach) {
  SmtpSinkProcess remote(kRemoteHost);
  ASSERT_TRUE(remote.Ready()) << "aiosmtpd did not start";
  AccountSettings forward;
  forward.type = 1;
  AddForward(AddAccount("fwdout", forward), "someone@remote.test");
  auto postmaster = MailboxFile::For(MailDir().string(), "postmaster");
  ASSERT_TRUE(postmaster);
  auto held = std::make_unique<MailboxLock>();
  ASSERT_TRUE(held->Acquire(*postmaster, MailboxLock::Mode::kExclusive, LockWait::Once()).ok());

  auto send = [&](const std::string& subject) {
    auto client = Connect();
    EXPECT_THAT(Ask(*client, "HELO client.test\r\n"), StartsWith("250 "));
    EXPECT_EQ(Ask(*client, std::string("MAIL FROM:<") + kSender + ">\r\n"), "250 OK\r\n");
    for (const char* to : {"postmaster@example.test", "x@remote.test", "fwdout@example.test"}) {
      EXPECT_THAT(Ask(*client, std::string("RCPT TO:<") + to + ">\r\n"), StartsWith("250 ")) << to;
    }
    EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
    EXPECT_TRUE(client->Send("Subject: " + subject + "\r\n\r\nthree ways\r\n.\r\n"));
    return client;
  };

  StartServer();
  auto first = send("first try");
  std::this_thread::sleep_for(3s);
  const auto stopStart = Clock::now();
  ASSERT_TRUE(server_->Signal(SIGTERM));
  const std::string answer = first->ReadLine(60s).value_or("<none>");
  const auto answered = Clock::now() - stopStart;
  EXPECT_THAT(answer, StartsWith("421 "));
  ASSERT_TRUE(server_->WaitForExit(60s));
  const auto ended = Clock::now() - stopStart;
  EXPECT_EQ(server_->Stderr().find("Sanitizer"), std::string::npos) << server_->Stderr();
  server_.reset();
  EXPECT_THAT(AllQueueFiles(), ::testing::IsEmpty());
  held.reset();

  // What a run killed between writing its copies and its answer leaves.
  const QueueNumberResult left =
      WriteQueueFile(QueueDir().string(),
                     {"16777343", kSender, "left@remote.test", "From ???@??? Sat, 12 Dec 2026 10:00:00 +0000 UST"},
                     MessageLines("never acknowledged"), QueueFileKind::kPending);
  ASSERT_TRUE(left.status.ok());

  StartServer();
  EXPECT_THAT(AllQueueFiles(), ::testing::IsEmpty());
  auto retry = send("the retry");
  EXPECT_EQ(retry->ReadLine(60s).value_or("<none>"), "250 Message Accepted for Delivery.\r\n");
  Sweep();
  ASSERT_TRUE(WaitUntil([&] { return remote.Messages().size() >= 2 && QueueFiles().empty(); }, 60s))
      << server_->Stderr();
  int toX = 0, toSomeone = 0, other = 0;
  for (const std::string& message : remote.Messages()) {
    const bool x = message.find("\nRCPT x@remote.test\n") != std::string::npos;
    const bool someone = message.find("\nRCPT someone@remote.test\n") != std::string::npos;
    toX += x;
    toSomeone += someone;
    other += !x && !someone;
  }
  EXPECT_EQ(toX, 1);
  EXPECT_EQ(toSomeone, 1);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(ReadIndex(MailDir() / "postmaster.vyn").records.size(), 1u);
  std::cout << "421 after " << Seconds(answered) << " s, ended after " << Seconds(ended) << " s\n";
}

}  // namespace
}  // namespace ostrane::testing
