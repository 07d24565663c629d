// A message for two local accounts while another process holds the lock of
// one mailbox: the real corvane waits for it, then refuses the message for
// now, and the other mailbox keeps no copy, so the sender's retries double
// nothing. Real time: the server waits its whole lock wait (50 s) first.

#include "mailstore/MailboxLock.h"
#include "smtp/tests/MailboxAudit.h"
#include "smtp/tests/SmtpServerFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace ostrane {
namespace {

using ::testing::StartsWith;
using testing::IndexProblems;
using testing::ReadIndex;

constexpr char kLocalError[] = "451 Requested action aborted: local error in processing.\r\n";
constexpr char kAccepted[] = "250 Message Accepted for Delivery.\r\n";

class SmtpBusyMailboxTest : public testing::SmtpServerFixture {
 protected:
  // A session that has sent a whole message for u3 and postmaster; its reply
  // is still to be read.
  std::unique_ptr<testing::LineClient> SendToBoth(const std::string& subject) {
    auto client = Connect();
    EXPECT_THAT(Ask(*client, "HELO client.test\r\n"), StartsWith("250 "));
    EXPECT_EQ(Ask(*client, "MAIL FROM:<alice@sender.test>\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(*client, "RCPT TO:<u3@example.test>\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(*client, "RCPT TO:<postmaster@example.test>\r\n"), "250 OK\r\n");
    EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
    EXPECT_TRUE(client->Send("Subject: " + subject + "\r\n\r\nfor two\r\n.\r\n"));
    return client;
  }
  std::size_t Messages(const std::string& user) { return ReadIndex(MailDir() / (user + ".vyn")).records.size(); }
};

TEST_F(SmtpBusyMailboxTest, RefusedMessageLeavesNoCopyAndTheRetryDeliversOneEach) {
  AddAccount("u3");
  StartServer();
  auto postmaster = MailboxFile::For(MailDir().string(), "postmaster");
  ASSERT_TRUE(postmaster);
  MailboxLock held;
  ASSERT_TRUE(held.Acquire(*postmaster, MailboxLock::Mode::kExclusive, LockWait::Once()).ok());

  // Sent twice, as a sender's retry would, both waiting at the same time.
  std::array<std::unique_ptr<testing::LineClient>, 2> tries = {SendToBoth("first try"), SendToBoth("second try")};
  for (auto& client : tries) EXPECT_EQ(client->ReadLine(std::chrono::seconds(180)).value_or("none"), kLocalError);
  EXPECT_EQ(Messages("u3"), 0u);
  EXPECT_EQ(Messages("postmaster"), 0u);

  held.Release();
  EXPECT_EQ(SendToBoth("third try")->ReadLine(std::chrono::seconds(60)).value_or("none"), kAccepted);
  EXPECT_EQ(Messages("u3"), 1u);
  EXPECT_EQ(Messages("postmaster"), 1u);
  EXPECT_EQ(IndexProblems(MailDir(), "u3"), "");
  EXPECT_EQ(IndexProblems(MailDir(), "postmaster"), "");
}

}  // namespace
}  // namespace ostrane
