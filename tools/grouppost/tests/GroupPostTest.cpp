// The text a group post stores, and the message that names the members who
// got no copy.

#include "tools/grouppost/GroupPost.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace ostrane::tools {
namespace {

// EST5 is UTC−5 with no summer time: 1704186245 is 2024-01-02 09:04:05 UTC, so it shows as
// 04:04:05. The tzset call makes the new TZ take effect.
TEST(GroupPostTest, TheDateIsLocalTimeWithEnglishNamesAndTwoDigitDays) {
  testing::ScopedEnv zone("TZ", "EST5");
  ::tzset();
  EXPECT_EQ(GroupPostDate(1704186245), "Tue Jan 02 04:04:05 2024");
  EXPECT_EQ(GroupPostDate(1700000000), "Tue Nov 14 17:13:20 2023");
}

// Each case's stored body follows the fixed header lines. An empty body still gets one CR LF. The
// body ".\n" becomes "..", then the empty line after the last LF.
TEST(GroupPostTest, BodyLinesEndInCrLfOnceAndLeadingDotsAreDoubled) {
  const std::string head =
      "From ???@??? DATE\r\n"
      "Received: from MAIL-DAEMON by Corvane Post Server with ESMTP id 0 for PostGroup(alice);DATE\r\n"
      "To: alice\r\n"
      "From: MAIL-DAEMON\r\n"
      "Subject: Hi\r\n"
      "\r\n";
  const struct {
    std::string body;
    std::string stored;
  } cases[] = {
      {"", "\r\n"},
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb\r\n"},
      {"a\rb", "a\r\nb\r\n"},
      {"a\n.b", "a\r\n..b\r\n"},
      {".\n", "..\r\n\r\n"},
      {"a\n\nb", "a\r\n\r\nb\r\n"},
  };
  // Streaming c.body into the failure message shows which case failed.
  for (const auto& c : cases) {
    EXPECT_EQ(GroupPostMessage("alice", "Hi", c.body, "DATE"), head + c.stored) << c.body;
  }
  // The subject's CR LF turns into blanks, so no "Bcc" line starts after a line break.
  EXPECT_EQ(GroupPostMessage("alice", "two\r\nBcc: x", "", "DATE").find("\r\nBcc"), std::string::npos)
      << "the subject stays one header line";
}

// With a limit of 1, only alice is listed and the other two are counted. An empty domainDir prints
// as "bob in : ". ENOSPC is shown with the C library's text for it.
TEST(GroupPostTest, FailuresNameEachMemberAndWhyUpToTheLimit) {
  const std::vector<MemberFailure> failures{
      {{"/mail/a.test", "alice"}, StoreStatus::Fail(StoreError::kBusy)},
      {{"", "bob"}, StoreStatus::Fail(StoreError::kInvalidName)},
      {{"/mail/b.test", "carol"}, StoreStatus::Fail(StoreError::kIo, ENOSPC)},
  };
  EXPECT_EQ(DescribeFailures(failures),
            "The message could not be posted to these members:\n"
            "alice in /mail/a.test: mailbox busy\n"
            "bob in : no mailbox\n"
            "carol in /mail/b.test: file error (No space left on device)");
  EXPECT_EQ(DescribeFailures(failures, 1),
            "The message could not be posted to these members:\n"
            "alice in /mail/a.test: mailbox busy\n"
            "and 2 more.");
}

}  // namespace
}  // namespace ostrane::tools
