#include "mailstore/MailIndexFile.h"

#include "mailstore/FileHandle.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <unistd.h>

namespace ostrane {
namespace {

constexpr std::int64_t kRecord = MailIndexRecord::kSize;
constexpr std::int64_t kTrailer = MailIndexFile::kTrailerSize;

// Checks the records from number `firstChecked` (0-based) on. `window` holds the
// file's bytes from `windowStart` to its end; windowStart is the record before
// `firstChecked`, which is taken as good, or 0 when firstChecked is 0.
void Scan(const unsigned char* window, std::int64_t windowStart, std::int64_t fileLength,
          std::int64_t firstChecked, std::int64_t textLength, bool keepRecords, MailIndexState& state) {
  state = MailIndexState{};
  state.fileLength = fileLength;
  const std::int64_t candidates = fileLength / kRecord;
  if (candidates > std::numeric_limits<std::int32_t>::max()) {
    state.condition = IndexCondition::kDamaged;
    return;
  }
  auto at = [&](std::int64_t offset) { return window + (offset - windowStart); };

  MailIndexRecord previous;
  if (firstChecked > 0) {
    previous = MailIndexRecord::Decode(at((firstChecked - 1) * kRecord));
    if (previous.number != firstChecked) {
      state.condition = IndexCondition::kDamaged;
      return;
    }
  }
  std::int64_t count = firstChecked;
  for (std::int64_t i = firstChecked; i < candidates; ++i) {
    MailIndexRecord record = MailIndexRecord::Decode(at(i * kRecord));
    if (!record.Follows(previous, textLength)) {
      if (i + 1 < candidates) {
        state.condition = IndexCondition::kDamaged;
        return;
      }
      break;
    }
    if (keepRecords) state.records.push_back(record);
    previous = record;
    count = i + 1;
  }

  const std::int64_t counterAt = count * kRecord;
  std::int32_t stored = 0;
  if (counterAt + kTrailer <= fileLength) stored = DecodeInt32(at(counterAt));
  std::int32_t lastId = std::max(stored, previous.id);
  if (fileLength >= counterAt + 2 * kTrailer) lastId = std::max(lastId, DecodeInt32(at(fileLength - kTrailer)));

  state.count = static_cast<std::int32_t>(count);
  state.last = previous;
  state.lastId = lastId;
  bool clean = fileLength == 0 || (fileLength == counterAt + kTrailer && stored == lastId);
  state.condition = clean ? IndexCondition::kClean : IndexCondition::kTornTail;
}

}  // namespace

void MailIndexFile::Interpret(const std::string& bytes, std::int64_t textLength, MailIndexState& state) {
  Scan(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<std::int64_t>(bytes.size()), 0,
       textLength, true, state);
}

bool MailIndexFile::ReadAll(int fd, std::int64_t textLength, MailIndexState& state) {
  std::int64_t length = FileLength(fd);
  if (length < 0) return false;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::int64_t got = ReadAllAt(fd, bytes.data(), bytes.size(), 0);
  if (got < 0) return false;
  bytes.resize(static_cast<std::size_t>(got));
  Interpret(bytes, textLength, state);
  return true;
}

bool MailIndexFile::ReadTail(int fd, std::int64_t textLength, MailIndexState& state) {
  std::int64_t length = FileLength(fd);
  if (length < 0) return false;
  // The last record is checked against the one before it, and that one against
  // its own predecessor: a bad last record is then told from a damaged one
  // before it, which must not be mistaken for a torn append.
  std::int64_t candidates = length / kRecord;
  std::int64_t firstChecked = std::max<std::int64_t>(0, candidates - 2);
  std::int64_t windowStart = firstChecked > 0 ? (firstChecked - 1) * kRecord : 0;
  std::string window(static_cast<std::size_t>(length - windowStart), '\0');
  std::int64_t got = ReadAllAt(fd, window.data(), window.size(), windowStart);
  if (got < 0) return false;
  if (got != static_cast<std::int64_t>(window.size())) {
    errno = EIO;  // the file shrank while we held the lock: not ours to guess
    return false;
  }
  Scan(reinterpret_cast<const unsigned char*>(window.data()), windowStart, length, firstChecked, textLength,
       false, state);
  return true;
}

bool MailIndexFile::Repair(int fd, const MailIndexState& state) {
  unsigned char counter[kTrailer];
  EncodeInt32(state.lastId, counter);
  const std::int64_t counterAt = static_cast<std::int64_t>(state.count) * kRecord;
  // Counter first, cut second: a crash between the two leaves a file that reads
  // the same way again.
  if (!WriteAllAt(fd, counter, sizeof counter, counterAt)) return false;
  if (::ftruncate(fd, counterAt + kTrailer) != 0) return false;
  return ::fdatasync(fd) == 0;
}

bool MailIndexFile::Append(int fd, const MailIndexState& before, const MailIndexRecord& record) {
  unsigned char bytes[kRecord + kTrailer];
  record.Encode(bytes);
  EncodeInt32(record.id, bytes + kRecord);
  return WriteAllAt(fd, bytes, sizeof bytes, static_cast<std::int64_t>(before.count) * kRecord);
}

MailIndexState MailIndexFile::Following(const MailIndexState& before, const MailIndexRecord& record) {
  MailIndexState after;
  after.count = before.count + 1;
  after.last = record;
  after.lastId = record.id;
  after.fileLength = after.CleanLength();
  return after;
}

std::string MailIndexFile::Encode(const std::vector<MailIndexRecord>& records, std::int32_t lastId) {
  std::string bytes(records.size() * kRecord + kTrailer, '\0');
  auto* out = reinterpret_cast<unsigned char*>(bytes.data());
  for (const MailIndexRecord& record : records) {
    record.Encode(out);
    out += kRecord;
  }
  EncodeInt32(lastId, out);
  return bytes;
}

}  // namespace ostrane
