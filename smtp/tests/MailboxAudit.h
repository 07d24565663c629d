#pragma once

// Reading a mailbox's index in tests: its records and trailing counter, and
// whether they describe the text file exactly.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrane::testing {

struct IndexEntry {
  std::int32_t number, size, end, id;
  bool operator==(const IndexEntry&) const = default;
};

struct MailboxIndex {
  std::vector<IndexEntry> records;
  std::int32_t lastId = 0;
  bool wellFormed = false;  // 16·N + 4 bytes
};

MailboxIndex ReadIndex(const std::filesystem::path& indexFile);

// Empty when the records are numbered 1..N, their sizes add up to their end
// offsets, the ids grow by one and the last end offset is the text's length;
// otherwise what is wrong.
std::string IndexProblems(const std::filesystem::path& directory, const std::string& user);

}  // namespace ostrane::testing
