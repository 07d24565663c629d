#pragma once

// The rows of one account, written and removed as a unit by the console's
// account editors: the [Users] row, its [DomainList] link, its post-group
// memberships ([GroupList]), the domains it may administer remotely
// ([AdminList]) and, for a forward account, its addresses ([Forwards]).
// Adding and deleting are each one transaction: a refusal or a database error
// leaves every row as it was. Database errors throw CDBException.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane {
class CDatabase;
}

namespace ostrane::console {

// [Users].[Type].
enum AccountType : unsigned char { AccountUser = 0, AccountForward = 1, AccountAutoResponder = 2 };

// The [Users] columns the editors set. Which of them an account kind writes is
// decided by its type (see AddAccount and UpdateAccount); Birthdate is never
// written by the console.
struct AccountFields {
  AccountType type = AccountUser;
  std::string userName;
  std::string password;
  std::string title;
  std::string firstName;
  std::string middleName;
  std::string lastName;
  std::string workPhone;
  std::string homePhone;
  std::string address1;  // auto responder: the introduction text
  std::string address2;  // auto responder: the path of the message file
  std::string city;      // auto responder: the reply subject
  std::string stateProvince;
  std::string postalCode;
  std::string country;
  std::string billAccountNum;
  std::string billAmount;
  std::string billBalance;
  std::string billBankName;
  std::string billBankUser;
  std::string billCard;
  std::string billComment;
  std::string billExpiry;
  std::string billNum;
  std::string billRouting;
  std::string billUser;
  bool billMonthly = false;
  long diskLimit = 0;
  bool disable = false;
  bool remoteAdmin = false;
  bool storeToDisk = false;
};

// An account with what belongs to it besides its [Users] row.
struct AccountRows {
  AccountFields fields;
  std::vector<std::string> groups;        // post-group names (user accounts)
  std::vector<std::string> adminDomains;  // administered domain names (user accounts)
  std::vector<std::string> forwards;      // forward addresses (new forward accounts)
};

// Refusal texts the editors show.
inline constexpr char kDuplicateAccountText[] = "Duplicate user. Within each domain a user MUST be unique.";
inline constexpr char kInvalidAccountNameText[] =
    "This name cannot be used for an account: it must not be empty, \".\" or \"..\", "
    "and must not contain '/', '\\' or NUL characters.";

// The refusal text for an administered domain that has no [Domain] row.
std::string UnknownAdminDomainText(std::string_view name);

// The refusal text for a value longer than a column holds ("Please enter no more
// than 255 characters."), or nothing when every value fits.
std::optional<std::string> CheckTextLength(std::string_view text, std::size_t limit = 255);
std::optional<std::string> CheckFieldLengths(const AccountFields& fields);
// The refusal text for a name the servers cannot serve, or nothing.
std::optional<std::string> CheckAccountName(std::string_view name);

// The key of the first [Domain] row of that name (any letter case), or nothing.
std::optional<long> DomainIdByName(CDatabase& db, std::string_view name);
// The first administered-domain name that has no [Domain] row, or nothing.
std::optional<std::string> FirstUnknownDomain(CDatabase& db, const std::vector<std::string>& names);
// True when the domain already holds an account of that name (any letter case).
bool IsDuplicateAccount(CDatabase& db, std::string_view name, long domainId);

// What AddAccount did: the new account's key, or the refusal text.
struct AddedAccount {
  long id = 0;
  std::string refusal;
  bool Added() const { return id != 0; }
};

// Adds the account to the domain in one transaction: refused (nothing written)
// for a name the servers cannot serve, a duplicate in the domain, a value over
// 255 characters, an unknown domain or an unknown administered domain. Group
// names without a [Groups] row are skipped.
AddedAccount AddAccount(CDatabase& db, long domainId, const AccountRows& account);

// The refusal of UpdateAccount when the account has been deleted meanwhile.
inline constexpr char kAccountGoneText[] = "The account no longer exists.";

// Rewrites the stored account `id` of `domainId` from the editor's values (the
// columns of its kind; name, type and Birthdate stay), and for a user account
// replaces its memberships and administered domains. One transaction. Returns
// the refusal text, or nothing when written. An account that no longer exists
// is refused.
std::optional<std::string> UpdateAccount(CDatabase& db, long id, long domainId, const AccountRows& account);

// Deletes account `id` in one transaction: its [Users] row, every [DomainList]
// link of it (found by UserID), its [GroupList] and [AdminList] rows and, for a
// forward account, its [Forwards] rows. False, deleting nothing, when there is
// no such account.
bool DeleteAccount(CDatabase& db, long id);

}  // namespace ostrane::console
