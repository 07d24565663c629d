// Many writers appending to one mailbox at once, from threads and from
// processes, while a reader keeps taking snapshots.

#include "mailstore/MailboxAppend.h"
#include "mailstore/MailboxSnapshot.h"

#include "mailstore/tests/StoreTestSupport.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ostrane {
namespace {

// Twelve writers of 30 messages each give 360 records in the end.
constexpr int kPerWriter = 30;

std::string MessageOf(int writer, int index) {
  // The fill length, from 0 to 399, and its letter both depend on writer and index. For writer 1,
  // message 2: (37 + 22) % 400 = 59 copies of 'a' + 59 % 26, which is 'h'.
  const int fill = (writer * 37 + index * 11) % 400;
  return "From ???@??? w" + std::to_string(writer) + " m" + std::to_string(index) + "\r\n" +
         std::string(static_cast<std::size_t>(fill), static_cast<char>('a' + fill % 26)) + "\r\n";
}

// True when the message has the header prefix, ends in CRLF, and everything between its first and
// last CRLF is one repeated byte; bytes from two messages mixed together would usually break that.
// An empty fill passes without fill.front() being called.
bool WellFormed(const std::string& message) {
  std::string::size_type lineEnd = message.find("\r\n");
  if (message.rfind("From ???@??? w", 0) != 0 || lineEnd == std::string::npos || !message.ends_with("\r\n")) {
    return false;
  }
  std::string fill = message.substr(lineEnd + 2, message.size() - lineEnd - 4);
  return std::all_of(fill.begin(), fill.end(), [&](char c) { return c == fill.front(); });
}

// Appends this writer's messages; false at the first failure.
bool RunWriter(const MailboxFile& mailbox, int writer) {
  for (int i = 0; i < kPerWriter; ++i) {
    const std::string text = MessageOf(writer, i);
    if (!AppendMessage(mailbox, MessageSource::Bytes(text), LockWait::UpTo(std::chrono::seconds(60))).status.ok()) {
      return false;
    }
  }
  return true;
}

// Runs writers [first, first + count) on threads; the number that failed.
int RunWriterThreads(const MailboxFile& mailbox, int first, int count) {
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int w = first; w < first + count; ++w) {
    threads.emplace_back([&, w] {
      if (!RunWriter(mailbox, w)) ++failed;
    });
  }
  for (std::thread& t : threads) t.join();
  return failed;
}

// The parent runs writers 0 to 2, and child p runs writers 3(p + 1) to 3(p + 1) + 2, so the four
// processes cover writers 0 to 11 once each.
TEST(MailboxConcurrencyTest, ThreadsAndProcessesAppendingAtOnceKeepEveryRecordConsistent) {
  testing::ScopedTempDir dir;
  const MailboxFile mailbox = testing::MailboxIn(dir);
  constexpr int kProcesses = 3;
  constexpr int kThreadsEach = 3;

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child with its failure count as status, without running exit handlers or test
    // teardown copied from the parent.
    if (pid == 0) _exit(RunWriterThreads(mailbox, (p + 1) * kThreadsEach, kThreadsEach) == 0 ? 0 : 1);
    children.push_back(pid);
  }

  std::atomic<bool> writing{true};
  std::atomic<int> badSnapshots{0};
  std::atomic<int> snapshots{0};
  std::thread reader([&] {
    while (writing) {
      MailboxSnapshot snapshot;
      if (!snapshot.Take(mailbox, LockWait::UpTo(std::chrono::seconds(60))).ok()) {
        ++badSnapshots;
        continue;
      }
      for (std::int32_t n = 1; n <= snapshot.Count(); ++n) {
        std::string text;
        if (!snapshot.ReadMessage(n, text).ok() || !WellFormed(text)) ++badSnapshots;
      }
      ++snapshots;
    }
  });
  EXPECT_EQ(RunWriterThreads(mailbox, 0, kThreadsEach), 0);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Cleared only after every writer in every process has finished, so the reader overlaps all the
  // appends.
  writing = false;
  reader.join();
  EXPECT_EQ(badSnapshots, 0);
  EXPECT_GT(snapshots, 0);

  const int writers = (kProcesses + 1) * kThreadsEach;
  testing::StoredIndex index = testing::ReadIndex(mailbox);
  EXPECT_TRUE(index.clean);
  ASSERT_EQ(index.records.size(), static_cast<std::size_t>(writers * kPerWriter));
  for (std::size_t i = 0; i < index.records.size(); ++i) {
    // Nothing is removed, so numbers and ids both run from 1 to 360 in append order.
    EXPECT_EQ(index.records[i].number, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(index.records[i].id, static_cast<std::int32_t>(i + 1));
  }
  EXPECT_EQ(index.lastId, writers * kPerWriter);

  std::vector<std::string> stored = testing::StoredMessages(mailbox);
  std::vector<std::string> expected;
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < kPerWriter; ++i) expected.push_back(MessageOf(w, i));
  }
  // Appends from different writers interleave in no set order, so both lists are sorted and
  // compared as multisets.
  std::sort(stored.begin(), stored.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stored, expected);
}

}  // namespace
}  // namespace ostrane
