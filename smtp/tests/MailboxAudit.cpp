/*
 * Reads a mailbox index as 16-byte records followed by a 4-byte trailing counter, and checks it
 * against the mailbox text. IndexProblems reads the index with ReadIndex and walks the records,
 * checking numbering, running end offsets and consecutive ids. It then compares the last end
 * offset with the size of the .box file and returns the first mismatch, or an empty string.
 */
#include "smtp/tests/MailboxAudit.h"

#include <cstring>
#include <cstdio>

namespace ostrane::testing {

MailboxIndex ReadIndex(const std::filesystem::path& indexFile) {
  std::string bytes;
  // A missing or unreadable file leaves bytes empty, so the index is reported as not well formed.
  if (FILE* file = std::fopen(indexFile.c_str(), "rb")) {
    char chunk[4096];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) bytes.append(chunk, got);
    std::fclose(file);
  }
  MailboxIndex index;
  // For example, 36 bytes are two records plus the counter, and 4 bytes are the counter alone.
  index.wellFormed = bytes.size() >= 4 && (bytes.size() - 4) % 16 == 0;
  if (!index.wellFormed) return index;
  // Stops before the last 4 bytes, which hold the counter and not a record.
  for (std::size_t at = 0; at + 4 < bytes.size(); at += 16) {
    IndexEntry entry{};
    std::memcpy(&entry, bytes.data() + at, 16);
    index.records.push_back(entry);
  }
  std::memcpy(&index.lastId, bytes.data() + bytes.size() - 4, 4);
  return index;
}

std::string IndexProblems(const std::filesystem::path& directory, const std::string& user) {
  MailboxIndex index = ReadIndex(directory / (user + ".vyn"));
  if (!index.wellFormed) return "index is not 16*N+4 bytes";
  std::int64_t end = 0;
  // The count starts one below the first record's id, so ids need not start at 1. With no records
  // it starts at lastId, so the counter check passes.
  std::int32_t id = index.records.empty() ? index.lastId : index.records.front().id - 1;
  for (std::size_t i = 0; i < index.records.size(); ++i) {
    const IndexEntry& r = index.records[i];
    if (r.number != static_cast<std::int32_t>(i + 1)) return "record " + std::to_string(i) + " misnumbered";
    // Sizes 300 then 200 must carry end offsets 300 then 500.
    end += r.size;
    if (r.end != end) return "record " + std::to_string(i) + " has a wrong end offset";
    if (r.id != ++id) return "record " + std::to_string(i) + " has a wrong id";
  }
  if (index.lastId != id) return "trailing counter differs from the last id";
  std::error_code error;
  auto length = std::filesystem::file_size(directory / (user + ".box"), error);
  // A missing text file counts as 0 bytes, which matches an index with no records.
  if (error) length = 0;
  if (static_cast<std::int64_t>(length) != end) {
    return "text is " + std::to_string(length) + " bytes, index ends at " + std::to_string(end);
  }
  return {};
}

}  // namespace ostrane::testing
