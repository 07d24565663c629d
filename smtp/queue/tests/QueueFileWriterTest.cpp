/*
 * Tests queue file naming and the writer end to end in a temporary directory. The cases cover
 * parsing numbers from names, numbering after the counter, and skipping numbers already taken by
 * fresh, delayed or pending files. They also cover promoting and removing pending files, failures
 * that leave no file behind, and a reader racing writers that never sees a partial file. Results
 * are checked through file contents and through the exact set of names in the directory, so any
 * leftover temporary file fails a test.
 */
#include "smtp/queue/QueueFileWriter.h"

#include "smtp/queue/QueueFile.h"
#include "smtp/queue/tests/QueueTestSupport.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace ostrane {
namespace {

using testing::CounterBytes;
using testing::ReadBytes;
using testing::WriteBytes;

// Every entry name in `dir`, hidden temporary names included, sorted.
std::set<std::string> FileNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(QueueFileTest, NamesAndNumbers) {
  EXPECT_EQ(QueueFile::Name(255, QueueFileKind::kFresh), "000000FF.QUE");
  EXPECT_EQ(QueueFile::Name(0xABCDEF12u, QueueFileKind::kDelayed), "ABCDEF12.EUQ");
  // A trailing backslash is dropped the same way as a slash.
  EXPECT_EQ(QueueFile::PathFor("/q\\", 1, QueueFileKind::kTemporary), "/q/00000001.PMT");
  struct NameCase {
    const char* name;
    std::optional<std::uint32_t> number;
  };
  // "1A.b.QUE" reads only the digits before the first '.', giving 26; nine digits, or a digit that
  // is not hexadecimal, give nothing.
  for (const NameCase& c : {NameCase{"00000100.QUE", 256}, NameCase{"ff.EUQ", 255}, NameCase{"1A.b.QUE", 26},
                            NameCase{".QUE", std::nullopt}, NameCase{"123456789.QUE", std::nullopt},
                            NameCase{"0000000G.QUE", std::nullopt}}) {
    EXPECT_EQ(QueueFile::NumberFromName(c.name), c.number) << c.name;
  }

  testing::ScopedTempDir dir;
  // Only names whose number is all hexadecimal digits and whose extension is exactly the kind's
  // are listed, so zz.QUE and 00000004.QUE.x are not.
  for (const char* name : {"0000000A.QUE", "00000002.QUE", "00000003.EUQ", "INDEX.DAT", "zz.QUE", "00000004.QUE.x"}) {
    WriteBytes((dir.path() / name).string(), "");
  }
  std::vector<std::uint32_t> numbers;
  ASSERT_TRUE(QueueFile::List(dir.path().string(), QueueFileKind::kFresh, numbers));
  // Sorted by value: 0xA is 10, so it comes after 2.
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{2, 10}));
  ASSERT_TRUE(QueueFile::List(dir.path().string(), QueueFileKind::kDelayed, numbers));
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{3}));
  EXPECT_FALSE(QueueFile::List((dir.path() / "missing").string(), QueueFileKind::kFresh, numbers));
}

TEST(QueueFileWriterTest, NamesNewFilesAfterTheCounter) {
  testing::ScopedTempDir dir;
  const std::string queueDir = dir.path().string();
  // With no INDEX.DAT the first number is 1. Lines are written as given, so "..dot" keeps both
  // dots.
  QueueNumberResult first = WriteQueueFile(queueDir, {"16777343", "<a@b>", "c@d", "From ???@??? x", "Received: y"},
                                           {"Subject: s", "", "..dot"});
  ASSERT_TRUE(first.status.ok());
  EXPECT_EQ(first.number, 1u);
  EXPECT_EQ(ReadBytes((dir.path() / "00000001.QUE").string()),
            "16777343\r\n<a@b>\r\nc@d\r\nFrom ???@??? x\r\nReceived: y\r\nSubject: s\r\n\r\n..dot\r\n");

  // A counter of 255 makes the next number 256, named 00000100.
  WriteBytes((dir.path() / "INDEX.DAT").string(), CounterBytes(255));
  const std::string spool = (dir.path() / "5.xob").string();
  WriteBytes(spool, "1\r\n<>\r\nx@y\r\nbody without end");
  QueueNumberResult copied = QueueSpoolFile(queueDir, spool);
  ASSERT_TRUE(copied.status.ok());
  EXPECT_EQ(copied.number, 256u);
  // The spool file has no final CR LF, and the copy keeps it that way.
  EXPECT_EQ(ReadBytes((dir.path() / "00000100.QUE").string()), ReadBytes(spool));
  EXPECT_EQ(ReadBytes((dir.path() / "INDEX.DAT").string()), CounterBytes(256));
  // Neither a hidden temporary name nor INDEX.NEW remains.
  EXPECT_EQ(FileNames(dir.path()), (std::set<std::string>{"00000001.QUE", "00000100.QUE", "5.xob", "INDEX.DAT"}));
}

TEST(QueueFileWriterTest, NumberInUseIsSkippedNotOverwritten) {
  testing::ScopedTempDir dir;
  // With the counter at 1, number 2 is a .QUE (the link fails with EEXIST) and number 3 an .EUQ
  // (skipped), so 4 is issued.
  WriteBytes((dir.path() / "INDEX.DAT").string(), CounterBytes(1));
  WriteBytes((dir.path() / "00000002.QUE").string(), "older message");
  WriteBytes((dir.path() / "00000003.EUQ").string(), "older delayed message");
  QueueNumberResult result = WriteQueueFile(dir.path().string(), {"new"}, {});
  ASSERT_TRUE(result.status.ok());
  EXPECT_EQ(result.number, 4u);
  EXPECT_EQ(ReadBytes((dir.path() / "00000002.QUE").string()), "older message");
  EXPECT_EQ(ReadBytes((dir.path() / "00000004.QUE").string()), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "00000003.QUE"));
}

