// The memory of the senders each auto-responder answered: once per period,
// kept over a restart, bounded.

#include "smtp/AutoReplyMemory.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace ostrane {
namespace {

constexpr std::time_t kNow = 1'800'000'000;
const std::time_t kPeriod = static_cast<std::time_t>(AutoReplyMemory::kPeriod.count());

TEST(AutoReplyMemoryTest, EachSenderOncePerPeriodAndResponderAlsoAfterARestart) {
  testing::ScopedTempDir dir;
  const std::string file = (dir.path() / "replies").string();
  {
    AutoReplyMemory memory(file);
    EXPECT_TRUE(memory.Claim(1, "bob@far.test", kNow));
    EXPECT_FALSE(memory.Claim(1, "Bob@Far.Test", kNow + 60));
    EXPECT_TRUE(memory.Claim(2, "bob@far.test", kNow));  // another responder
    EXPECT_TRUE(memory.Claim(1, "eve@far.test", kNow));
    memory.Release(1, "eve@far.test");  // its reply was not sent
  }
  AutoReplyMemory restarted(file);
  EXPECT_FALSE(restarted.Claim(1, "bob@far.test", kNow + kPeriod - 1));
  EXPECT_TRUE(restarted.Claim(1, "eve@far.test", kNow + 1));
  EXPECT_TRUE(restarted.Claim(1, "bob@far.test", kNow + kPeriod));
}

TEST(AutoReplyMemoryTest, KeepsAtMostItsLimitDroppingTheOldestFirst) {
  testing::ScopedTempDir dir;
  const std::string file = (dir.path() / "replies").string();
  constexpr long kMost = 10;
  AutoReplyMemory memory(file, kMost);
  for (long i = 0; i <= kMost; ++i) ASSERT_TRUE(memory.Claim(1, "s" + std::to_string(i) + "@far.test", kNow + i));
  EXPECT_TRUE(memory.Claim(1, "s0@far.test", kNow + 100));  // the oldest went
  EXPECT_FALSE(memory.Claim(1, "s" + std::to_string(kMost) + "@far.test", kNow + 100));

  // Changes are appended; the file is rewritten with what is kept before it
  // holds more than twice the limit.
  for (long i = 0; i < 5 * kMost; ++i) ASSERT_TRUE(memory.Claim(2, "t" + std::to_string(i) + "@far.test", kNow + 200));
  std::ifstream saved(file);
  std::size_t lines = 0;
  for (std::string line; std::getline(saved, line);) ++lines;
  EXPECT_LE(lines, static_cast<std::size_t>(2 * kMost));
  AutoReplyMemory restarted(file, kMost);
  EXPECT_FALSE(restarted.Claim(2, "t" + std::to_string(5 * kMost - 1) + "@far.test", kNow + 300));
  EXPECT_TRUE(restarted.Claim(2, "t0@far.test", kNow + 300));
}

// A line whose append was cut short (a crash) is not read; the lines before
// it are, and so is a claim taken back.
TEST(AutoReplyMemoryTest, LineCutShortIsNotReadAndTakenBackClaimsStayTakenBack) {
  testing::ScopedTempDir dir;
  const std::string file = (dir.path() / "replies").string();
  std::ofstream(file) << "1 " << kNow << " bob@far.test\n1 " << kNow << " eve@far.test\n1 0 eve@far.test\n1 "
                      << kNow << " ann@far.te";
  AutoReplyMemory memory(file);
  EXPECT_FALSE(memory.Claim(1, "bob@far.test", kNow + 1));
  EXPECT_TRUE(memory.Claim(1, "eve@far.test", kNow + 1));
  EXPECT_TRUE(memory.Claim(1, "ann@far.te", kNow + 1));
}

}  // namespace
}  // namespace ostrane
