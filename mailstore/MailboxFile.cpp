/*
 * Builds the paths of one account's mail files from a domain directory and an account name,
 * refusing names that could reach outside that directory, and tells store file names apart from
 * others.
 */
#include "mailstore/MailboxFile.h"

namespace ostrane {

std::string WithoutTrailingSeparators(std::string_view dir) {
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
  return std::string(dir);
}

std::string DirectoryPath(std::string_view dir) {
  std::string trimmed = WithoutTrailingSeparators(dir);
  // A directory made only of separators, such as "//", trims to empty; it becomes "/" so the root
  // is kept, while an empty input stays empty.
  if (trimmed.empty() && !dir.empty()) trimmed.push_back('/');
  return trimmed;
}

bool IsMailStoreFileName(std::string_view fileName) {
  constexpr std::string_view kKept = ".kept-";
  for (std::string_view extension : {".box", ".vyn", ".lck", ".pop", ".knl", ".tad"}) {
    // The search starts at 1 so a bare extension such as ".box" has no user part and is refused;
    // every occurrence is tried, so "a.box.box" matches at its second one.
    for (std::size_t at = fileName.find(extension, 1); at != std::string_view::npos;
         at = fileName.find(extension, at + 1)) {
      const std::string_view rest = fileName.substr(at + extension.size());
      if (rest.empty() || rest.starts_with(kKept)) return true;
    }
  }
  return false;
}

bool MailboxFile::IsValidAccountName(std::string_view user) {
  if (user.empty() || user == "." || user == "..") return false;
  // The three-byte view puts NUL among the searched characters; a plain literal would end before
  // it.
  return user.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<MailboxFile> MailboxFile::For(std::string_view domainDir, std::string_view user) {
  if (domainDir.empty() || !IsValidAccountName(user)) return std::nullopt;
  return MailboxFile(WithoutTrailingSeparators(domainDir), std::string(user));
}

std::string MailboxFile::Path(const char* extension) const {
  return directory_ + "/" + user_ + extension;
}

}  // namespace ostrane
