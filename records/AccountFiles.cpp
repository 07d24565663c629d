/*
 * Checks on the files an account's rows point to in its domain's directory. Both public checks
 * first look up the domain's Dir column. One moves aside the mail an earlier account of the same
 * name left behind. The other accepts an auto-responder text file only inside that directory. Each
 * returns a refusal text, or nothing when the step may go ahead.
 */
#include "records/AccountFiles.h"

#include "mailstore/DomainDirectory.h"
#include "mailstore/MailboxFile.h"
#include "mailstore/MailboxSetAside.h"
#include "records/Database.h"
#include "records/Domains.h"
#include "records/SqlText.h"

#include <filesystem>
#include <system_error>

namespace ostrane {
namespace {

// Gives an empty string when no domain row has that ID; callers take that as a domain without a
// directory.
std::string DomainDirectory(CDatabase& db, long domainId) {
  CDomains domain(&db, {"ID", "Dir"});
  domain.m_strFilter = FormatFilter("ID = %ld", domainId);
  domain.Open();
  return domain.IsEOF() ? std::string() : domain.m_Dir;
}

}  // namespace

std::string EarlierMailNotSetAsideText(std::string_view name, std::string_view dir) {
  return "The mail an earlier account \"" + std::string(name) + "\" left in \"" + std::string(dir) +
         "\" could not be moved aside (its mailbox is in use, cannot be renamed, or is a directory or link, not a "
         "file).";
}

std::optional<std::string> SetAsideEarlierMail(CDatabase& db, long domainId, std::string_view name) {
  const std::string dir = DomainDirectory(db, domainId);
  if (dir.empty()) return std::nullopt;
  const SetAsideResult result = SetAsideEarlierMailbox(dir, name, SetAsideWait());
  // A name that cannot name a mailbox has no files to hand over.
  if (result.status.ok() || result.status.error == StoreError::kInvalidName) return std::nullopt;
  // Any other store error becomes the refusal, and the account must then not be added.
  return EarlierMailNotSetAsideText(name, dir);
}

std::optional<std::string> CheckReplyTextFile(CDatabase& db, long domainId, const std::string& path) {
  if (path.empty()) return std::nullopt;
  const std::string dir = DomainDirectory(db, domainId);
  // A file inside the domain's directory passes without further checks.
  if (FileInsideDirectory(path, dir)) return std::nullopt;
  // Which refusal: the name the path leads to, links followed.
  std::error_code error;
  // A relative path is taken from the domain's directory, so "reply.txt" in "/mail/ex" becomes
  // "/mail/ex/reply.txt".
  const std::filesystem::path typed = std::filesystem::path(path).is_absolute() ? path : dir + "/" + path;
  // If resolving fails, the error skips the mail-file test and the outside-directory refusal is
  // given.
  const std::filesystem::path file = std::filesystem::weakly_canonical(typed, error);
  if (!error && IsMailStoreFileName(file.filename().string())) return std::string(kReplyFileIsMailText) + ".";
  return std::string(kReplyFileOutsideText) + " (" + dir + ").";
}

}  // namespace ostrane
