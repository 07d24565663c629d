#pragma once

// Where one account's mail lives: in its domain's directory, the mailbox text
// "<user>.box", the index "<user>.vyn", the lock file "<user>.lck" (never
// renamed or removed), the two files a rewrite writes aside, "<user>.knl"
// (new index) and "<user>.tad" (new text), and the maildrop lock file
// "<user>.pop" that a POP3 session holds from its login to its end (never
// renamed or removed either).

#include <optional>
#include <string>
#include <string_view>

namespace ostrane {

class MailboxFile {
 public:
  // The mailbox of `user` in `domainDir` (trailing '/' and '\\' dropped);
  // nothing when the directory is empty or the name cannot name a mailbox
  // (see IsValidAccountName).
  static std::optional<MailboxFile> For(std::string_view domainDir, std::string_view user);
  // False for an empty name, ".", "..", and names holding '/', '\\' or NUL:
  // they would name a file outside the domain directory or no file at all.
  static bool IsValidAccountName(std::string_view user);

  const std::string& Directory() const { return directory_; }
  const std::string& User() const { return user_; }
  std::string TextPath() const { return Path(".box"); }
  std::string IndexPath() const { return Path(".vyn"); }
  std::string LockPath() const { return Path(".lck"); }
  std::string MaildropLockPath() const { return Path(".pop"); }
  std::string NewIndexPath() const { return Path(".knl"); }
  std::string NewTextPath() const { return Path(".tad"); }

 private:
  MailboxFile(std::string directory, std::string user)
      : directory_(std::move(directory)), user_(std::move(user)) {}
  std::string Path(const char* extension) const;

  std::string directory_;
  std::string user_;
};

// True for the name of a file the store keeps an account's mail in, or of one
// such file moved aside: "<user>" followed by one of the extensions above,
// alone or followed by ".kept-..." (see SetAsideEarlierMailbox).
bool IsMailStoreFileName(std::string_view fileName);

// `dir` without its trailing '/' and '\\' characters.
std::string WithoutTrailingSeparators(std::string_view dir);
// The same, but "/" for a directory made only of separators.
std::string DirectoryPath(std::string_view dir);

}  // namespace ostrane
