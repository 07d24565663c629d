/*
 * Maps queue numbers and file kinds to names made of eight upper-case hex digits plus an
 * extension. It also parses numbers back out of names and lists the numbers present for one kind.
 * List filters directory entries by extension and relies on NumberFromName to turn them into
 * numbers.
 */
#include "smtp/queue/QueueFile.h"

#include "mailstore/MailboxFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>

namespace ostrane {

const char* QueueFile::Extension(QueueFileKind kind) {
  switch (kind) {
    case QueueFileKind::kFresh: return ".QUE";
    case QueueFileKind::kDelayed: return ".EUQ";
    case QueueFileKind::kTemporary: return ".PMT";
    case QueueFileKind::kPending: return ".PND";
  }
  // Reached only for a value outside the four kinds, which is then named as .QUE.
  return ".QUE";
}

std::string QueueFile::Name(std::uint32_t number, QueueFileKind kind) {
  char digits[9];
  // Nine bytes hold eight digits and the terminator; 255 becomes "000000FF".
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(number));
  return std::string(digits) + Extension(kind);
}

std::string QueueFile::PathFor(std::string_view queueDir, std::uint32_t number, QueueFileKind kind) {
  return WithoutTrailingSeparators(queueDir) + "/" + Name(number, kind);
}

std::optional<std::uint32_t> QueueFile::NumberFromName(std::string_view fileName) {
  // Digits run up to the first dot, or through the whole name without one; at most eight hex
  // digits keep the value within 32 bits, so "000000ff.EUQ" gives 255.
  std::string_view digits = fileName.substr(0, fileName.find('.'));
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t number = 0;
  for (char c : digits) {
    int value;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    number = number * 16 + static_cast<std::uint32_t>(value);
  }
  return number;
}

bool QueueFile::List(std::string_view queueDir, QueueFileKind kind, std::vector<std::uint32_t>& numbers) {
  numbers.clear();
  std::string dir = DirectoryPath(queueDir);
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return false;
  const std::string_view extension = Extension(kind);
  // errno is cleared so a null from readdir can tell the end of the listing from an error.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    // The match is case-sensitive, and a name that is only the extension is skipped; names whose
    // digits differ in case or leading zeros yield the same number twice.
    if (name.size() <= extension.size() || !name.ends_with(extension)) continue;
    if (std::optional<std::uint32_t> number = NumberFromName(name)) numbers.push_back(*number);
  }
  int error = errno;
  ::closedir(listing);
  std::sort(numbers.begin(), numbers.end());
  // errno is put back after closedir so a failed return still carries the readdir error.
  errno = error;
  return error == 0;
}

}  // namespace ostrane
