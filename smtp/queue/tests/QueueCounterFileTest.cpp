/*
 * Tests the counter file INDEX.DAT that hands out queue numbers. Each case seeds the file's four
 * bytes, or leaves it absent, calls NextQueueNumber, and checks both the number returned and the
 * value stored. Other tests block the write of the new value, and race several threads in several
 * processes for numbers.
 */
#include "smtp/queue/QueueCounterFile.h"

#include "smtp/queue/tests/QueueTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ostrane {
namespace {

using testing::CounterBytes;
using testing::ReadBytes;
using testing::WriteBytes;

// One seeded counter and the number it must yield.
struct CounterCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no INDEX.DAT
  std::uint32_t expected;
};

TEST(QueueCounterFileTest, IssuesTheNumberAfterTheStoredOne) {
  // A stored 255 yields 256. A short or empty file reads as 1, so the next number is 2. 0xFFFFFFFF
  // wraps to 1, not 0.
  const std::vector<CounterCase> cases = {
      {"no counter yet", std::nullopt, 1},
      {"255", CounterBytes(255), 256},
      {"shorter than 4 bytes counts as 1", std::string("\x05\x00", 2), 2},
      {"empty counts as 1", std::string(), 2},
      {"after the largest comes 1", CounterBytes(0xFFFFFFFFu), 1},
  };
  for (const CounterCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTempDir dir;
    const std::string counter = (dir.path() / "INDEX.DAT").string();
    if (c.before) WriteBytes(counter, *c.before);
    // The trailing '/' checks that a directory path ending in one is accepted.
    QueueNumberResult result = NextQueueNumber(dir.path().string() + "/");
    ASSERT_TRUE(result.status.ok());
    EXPECT_EQ(result.number, c.expected);
    EXPECT_EQ(ReadBytes(counter), CounterBytes(c.expected));
    // After a successful update, the file for the new value, INDEX.NEW, is gone.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "INDEX.NEW"));
  }
}

TEST(QueueCounterFileTest, CounterThatCannotBeWrittenIssuesNoNumber) {
  testing::ScopedTempDir dir;
  const std::string counter = (dir.path() / "INDEX.DAT").string();
  WriteBytes(counter, CounterBytes(41));
  // The new value's file cannot be created (a directory holds its name).
  std::filesystem::create_directory(dir.path() / "INDEX.NEW");
  // Each attempt fails the same way, and the stored 41 is untouched.
  for (int attempt = 0; attempt < 2; ++attempt) {
    QueueNumberResult result = NextQueueNumber(dir.path().string());
    EXPECT_EQ(result.status.error, QueueError::kCounter);
    EXPECT_NE(result.status.sysError, 0);
  }
  EXPECT_EQ(ReadBytes(counter), CounterBytes(41));

  // A directory that does not exist issues no number either.
  EXPECT_EQ(NextQueueNumber((dir.path() / "missing").string()).status.error, QueueError::kCounter);
}

TEST(QueueCounterFileTest, ThreadsAndProcessesNeverShareANumber) {
  testing::ScopedTempDir dir;
  // Three children plus the parent, four threads each and forty numbers per thread: 4 × 4 × 40 =
  // 640 numbers.
  constexpr int kProcesses = 3;
  constexpr int kThreads = 4;
  constexpr int kEach = 40;
  const std::string queueDir = dir.path().string();

  // Each process writes the numbers it got to a file of its own.
  auto takeNumbers = [&](const std::string& out) {
    std::mutex mutex;
    std::vector<std::uint32_t> numbers;
    std::vector<std::thread> threads;
    bool ok = true;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) {
          QueueNumberResult result = NextQueueNumber(queueDir);
          // The mutex guards only the shared vector and flag; NextQueueNumber itself runs unlocked
          // in every thread.
          std::lock_guard<std::mutex> guard(mutex);
          ok = ok && result.status.ok();
          numbers.push_back(result.number);
        }
      });
    }
    for (std::thread& t : threads) t.join();
    std::string text;
    for (std::uint32_t n : numbers) text += std::to_string(n) + "\n";
    WriteBytes(out, text);
    return ok;
  };
  std::vector<pid_t> children;
  // The children are forked before the parent starts any threads of its own.
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child without unwinding its stack, so the child's copy of `dir` does not
    // delete the directory while the others still use it.
    if (pid == 0) _exit(takeNumbers(queueDir + "/out" + std::to_string(p)) ? 0 : 1);
    children.push_back(pid);
  }
  EXPECT_TRUE(takeNumbers(queueDir + "/out-parent"));
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::vector<std::uint32_t> all;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // Only the "out" files hold numbers; INDEX.DAT is skipped.
    if (entry.path().filename().string().rfind("out", 0) != 0) continue;
    std::istringstream in(ReadBytes(entry.path().string()));
    for (std::uint32_t n; in >> n;) all.push_back(n);
  }
  std::sort(all.begin(), all.end());
  const std::uint32_t total = (kProcesses + 1) * kThreads * kEach;
  ASSERT_EQ(all.size(), total);
  // Sorted numbers equal to 1 through 640 show that no number was issued twice and none was
  // skipped.
  for (std::uint32_t i = 0; i < total; ++i) EXPECT_EQ(all[i], i + 1);
}

}  // namespace
}  // namespace ostrane
