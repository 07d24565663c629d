#pragma once

// A domain's mail directory, made by every program that adds a domain or moves
// one to another directory. A domain's mail is kept there: without it every
// delivery to the domain and every login to its mailboxes fails.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrane {

struct DomainDirectoryResult {
  bool ok = false;       // the directory is there now
  bool created = false;  // this call made it (undo with RemoveCreatedDomainDirectory)
  int error = 0;         // errno of the failure; ENOTDIR when the name is taken by something else
};

// The refusal of a directory that is not absolute: a relative one would be
// resolved against whatever directory each program happens to start in.
inline constexpr char kAbsolutePathText[] = "Please enter the directory as an absolute path, beginning with '/'.";

// `dir` in the one form a domain directory is stored in, so that two spellings
// of one directory compare equal: absolute, without "." or ".." parts or
// repeated separators, and without a trailing '/' ("/" itself stays "/").
// ".." is taken by the text alone (above "/" is "/"). Nothing for a path that
// is not absolute.
std::optional<std::string> NormalDomainDirectory(std::string_view dir);

// True when `a` and `b` name one directory: equal normal forms, or, when both
// exist, the same directory on disk (a link to another domain's directory).
bool IsSameDirectory(std::string_view a, std::string_view b);

// True when `inner` is `outer` or lies anywhere below it, so that whoever may
// name files in `outer` reaches everything in `inner`. Compared in normal
// form, then with the links of the parts that exist resolved, then, walking
// up from `inner`, as the same directory on disk as `outer` (a second mount of
// one directory). False when either path is not absolute.
bool IsWithinDirectory(std::string_view inner, std::string_view outer);

// Makes the last level of `dir` (mode 0750: mailboxes are private); the levels
// above must exist. A directory that is already there stays as it is.
DomainDirectoryResult MakeDomainDirectory(const std::string& dir);

// Removes a directory MakeDomainDirectory created, when the domain it was made
// for was not added after all. Only an empty directory goes.
void RemoveCreatedDomainDirectory(const std::string& dir, const DomainDirectoryResult& made);

// The file `path` names when it is a regular file inside `domainDir`, links
// followed on both sides, and not one of the mail store's own files (see
// IsMailStoreFileName); a relative path is taken within the directory.
// Nothing otherwise. The SMTP server mails such a file to whoever writes to an
// auto-responder and runs with every right, so only files the domain's
// directory holds may be named, and never an account's mail.
std::optional<std::filesystem::path> FileInsideDirectory(const std::string& path, const std::string& domainDir);

// The refusal of an auto-responder text file outside its domain's directory.
inline constexpr char kReplyFileOutsideText[] =
    "The auto-responder's text file must be an existing file inside the domain's directory";
// The refusal of an auto-responder text file that is an account's mail file.
inline constexpr char kReplyFileIsMailText[] = "The auto-responder's text file must not be an account's mail file";

}  // namespace ostrane
