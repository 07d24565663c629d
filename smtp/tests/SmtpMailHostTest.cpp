// RCPT decides local or relayed by the address of the recipient domain's first
// mail host, asked of the configured name server: a dotted MX target names the
// address itself, and a mail host name with a quote changes nothing.

#include "smtp/resolver/tests/DnsReplyBuilder.h"
#include "smtp/resolver/tests/ScriptedDnsServer.h"
#include "smtp/tests/MailboxAudit.h"
#include "smtp/tests/SmtpServerFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrane {
namespace {

using ::testing::StartsWith;
using testing::DnsReplyBuilder;
using testing::ScriptedDnsServer;

constexpr std::uint16_t kTypeMx = 15;

class SmtpMailHostTest : public testing::SmtpServerFixture {
 protected:
  void SetUp() override {
    SmtpServerFixture::SetUp();
    db_.RunScript("UPDATE [System] SET [NameServer] = '127.0.0.3';");
    // Every MX question is answered with the host the zone names for it.
    nameServer_ = std::make_unique<ScriptedDnsServer>("127.0.0.3", 53, [](const testing::Bytes& query) {
      DnsReplyBuilder reply = DnsReplyBuilder::For(query);
      std::string name = testing::QueryName(query);
      if (testing::QueryType(query) == kTypeMx) {
        if (name == "dotted.test") reply.Mx(10, "127.0.0.1");
        if (name == "quote.test") reply.Mx(10, "9' or ''='");
      }
      return testing::Reply(reply);
    });
  }

  std::unique_ptr<ScriptedDnsServer> nameServer_;
};

TEST_F(SmtpMailHostTest, DottedMailHostAndQuotedHostName) {
  StartServer();
  auto client = Connect();
  EXPECT_THAT(Ask(*client, "HELO me\r\n"), StartsWith("250 "));
  EXPECT_EQ(Ask(*client, "MAIL FROM:<a@b.test>\r\n"), "250 OK\r\n");
  // Served here: the domain's mail host is the receiving address.
  EXPECT_EQ(Ask(*client, "RCPT TO:<root@dotted.test>\r\n"), "250 OK\r\n");
  // A mail host name with a quote is no host name: the domain itself is matched
  // (as text inside the filter, quotes doubled), and no domain of ours has it.
  EXPECT_EQ(Ask(*client, "RCPT TO:<root@quote.test>\r\n"), "250 root@quote.test... Recipient ok\r\n");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, "hi\r\n.\r\n"), "250 Message Accepted for Delivery.\r\n");
  EXPECT_EQ(testing::ReadIndex(MailDir() / "root.vyn").records.size(), 1u);
}

}  // namespace
}  // namespace ostrane
