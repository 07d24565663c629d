#pragma once

// The binary index of a mailbox: 16-byte records, then a 4-byte trailing
// counter holding the last id issued. A file with N records is 16*N + 4 bytes;
// no file (or an empty one) is an empty index with counter 0.
//
// Reading checks the records against each other and against the text length
// (MailIndexRecord::Follows) and tells three conditions apart:
//  - clean: 16*N + 4 bytes (or empty), every record good;
//  - torn tail: what an append cut short by a crash can leave. The append writes
//    its record and the new counter in one write over the old counter, and text
//    first, so only the last record and the counter can be torn. A bad last
//    record is set aside; the counter is then the largest of the four bytes where
//    it belongs after the good records, the file's last four bytes when the file
//    runs past them, and the last good id (so an id is never issued twice). A
//    file of 1 to 3 bytes (a counter never completely written) is an empty index
//    with counter 0. Bytes past the counter are dropped. Repair() writes this
//    reading back so the file is clean again.
//  - damaged: a record before the last is bad. No crash of our writers leaves
//    that, so nothing is appended to or rewritten from such an index.

#include "mailstore/MailIndexRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrane {

enum class IndexCondition { kClean, kTornTail, kDamaged };

struct MailIndexState {
  IndexCondition condition = IndexCondition::kClean;
  std::int64_t fileLength = 0;
  std::int32_t count = 0;                // good records
  MailIndexRecord last;                  // the last good record; all zero when none
  std::int32_t lastId = 0;               // the trailing counter, never below last.id
  std::vector<MailIndexRecord> records;  // every good record (ReadAll and Interpret only)

  std::int64_t CleanLength() const { return static_cast<std::int64_t>(count) * MailIndexRecord::kSize + 4; }
  // Length of the mailbox text the good records cover.
  std::int64_t TextEnd() const { return last.endOffset; }
};

class MailIndexFile {
 public:
  static constexpr int kTrailerSize = 4;

  // Reads and checks every record of the open index `fd`; false (errno set) when
  // it cannot be read.
  static bool ReadAll(int fd, std::int64_t textLength, MailIndexState& state);
  // Reads only the last three records and the counter: what an append needs.
  // `state.records` stays empty.
  static bool ReadTail(int fd, std::int64_t textLength, MailIndexState& state);
  // Reads index bytes held in memory (the whole file), keeping every good record.
  static void Interpret(const std::string& bytes, std::int64_t textLength, MailIndexState& state);

  // Makes a torn index clean: the recovered counter after the good records,
  // then the file cut after it; flushed. False (errno set) on failure.
  static bool Repair(int fd, const MailIndexState& state);
  // Writes `record` and the new counter (its id) in one write where the counter
  // of the clean index `before` is; not flushed.
  static bool Append(int fd, const MailIndexState& before, const MailIndexRecord& record);
  // The clean index `before` with `record` appended (without `records`).
  static MailIndexState Following(const MailIndexState& before, const MailIndexRecord& record);
  // The bytes of an index holding `records` and the counter `lastId`.
  static std::string Encode(const std::vector<MailIndexRecord>& records, std::int32_t lastId);
};

}  // namespace ostrane
