/*
 * Tests how MailIndexFile reads an index of 16-byte records followed by a 4-byte counter, checked
 * against the text file's length, and what condition, count and lastId it reports. Interpret is
 * tried on hand-built byte strings for each state. ReadAll and ReadTail are then compared on real
 * files, and Repair, fed the tail result, must leave an index that reads as clean with the same
 * count and lastId.
 */
#include "mailstore/MailIndexFile.h"

#include "mailstore/FileHandle.h"

#include "mailstore/tests/StoreTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace ostrane {
namespace {

// Returns the four bytes EncodeInt32 writes, so cases can be built by concatenating strings.
std::string Int32(std::int32_t value) {
  unsigned char bytes[4];
  EncodeInt32(value, bytes);
  return std::string(reinterpret_cast<char*>(bytes), 4);
}

// One encoded record as 16 bytes, so kTwo is 32 bytes and a counter starts at offset 32.
std::string Record(const MailIndexRecord& record) {
  unsigned char bytes[16];
  record.Encode(bytes);
  return std::string(reinterpret_cast<char*>(bytes), 16);
}

// Two good records {1,10,10,3} {2,20,30,5} over a 30-byte text, counter 9.
const MailIndexRecord kFirst{1, 10, 10, 3};
const MailIndexRecord kSecond{2, 20, 30, 5};
// kSecond's 30 matches the 30-byte text; the case with a 29-byte text shows that a record reaching
// past the text is not counted.
const std::string kTwo = Record(kFirst) + Record(kSecond);

struct IndexCase {
  const char* name;
  std::string bytes;
  std::int64_t textLength;
  IndexCondition condition;
  std::int32_t count;
  std::int32_t lastId;
};

// In the zeroed and cut-short counter cases, lastId falls back to kSecond's last field, 5, since
// no whole nonzero counter follows the records.
TEST(MailIndexFileTest, ReadsEveryStateAnIndexCanBeIn) {
  const std::vector<IndexCase> cases = {
      {"no records yet", "", 0, IndexCondition::kClean, 0, 0},
      {"only the counter", Int32(7), 0, IndexCondition::kClean, 0, 7},
      {"clean", kTwo + Int32(9), 30, IndexCondition::kClean, 2, 9},
      {"counter of 1 to 3 bytes", std::string("\x07\x00", 2), 0, IndexCondition::kTornTail, 0, 0},
      // An append over counter 9 whose record never reached the disk, its
      // counter did: the old counter is still where it was.
      {"torn record", kTwo + Int32(9) + std::string(12, '\0') + Int32(10), 30, IndexCondition::kTornTail, 2, 10},
      // The record reached the disk, the counter after it did not.
      {"zeroed counter", kTwo + Int32(0), 30, IndexCondition::kTornTail, 2, 5},
      {"counter cut short", kTwo + std::string("\x09\x00", 2), 30, IndexCondition::kTornTail, 2, 5},
      {"bytes past the counter", kTwo + Int32(9) + "xyz", 30, IndexCondition::kTornTail, 2, 9},
      // The text ends before the last record's end: that record is not committed.
      {"text shorter than the last record", kTwo + Int32(9), 29, IndexCondition::kTornTail, 1, 9},
      {"record before the last is bad", Record({1, 10, 11, 3}) + Record(kSecond) + Int32(9), 30,
       IndexCondition::kDamaged, 0, 0},
      {"ids must grow", Record(kFirst) + Record({2, 20, 30, 3}) + Record({3, 1, 31, 6}) + Int32(9), 31,
       IndexCondition::kDamaged, 0, 0},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    MailIndexState state;
    MailIndexFile::Interpret(c.bytes, c.textLength, state);
    EXPECT_EQ(state.condition, c.condition);
    // For damaged indexes only the condition is checked, not count, lastId or records.
    if (c.condition == IndexCondition::kDamaged) continue;
    EXPECT_EQ(state.count, c.count);
    EXPECT_EQ(state.lastId, c.lastId);
    // records.size() equal to count shows that an uncommitted trailing record is dropped, not
    // kept.
    EXPECT_EQ(static_cast<std::int32_t>(state.records.size()), c.count);
  }
}

TEST(MailIndexFileTest, TailReadAgreesWithWholeReadAndRepairMakesItClean) {
  testing::ScopedTempDir dir;
  const std::string path = (dir.path() / "index").string();
  // The last layout is already clean, so Repair is also checked on an index that needs no change.
  for (const std::string& bytes : {kTwo + Int32(9) + std::string(12, '\0') + Int32(10), kTwo + Int32(0),
                                   std::string("\x01", 1), kTwo + Int32(9)}) {
    testing::WriteBytes(path, bytes);
    FileHandle file(::open(path.c_str(), O_RDWR));
    MailIndexState whole, tail;
    ASSERT_TRUE(MailIndexFile::ReadAll(file.Get(), 30, whole));
    ASSERT_TRUE(MailIndexFile::ReadTail(file.Get(), 30, tail));
    EXPECT_EQ(tail.condition, whole.condition);
    EXPECT_EQ(tail.count, whole.count);
    EXPECT_EQ(tail.last, whole.last);
    EXPECT_EQ(tail.lastId, whole.lastId);

    // Repair is given the tail state, so ReadTail alone must carry enough to rebuild a clean index
    // that ReadAll then accepts.
    ASSERT_TRUE(MailIndexFile::Repair(file.Get(), tail));
    MailIndexState repaired;
    ASSERT_TRUE(MailIndexFile::ReadAll(file.Get(), 30, repaired));
    EXPECT_EQ(repaired.condition, IndexCondition::kClean);
    EXPECT_EQ(repaired.count, whole.count);
    EXPECT_EQ(repaired.lastId, whole.lastId);
  }
}

}  // namespace
}  // namespace ostrane
