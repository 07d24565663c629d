// sellivo killed (SIGKILL) while QUIT rewrites a large mailbox, at moments drawn
// from a fixed seed: afterwards the mailbox holds every message that was not
// marked, whole and once, and the marked ones either all or none (the rewrite
// had committed or not). Real time: labelled slow.

#include "pop3/tests/support/GeneratedMessage.h"
#include "pop3/tests/support/SellivoFixture.h"
#include "mailstore/MailboxAppend.h"
#include "mailstore/MailboxRecovery.h"
#include "mailstore/MailboxSnapshot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ostrane::testing::GeneratedMessage;
using ostrane::testing::PopClient;
using ostrane::testing::SubjectOf;

constexpr int kMessages = 2500;
constexpr int kKills = 10;

class SellivoCrashTest : public ostrane::testing::SellivoTest {};

TEST_F(SellivoCrashTest, KillDuringTheRewriteNeverLosesAnUnmarkedMessage) {
  // Messages of about 4 KiB, so the rewrite copies some 10 MiB.
  const std::string padding = "X-Padding: " + std::string(4000, 'p') + "\r\n";
  std::map<std::string, std::string> stored;  // by subject
  auto mailbox = Mailbox("postmaster");
  for (int n = 1; n <= kMessages; ++n) {
    std::string text = GeneratedMessage("crash", n);
    text.insert(text.find("\r\n\r\n") + 2, padding);
    stored[SubjectOf(text)] = text;
    ASSERT_TRUE(AppendMessage(mailbox, MessageSource::Bytes(text), LockWait::Once()).status.ok());
  }

  std::mt19937 random(20261212);
  int committed = 0, rolledBack = 0, interrupted = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    auto before = Records("postmaster");
    ASSERT_FALSE(before.empty());
    auto server = Start();
    PopClient client;
    ASSERT_EQ(client.Line().substr(0, 3), "+OK");
    ASSERT_TRUE(client.Login("postmaster"));
    // Mark about a tenth of the messages, chosen by the seed, in one write.
    std::string deletes;
    std::uniform_int_distribution<std::size_t> pick(0, before.size() - 1);
    std::set<std::size_t> chosen;
    while (chosen.size() < std::max<std::size_t>(1, before.size() / 10)) chosen.insert(pick(random));
    for (std::size_t index : chosen) deletes += "DELE " + std::to_string(index + 1) + "\r\n";
    ASSERT_TRUE(client.Send(deletes));
    for (std::size_t i = 0; i < chosen.size(); ++i) ASSERT_EQ(client.Line().substr(0, 3), "+OK");
    ASSERT_TRUE(client.Send("QUIT\r\n"));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random)));
    ::kill(server->Pid(), SIGKILL);
    server->WaitForExit(5s);

    // The mailbox now (taking the snapshot finishes or undoes an interrupted rewrite).
    if (HasUnfinishedRewrite(mailbox)) ++interrupted;
    MailboxSnapshot now;
    ASSERT_TRUE(now.Take(mailbox, LockWait::UpTo(5s)).ok());
    std::multiset<std::int32_t> ids;
    for (const MailIndexRecord& record : now.Records()) {
      std::string text;
      ASSERT_TRUE(now.ReadMessage(record.number, text).ok());
      ASSERT_EQ(text, stored[SubjectOf(text)]) << "damaged message";
      ids.insert(record.id);
    }
    std::set<std::int32_t> markedIds, keptIds;
    for (std::size_t i = 0; i < before.size(); ++i) (chosen.count(i) ? markedIds : keptIds).insert(before[i].id);
    for (std::int32_t id : keptIds) ASSERT_EQ(ids.count(id), 1u) << "unmarked message " << id << " lost or doubled";
    std::size_t markedLeft = 0;
    for (std::int32_t id : markedIds) markedLeft += ids.count(id);
    ASSERT_TRUE(markedLeft == 0 || markedLeft == markedIds.size()) << markedLeft << " of " << markedIds.size();
    ASSERT_EQ(ids.size(), keptIds.size() + markedLeft);
    (markedLeft == 0 ? committed : rolledBack) += 1;
  }
  std::printf("kills: %d after the commit, %d before it, %d of them leaving a rewrite half done\n", committed,
              rolledBack, interrupted);
  EXPECT_GT(interrupted, 0) << "no kill landed inside a rewrite";
}

}  // namespace
}  // namespace ostrane
