#pragma once

// The rows of a whole domain, written and removed the same way by every program
// that adds or deletes domains (the administration server, the console, the
// installation wizard).

#include <cstddef>
#include <optional>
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

// Adds the [Domain] row and, linked to it in [DomainList], the accounts
// "postmaster" and "root", in the given order, each with its own password made
// at random (MakeRandomPassword): no published password opens a new domain's
// mail. Administrators read and change them as any account's. There
// is no check for a domain of the same name, and no directory is made. Returns
// the new domain's ID, or nullopt when the row had nothing to write (every field
// empty) and so nothing was added. One transaction: on a database error (thrown
// as CDBException) nothing is added.
std::optional<long> AddDomainWithBuiltInAccounts(CDatabase& db, const DomainFields& fields,
                                                 BuiltInAccountOrder order);

// What DeleteDomainRows removed.
struct DeletedDomain {
  long id = 0;                // the deleted [Domain] row's key
  std::size_t accounts = 0;  // accounts that were linked to it
};

// Deletes the first [Domain] row of that name (compared without regard to case)
// and every account linked to it: its [Users] row, every [DomainList] link of
// the account, its [GroupList] memberships and, for a forward account, its
// [Forwards] addresses. [Banns], [Blocks] and [AdminList] rows stay: keys are
// never reused, so no later domain or account inherits them. Returns nullopt,
// deleting nothing, when no domain has that name. One transaction: on a
// database error (thrown as CDBException) nothing is deleted.
std::optional<DeletedDomain> DeleteDomainRows(CDatabase& db, std::string_view name);

}  // namespace ostrane
