#pragma once

// Helpers shared by the mailbox store tests: a mailbox in a private directory,
// raw file access, and a full consistency check of index and text.

#include "mailstore/MailIndexFile.h"
#include "mailstore/MailboxFile.h"
#include "testing/TestEnvironment.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ostrane::testing {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline MailboxFile MailboxIn(const ScopedTempDir& dir, const std::string& user = "alice") {
  return *MailboxFile::For(dir.path().string(), user);
}

// Index bytes from records and a counter.
inline std::string IndexBytes(const std::vector<MailIndexRecord>& records, std::int32_t lastId) {
  return MailIndexFile::Encode(records, lastId);
}

// The index of `mailbox` read as a whole: clean, its records and counter.
struct StoredIndex {
  std::vector<MailIndexRecord> records;
  std::int32_t lastId = 0;
  bool clean = false;
};

inline StoredIndex ReadIndex(const MailboxFile& mailbox) {
  std::string bytes = ReadBytes(mailbox.IndexPath());
  std::string text = ReadBytes(mailbox.TextPath());
  MailIndexState state;
  MailIndexFile::Interpret(bytes, static_cast<std::int64_t>(text.size()), state);
  StoredIndex index;
  index.records = state.records;
  index.lastId = state.lastId;
  index.clean = state.condition == IndexCondition::kClean &&
                bytes.size() == index.records.size() * 16 + 4 &&
                state.TextEnd() == static_cast<std::int64_t>(text.size());
  return index;
}

// The stored messages of `mailbox`, cut out of the text by the index.
inline std::vector<std::string> StoredMessages(const MailboxFile& mailbox) {
  std::string text = ReadBytes(mailbox.TextPath());
  std::vector<std::string> messages;
  for (const MailIndexRecord& record : ReadIndex(mailbox).records) {
    messages.push_back(text.substr(static_cast<std::size_t>(record.StartOffset()), static_cast<std::size_t>(record.size)));
  }
  return messages;
}

}  // namespace ostrane::testing