// A pending copy holds its number against fresh files and the other way
// round; promoted, it is a fresh file whole; the leftovers of a stopped run go.
TEST(QueueFileWriterTest, PendingFilesKeepTheirNumberUntilPromotedOrRemoved) {
  testing::ScopedTempDir dir;
  const std::string queueDir = dir.path().string();
  WriteBytes((dir.path() / "INDEX.DAT").string(), CounterBytes(1));
  WriteBytes((dir.path() / "00000003.PND").string(), "pending of another session");
  WriteBytes((dir.path() / "00000004.QUE").string(), "older message");
  // Counter 1 gives 2, which is free of every kind.
  QueueNumberResult fresh = WriteQueueFile(queueDir, {"fresh"}, {});
  ASSERT_TRUE(fresh.status.ok());
  EXPECT_EQ(fresh.number, 2u);
  // As a pending file, number 3 fails to link over the existing .PND, and number 4 is skipped
  // because of its .QUE.
  QueueNumberResult pending = WriteQueueFile(queueDir, {"copy"}, {}, QueueFileKind::kPending);
  ASSERT_TRUE(pending.status.ok());
  EXPECT_EQ(pending.number, 5u);  // 3 is pending, 4 fresh
  std::vector<std::uint32_t> listed;
  ASSERT_TRUE(QueueFile::List(queueDir, QueueFileKind::kFresh, listed));
  // Pending files are not listed as fresh ones.
  EXPECT_EQ(listed, (std::vector<std::uint32_t>{2, 4}));

  ASSERT_TRUE(PromotePendingFiles(queueDir, {pending.number}).ok());
  EXPECT_EQ(ReadBytes((dir.path() / "00000005.QUE").string()), "copy\r\n");
  // Removes the other session's 00000003.PND; the promoted number 5 is no longer pending.
  RemovePendingFiles(queueDir);
  EXPECT_EQ(FileNames(dir.path()), (std::set<std::string>{"00000002.QUE", "00000004.QUE", "00000005.QUE", "INDEX.DAT"}));
  EXPECT_FALSE(PromotePendingFiles(queueDir, {3}).ok());  // gone: nothing to promote
}

TEST(QueueFileWriterTest, FailuresLeaveNoQueueFile) {
  testing::ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "INDEX.NEW");  // the counter cannot be written
  // NextQueueNumber fails and the written file is discarded; the directory ends up holding only
  // INDEX.NEW.
  QueueNumberResult result = WriteQueueFile(dir.path().string(), {"line"}, {});
  EXPECT_EQ(result.status.error, QueueError::kCounter);
  EXPECT_EQ(FileNames(dir.path()), (std::set<std::string>{"INDEX.NEW"}));

  QueueNumberResult missing = QueueSpoolFile(dir.path().string(), (dir.path() / "none.xob").string());
  EXPECT_EQ(missing.status.error, QueueError::kSourceUnreadable);
  EXPECT_EQ(missing.status.sysError, ENOENT);
}

// A reader listing the directory while writers add large files never finds
// one that is not complete.
TEST(QueueFileWriterTest, NoPartialFileIsEverVisibleUnderItsName) {
  testing::ScopedTempDir dir;
  const std::string queueDir = dir.path().string();
  // 256 KiB written in 8192-byte pieces crosses kFlushAt several times, so most of the body
  // reaches the file well before Commit.
  const std::string body(256 * 1024, 'b');
  const std::string expected = "head\r\n" + body + "\r\nend\r\n";
  std::atomic<int> writersLeft{4};
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        QueueFileWriter writer(queueDir);
        bool ok = writer.Begin().ok() && writer.WriteLine("head");
        // Written in small pieces so a visible partial file would be likely.
        for (std::size_t at = 0; ok && at < body.size(); at += 8192) ok = writer.Write(body.substr(at, 8192));
        ok = ok && writer.WriteLine("") && writer.WriteLine("end") && writer.Commit().status.ok();
        if (!ok) ++failures;
      }
      --writersLeft;
    });
  }
  int checked = 0;
  int partial = 0;
  // The reader keeps listing until every writer has finished, and each listed file must already
  // hold all its bytes.
  while (writersLeft > 0) {
    std::vector<std::uint32_t> numbers;
    ASSERT_TRUE(QueueFile::List(queueDir, QueueFileKind::kFresh, numbers));
    for (std::uint32_t n : numbers) {
      if (ReadBytes(QueueFile::PathFor(queueDir, n, QueueFileKind::kFresh)) != expected) ++partial;
      ++checked;
    }
  }
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(partial, 0);
  // At least one file was read while the writers ran, so the check was not vacuous.
  EXPECT_GT(checked, 0);
  std::vector<std::uint32_t> numbers;
  ASSERT_TRUE(QueueFile::List(queueDir, QueueFileKind::kFresh, numbers));
  // Four writers, fifteen files each.
  EXPECT_EQ(numbers.size(), 60u);
  EXPECT_EQ(FileNames(dir.path()).size(), 61u);  // and INDEX.DAT: no temporary file left
}

}  // namespace
}  // namespace ostrane
