#pragma once

// The rows of a whole domain, written and removed the same way by every program
// that adds or deletes domains (the administration server, the console, the
// installation and domain wizards), with the one check they all make before a
// domain's name or directory is stored.

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrane {

class CDatabase;

// Which of the two built-in accounts, "postmaster" and "root", is added first
// (and so gets the lower key).
enum class BuiltInAccountOrder { PostmasterFirst, RootFirst };

// The values of a new [Domain] row.
struct DomainFields {
  std::string name;
  std::string ip;
  std::string dir;
  long emailLimit = 0;  // 0: no limit of accounts
};

// Why a domain's values are not stored.
enum class DomainRefusal {
  kNone,
  kNameMissing,           // the name is empty or blank
  kAddressMissing,        // the IP address is empty or blank
  kDirectoryNotAbsolute,  // the directory is not an absolute path
  kNameTaken,             // another domain has the name (letter case aside)
  kDirectoryTaken,        // another domain keeps its mail in the directory
  kDirectoryInsideOther,  // the directory lies inside another domain's
  kDirectoryHoldsOther,   // another domain's directory lies inside it
  kQueueDirectory,        // it is, holds or lies inside the queue directory
  kMailboxNotSetAside,    // mail files a built-in account would be handed could not be moved aside
  kDomainGone,            // the domain being changed no longer exists
};

// The outcome of CheckDomainFields, and why a write was refused.
struct DomainCheck {
  DomainRefusal refusal = DomainRefusal::kNone;
  std::string dir;    // the directory in its stored (normal) form
  std::string other;  // the other domain's name, the queue directory, or the account whose mail stayed

  bool Accepted() const { return refusal == DomainRefusal::kNone; }
  // The refusal in words, without a line ending; empty when accepted.
  std::string Text() const;
};

// Checks the values a domain is to have: a name and an IP address that are not
// blank; an absolute directory (it is normalised, see NormalDomainDirectory);
// no other domain may have the name, compared without regard to letter case,
// or use the directory (stored directories are normalised too before they are
// compared, and an existing directory that is another's under a second name
// counts as taken). Nor may the directory hold another domain's or lie inside
// one, or hold, be or lie inside the queue directory stored in [Admin]: an
// auto-responder's text file may be any file of its domain's directory, and a
// new account's earlier mail is moved aside there, so a directory that reaches
// into another's would hand out or move that domain's mail or the queued
// messages (compared as by IsWithinDirectory, links and all). `ownId`: the
// domain being changed, whose own row is no "other" domain; 0 when adding.
// The limit of accounts is not looked at. Throws CDBException on a database
// error.
DomainCheck CheckDomainFields(CDatabase& db, const DomainFields& fields, long ownId = 0);

// The refusal kQueueDirectory when the directory `dir` is, holds or lies inside
// `queueDir` (for a queue directory that is about to be stored); accepted, with
// `dir` in normal form, otherwise and when `queueDir` is empty.
DomainCheck CheckApartFromQueue(std::string_view dir, std::string_view queueDir);

// What AddDomainWithBuiltInAccounts did.
struct AddedDomain {
  long id = 0;        // the new domain's ID; 0 when nothing was added
  DomainCheck check;  // the refusal, when the check refused the values
};

// Adds the [Domain] row (its directory in normal form) and, linked to it in
// [DomainList], the accounts "postmaster" and "root", in the given order, each
// with its own password made at random (MakeRandomPassword): no published
// password opens a new domain's mail. Refused, adding nothing, when
// CheckDomainFields refuses the values. Mail files an earlier account named
// "postmaster" or "root" left in the directory are moved aside first (see
// SetAsideEarlierMailbox); when they cannot be, nothing is added. No directory
// is made. id 0 with an accepted check: the row had nothing to write. One
// transaction: on a database error (thrown as CDBException) nothing is added.
AddedDomain AddDomainWithBuiltInAccounts(CDatabase& db, const DomainFields& fields, BuiltInAccountOrder order);

// Changes the [Domain] row `id` to `fields` (directory in normal form) after
// the same check, the domain's own name and directory being no conflict. One
// transaction. Refused with kDomainGone when the row no longer exists.
DomainCheck UpdateDomainRow(CDatabase& db, long id, const DomainFields& fields);

// What a deletion did.
struct DeletedDomain {
  enum class Outcome { kDeleted, kNotFound, kAmbiguous };
  Outcome outcome = Outcome::kNotFound;
  long id = 0;                // the deleted [Domain] row's key
  std::size_t accounts = 0;  // accounts that were linked to it
};

// Deletes the [Domain] row `id` and every account linked to it: its [Users]
// row, every [DomainList] link of the account, its [GroupList] memberships and,
// for a forward account, its [Forwards] addresses. [Banns], [Blocks] and
// [AdminList] rows stay: keys are never reused, so no later domain or account
// inherits them; the mailbox files stay too. kNotFound, deleting nothing, when
// there is no such row. One transaction: on a database error (thrown as
// CDBException) nothing is deleted.
DeletedDomain DeleteDomainRowsById(CDatabase& db, long id);

// The same for the domain of that name (compared without regard to case).
// When two rows hold the name, which one is meant cannot be told: kAmbiguous,
// and nothing is deleted.
DeletedDomain DeleteDomainRows(CDatabase& db, std::string_view name);

}  // namespace ostrane
