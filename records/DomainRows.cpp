/*
 * Writes and removes whole domains. CheckDomainFields compares a domain's name and directory with
 * every other [Domain] row and with each queue directory in [Admin]. The add, update and delete
 * functions each run in one immediate transaction and commit only when they reach Commit, so an
 * early return commits nothing. Adding first moves aside earlier postmaster and root mail files,
 * then writes the domain row and those two accounts with their [DomainList] links. Deleting finds
 * the domain's accounts through their links and removes each account's rows with plain delete
 * statements.
 */
#include "records/DomainRows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <utility>
#include <vector>

#include "mailstore/DomainDirectory.h"
#include "mailstore/MailboxSetAside.h"
#include "records/AccountFiles.h"
#include "records/AccountType.h"
#include "records/Database.h"
#include "records/DomainList.h"
#include "records/Domains.h"
#include "records/FastUserDelete.h"
#include "records/ImmediateTransaction.h"
#include "records/OsAdminProps.h"
#include "records/OsUserProps.h"
#include "records/RandomPassword.h"
#include "records/SqlText.h"

namespace ostrane {
namespace {

// The account's link uses the key that Update gave the new [Users] row, so the user row must be
// written first.
void AddBuiltInAccount(CDatabase& db, const char* name, long domainId) {
  OsUserProps user(&db, {"ID", "UserName", "Password", "Birthdate"});
  user.AddNew();
  user.m_UserName = name;
  user.m_Password = MakeRandomPassword();
  user.Update();
  CDomainList link(&db, {"ID", "UserID", "DomainID"});
  link.AddNew();
  link.m_UserID = user.m_ID;
  link.m_DomainID = domainId;
  link.Update();
}

// An account to delete; forward records whether its type is a forward account, which also has
// [Forwards] rows.
struct Account {
  long userId;
  bool forward;
};

std::vector<Account> AccountsOfDomain(CDatabase& db, long domainId) {
  CFastUserDelete members(&db, {"UserID", "Type"});
  members.m_strFilter = FormatFilter("DomainID = %ld", domainId);
  members.Open();
  std::vector<Account> accounts;
  std::set<long> seen;  // an account with two links to the domain is listed twice
  for (; !members.IsEOF(); members.MoveNext()) {
    if (seen.insert(members.m_UserID).second) accounts.push_back({members.m_UserID, members.m_Type == AccountForward});
  }
  return accounts;
}

// Every link of the account is removed, found by the link's UserID (not by the
// link's own key, which runs in step with the account's only by chance).
void DeleteAccountRows(CDatabase& db, const Account& account) {
  db.ExecuteSQL(FormatFilter("delete from [Users] where [ID] = %ld", account.userId));
  db.ExecuteSQL(FormatFilter("delete from [DomainList] where [UserID] = %ld", account.userId));
  db.ExecuteSQL(FormatFilter("delete from [GroupList] where [UserID] = %ld", account.userId));
  // The [Forwards] rows of an account are keyed by the account's ID.
  if (account.forward) db.ExecuteSQL(FormatFilter("delete from [Forwards] where [ID] = %ld", account.userId));
}

// Returns true for empty text as well as all-whitespace text, since all_of holds on an empty
// range.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Case is folded byte by byte with tolower, so only single-byte letters match across case.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

DomainCheck Refused(DomainRefusal refusal, std::string dir, std::string other) {
  return {refusal, std::move(dir), std::move(other)};
}

// Mail files earlier accounts of the built-in names left in the directory.
DomainCheck SetAsideBuiltInMailboxes(const std::string& dir) {
  // Stops at the first name whose files could not be moved; the refusal names that account in
  // other.
  for (const char* name : {"postmaster", "root"}) {
    if (!SetAsideEarlierMailbox(dir, name, SetAsideWait()).status.ok()) {
      return Refused(DomainRefusal::kMailboxNotSetAside, dir, name);
    }
  }
  return {DomainRefusal::kNone, dir, {}};
}

// Returns the default, kNotFound, when no row has the ID. The domain row is deleted before the
// accounts are listed; the listing filters [DomainList] by DomainID, whose links are still
// present, so it still finds them.
DeletedDomain DeleteDomainAndAccounts(CDatabase& db, long id) {
  CDomains domain(&db, {"ID"});
  domain.m_strFilter = FormatFilter("ID = %ld", id);
  domain.Open();
  if (domain.IsEOF()) return {};
  domain.Delete();
  const std::vector<Account> accounts = AccountsOfDomain(db, id);
  for (const Account& account : accounts) DeleteAccountRows(db, account);
  // The count is of distinct accounts, since AccountsOfDomain drops repeated links.
  return {DeletedDomain::Outcome::kDeleted, id, accounts.size()};
}

}  // namespace

// The message is built from the dir and other fields as Refused set them; the return after the
// switch covers a value outside the listed enumerators.
std::string DomainCheck::Text() const {
  switch (refusal) {
    case DomainRefusal::kNone: return {};
    case DomainRefusal::kNameMissing: return "Please enter the domain's name.";
    case DomainRefusal::kAddressMissing: return "Please enter the domain's IP address.";
    case DomainRefusal::kDirectoryNotAbsolute: return kAbsolutePathText;
    case DomainRefusal::kNameTaken: return "A domain named \"" + other + "\" already exists.";
    case DomainRefusal::kDirectoryTaken:
      return "The directory \"" + dir + "\" already holds the mail of the domain \"" + other + "\".";
    case DomainRefusal::kDirectoryInsideOther:
      return "The directory \"" + dir + "\" lies inside the directory of the domain \"" + other + "\".";
    case DomainRefusal::kDirectoryHoldsOther:
      return "The directory \"" + dir + "\" holds the directory of the domain \"" + other + "\".";
    case DomainRefusal::kQueueDirectory:
      return "The directory \"" + dir + "\" is, holds or lies inside the queue directory \"" + other + "\".";
    case DomainRefusal::kMailboxNotSetAside:
      return EarlierMailNotSetAsideText(other, dir);
    case DomainRefusal::kDomainGone: return "The domain no longer exists.";
  }
  return {};
}

DomainCheck CheckApartFromQueue(std::string_view dir, std::string_view queueDir) {
  // A directory that NormalDomainDirectory cannot normalise is compared as it was given.
  const std::string normal = NormalDomainDirectory(dir).value_or(std::string(dir));
  // Containment is tested both ways, so the same directory, one inside the queue directory, or one
  // holding it is refused; an empty queue directory refuses nothing.
  if (!queueDir.empty() && (IsWithinDirectory(normal, queueDir) || IsWithinDirectory(queueDir, normal))) {
    return Refused(DomainRefusal::kQueueDirectory, normal, std::string(queueDir));
  }
  return {DomainRefusal::kNone, normal, {}};
}

DomainCheck CheckDomainFields(CDatabase& db, const DomainFields& fields, long ownId) {
  // These early refusals carry the directory as given, since it is not yet normalised.
  if (IsBlank(fields.name)) return Refused(DomainRefusal::kNameMissing, fields.dir, {});
  if (IsBlank(fields.ip)) return Refused(DomainRefusal::kAddressMissing, fields.dir, {});
  const auto normal = NormalDomainDirectory(fields.dir);
  if (!normal) return Refused(DomainRefusal::kDirectoryNotAbsolute, fields.dir, {});
  CDomains domains(&db, {"ID", "Name", "Dir"});
  // Names are checked across all rows first, and Requery then restarts the scan for directories. A
  // name clash is therefore reported even when a directory clash sits in an earlier row.
  domains.Open();
  for (; !domains.IsEOF(); domains.MoveNext()) {
    if (domains.m_ID == ownId) continue;
    if (SameNameNoCase(domains.m_Name, fields.name)) return Refused(DomainRefusal::kNameTaken, *normal, domains.m_Name);
  }
  domains.Requery();
  for (; !domains.IsEOF(); domains.MoveNext()) {
    // Rows with no stored directory are skipped, so they never conflict.
    if (domains.m_ID == ownId || domains.m_Dir.empty()) continue;
    if (IsSameDirectory(domains.m_Dir, *normal)) {
      return Refused(DomainRefusal::kDirectoryTaken, *normal, domains.m_Name);
    }
    if (IsWithinDirectory(*normal, domains.m_Dir)) {
      return Refused(DomainRefusal::kDirectoryInsideOther, *normal, domains.m_Name);
    }
    if (IsWithinDirectory(domains.m_Dir, *normal)) {
      return Refused(DomainRefusal::kDirectoryHoldsOther, *normal, domains.m_Name);
    }
  }
  OsAdminProps admin(&db, {"QueDir"});
  admin.Open();
  // Each [Admin] row's queue directory is checked, and the first one that conflicts refuses the
  // values.
  for (; !admin.IsEOF(); admin.MoveNext()) {
    DomainCheck queue = CheckApartFromQueue(*normal, admin.m_QueDir);
    if (!queue.Accepted()) return queue;
  }
  return {DomainRefusal::kNone, *normal, {}};
}

AddedDomain AddDomainWithBuiltInAccounts(CDatabase& db, const DomainFields& fields, BuiltInAccountOrder order) {
  AddedDomain added;
  // Checked before any file is touched (no other domain's mailboxes are moved),
  // and again inside the transaction that writes the rows.
  added.check = CheckDomainFields(db, fields);
  if (!added.check.Accepted()) return added;
  // Files moved here stay moved aside even if the check inside the transaction then refuses.
  added.check = SetAsideBuiltInMailboxes(added.check.dir);
  if (!added.check.Accepted()) return added;

  CImmediateTransaction transaction(db);
  // This check is repeated inside the transaction, so it covers rows written by other connections
  // since the first check.
  added.check = CheckDomainFields(db, fields);
  if (!added.check.Accepted()) return added;
  CDomains domain(&db, {"ID", "Name", "IP", "Dir", "EmailLimit"});
  domain.AddNew();
  domain.m_Name = fields.name;
  domain.m_IP = fields.ip;
  domain.m_Dir = added.check.dir;
  domain.m_EmailLimit = fields.emailLimit;
  // A false Update returns before Commit, so nothing from this call is committed, and id stays 0.
  if (!domain.Update()) return added;
  const long domainId = domain.m_ID;

  std::array<const char*, 2> names{"postmaster", "root"};
  // RootFirst swaps the names, so root is inserted first and gets the lower key.
  if (order == BuiltInAccountOrder::RootFirst) std::swap(names[0], names[1]);
  for (const char* name : names) AddBuiltInAccount(db, name, domainId);
  transaction.Commit();
  added.id = domainId;
  return added;
}

DomainCheck UpdateDomainRow(CDatabase& db, long id, const DomainFields& fields) {
  CImmediateTransaction transaction(db);
  CDomains domain(&db, {"ID", "Name", "IP", "Dir", "EmailLimit"});
  domain.m_strFilter = FormatFilter("ID = %ld", id);
  domain.Open();
  // Whether the row still exists is checked inside the transaction, before the fields are checked.
  if (domain.IsEOF()) return Refused(DomainRefusal::kDomainGone, fields.dir, {});
  // Passing id as ownId keeps the row's own name and directory from counting as taken.
  DomainCheck check = CheckDomainFields(db, fields, id);
  if (!check.Accepted()) return check;
  domain.Edit();
  domain.m_Name = fields.name;
  domain.m_IP = fields.ip;
  domain.m_Dir = check.dir;
  domain.m_EmailLimit = fields.emailLimit;
  domain.Update();  // false only when nothing changed
  transaction.Commit();
  return check;
}

DeletedDomain DeleteDomainRowsById(CDatabase& db, long id) {
  CImmediateTransaction transaction(db);
  DeletedDomain deleted = DeleteDomainAndAccounts(db, id);
  // Only kDeleted is committed; kNotFound returns with nothing written.
  if (deleted.outcome == DeletedDomain::Outcome::kDeleted) transaction.Commit();
  return deleted;
}

DeletedDomain DeleteDomainRows(CDatabase& db, std::string_view name) {
  CImmediateTransaction transaction(db);
  CDomains domain(&db, {"ID"});
  domain.m_strFilter = FormatFilter("Name = '%s'", name);
  domain.Open();
  if (domain.IsEOF()) return {};
  const long id = domain.m_ID;
  // A second row with the name makes the result kAmbiguous, and nothing is deleted.
  domain.MoveNext();
  if (!domain.IsEOF()) return {DeletedDomain::Outcome::kAmbiguous, 0, 0};
  // The lookup is closed before the deletion, which works from the ID alone.
  domain.Close();
  DeletedDomain deleted = DeleteDomainAndAccounts(db, id);
  if (deleted.outcome == DeletedDomain::Outcome::kDeleted) transaction.Commit();
  return deleted;
}

}  // namespace ostrane
