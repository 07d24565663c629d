// Mail that would go round in circles through the server's own relaying:
// corvane listens on port 25, where its outgoing queue finds it, and a
// scripted name server names each domain its own mail host. Every loop must
// end by itself: the checks count what arrived once the queue is empty, then
// look again after more sweeps.

#include "smtp/resolver/tests/DnsReplyBuilder.h"
#include "smtp/resolver/tests/ScriptedDnsServer.h"
#include "smtp/tests/SmtpServerFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::uint16_t kTypeMx = 15;
constexpr char kNameServer[] = "127.0.0.3";
constexpr char kSecondAddress[] = "127.0.0.6";

// Every domain is its own mail host, at the address of the test's hosts file.
ScriptedReply OwnMailHosts(const Bytes& query) {
  DnsReplyBuilder reply = DnsReplyBuilder::For(query);
  if (QueryType(query) == kTypeMx) reply.Mx(10, QueryName(query));
  AnswerFromHostsFile(query, reply);
  return Reply(reply);
}

class CorvaneLoopTest : public SmtpServerFixture {
 protected:
  CorvaneLoopTest() { port_ = 25; }

  void SetUp() override {
    SmtpServerFixture::SetUp();
    db_.RunScript(std::string("UPDATE [System] SET [NameServer] = '") + kNameServer + "';\n");
    nameServer_ = std::make_unique<ScriptedDnsServer>(kNameServer, 53, OwnMailHosts);
  }

  void Send(const std::string& sender, const std::string& recipient, const std::string& message) {
    auto client = Connect();
    EXPECT_THAT(Ask(*client, "HELO me\r\n"), StartsWith("250 "));
    EXPECT_EQ(Ask(*client, "MAIL FROM:<" + sender + ">\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(*client, "RCPT TO:<" + recipient + ">\r\n"), "250 OK\r\n");
    EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
    EXPECT_EQ(Ask(*client, message + ".\r\n"), "250 Message Accepted for Delivery.\r\n");
  }

  int QueueFiles() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QueueDir())) {
      const auto extension = entry.path().extension();
      count += extension == ".QUE" || extension == ".EUQ";
    }
    return count;
  }

  // Sweeps until `done` holds and the queue is empty (a generous bound), then
  // a few more times, so that mail still going round would show.
  bool SweepUntil(const std::function<bool()>& done) {
    const bool reached = WaitUntil(
        [&] {
          Sweep();
          std::this_thread::sleep_for(100ms);
          return done() && QueueFiles() == 0;
        },
        120s);
    for (int i = 0; i < 5; ++i) {
      Sweep();
      std::this_thread::sleep_for(400ms);
    }
    return reached;
  }

  static int StoredMessages(const std::filesystem::path& box) {
    // The index holds a 16-byte record per message and a 4-byte counter.
    std::filesystem::path index = box;
    index.replace_extension(".vyn");
    std::error_code error;
    const auto size = std::filesystem::file_size(index, error);
    return error || size < 4 ? 0 : static_cast<int>((size - 4) / 16);
  }


  std::unique_ptr<ScriptedDnsServer> nameServer_;
};

// Two auto-responders: one writes to the other, which answers once; the
// answer is marked and goes unanswered. A responder writing to itself gets
// no answer at all.
TEST_F(CorvaneLoopTest, AutoRespondersAnswerEachOtherOnceAndThemselvesNever) {
  AccountSettings responder;
  responder.type = 2;
  AddAccount("ra", responder);
  AddAccount("rb", responder);
  StartServer();
  Send("ra@example.test", "rb@example.test", "Subject: hello\r\n\r\nare you there?\r\n");
  Send("ra@example.test", "ra@example.test", "Subject: myself\r\n\r\nhello me\r\n");
  ASSERT_TRUE(SweepUntil([&] { return EventRows("DATA") >= 3; })) << server_->Stderr();
  EXPECT_EQ(EventRows("DATA"), 3);  // the two messages and one reply
  EXPECT_EQ(QueueFiles(), 0);
}

// Two forward accounts on two addresses of the server name each other and
// keep a copy: the message goes round through the queue until its copy
// would carry more than 25 Received lines; then its sender is told, once.
TEST_F(CorvaneLoopTest, ForwardCycleThroughTheQueueEndsAtTheHopLimitAndTellsTheSender) {
  std::ofstream(env_.root() / "hosts", std::ios::trunc)
      << "127.0.0.1 localhost\n127.0.0.1 " << kDomain << "\n" << kSecondAddress << " " << kSecondDomain << "\n";
  const long second = AddSecondDomain(kSecondAddress);
  AccountSettings forward;
  forward.type = 1;
  forward.storeToDisk = true;
  AddForward(AddAccount("fwd1", forward), std::string("fwd2@") + kSecondDomain);
  forward.domainId = second;
  AddForward(AddAccount("fwd2", forward), std::string("fwd1@") + kDomain);
  StartServer();
  Send("root@example.test", "fwd1@example.test", "Subject: round and round\r\n\r\nbody\r\n");

  const auto root = MailDir() / "root.box";
  ASSERT_TRUE(SweepUntil([&] { return StoredMessages(root) >= 1; })) << server_->Stderr();
  const std::string notice = ReadFile(root);
  EXPECT_EQ(StoredMessages(root), 1);
  EXPECT_THAT(notice, HasSubstr("Subject: Undeliverable Mail"));
  EXPECT_THAT(notice, HasSubstr("too many mail servers"));
  // Each pass adds two Received lines: the copies that arrived with 0 to 24.
  EXPECT_EQ(StoredMessages(MailDir() / "fwd1.box") + StoredMessages(db_.MailDir(kSecondDomain) / "fwd2.box"), 13);
  EXPECT_EQ(QueueFiles(), 0);
}

}  // namespace
}  // namespace ostrane::testing
