/*
 * Looks up POP3 accounts in the shared database while holding its lock. FindAccount resolves the
 * domain through FindDomain, then finds the user row and fills a PopAccount. CheckLogin later
 * reads the user, domain and password rows again by the stored IDs. Every filter is built with
 * FormatFilter. Each method catches database exceptions, traces them and returns an outcome
 * instead of throwing.
 */
#include "pop3/PopLogin.h"

#include "records/AccountType.h"

#include "records/DBException.h"
#include "records/Domains.h"
#include "records/OsUserProps.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"
#include "serverhost/TraceLog.h"

namespace ostrane {
namespace {

void TraceDatabaseError(const CDBException& e) { WriteSessionLog("%s", e.m_strError.c_str()); }

// Drops at most one final slash or backslash, so "mail/d1//" becomes "mail/d1/", and an empty
// string stays empty.
std::string WithoutOneTrailingSeparator(std::string dir) {
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

}  // namespace

bool PopLogin::FindDomain(const DomainKey& domain, long& domainId, std::string& directory) {
  try {
    auto db = database_.Lock();
    CDomains domains(db.get(), {"ID", "Name", "IP", "Dir"});
    // The domain is matched on the Name column or on the IP column, depending on how USER gave it.
    domains.m_strFilter = domain.by == DomainKey::By::kName ? FormatFilter("NAME = '%s'", domain.value)
                                                             : FormatFilter("IP = '%s'", domain.value);
    domains.Open();
    if (domains.IsEOF()) return false;
    domainId = domains.m_ID;
    directory = WithoutOneTrailingSeparator(domains.m_Dir);
    return true;
  } catch (const CDBException& e) {
    TraceDatabaseError(e);
    return false;
  }
}

UserOutcome PopLogin::FindAccount(const std::string& userName, const DomainKey& domain, PopAccount& account) {
  long domainId = 0;
  // The directory is written into account only when the domain is found. FindDomain also returns
  // false on a database error, so that case reports kNoDomain too.
  if (!FindDomain(domain, domainId, account.directory)) return UserOutcome::kNoDomain;
  try {
    auto db = database_.Lock();
    CQueryUsers users(db.get(), {"UserID", "DomainID", "UserName", "ID", "Type", "Disable"});
    users.m_strFilter = FormatFilter("Username = '%s' and DomainID = %ld", userName, domainId);
    users.Open();
    if (users.IsEOF()) return UserOutcome::kNoMailbox;
    // The checks run in this order, so a disabled auto-responder reports kAutoResponder, not
    // kDisabled.
    if (users.m_Type == AccountAutoResponder) return UserOutcome::kAutoResponder;
    if (users.m_Disable) return UserOutcome::kDisabled;
    account.userId = users.m_UserID;
    account.domainId = domainId;
    account.storedName = users.m_UserName;
    return UserOutcome::kAccepted;
  } catch (const CDBException& e) {
    TraceDatabaseError(e);
    return UserOutcome::kNoMailbox;
  }
}

PasswordOutcome PopLogin::CheckLogin(const PopAccount& account, const std::string& password, PopAccount& now) {
  try {
    auto db = database_.Lock();
    CQueryUsers link(db.get(), {"UserID", "DomainID", "UserName", "Type", "Disable"});
    link.m_strFilter = FormatFilter("UserID = %ld and DomainID = %ld", account.userId, account.domainId);
    link.Open();
    // Comparing the stored name turns an account renamed since USER into kNoAccount, even though
    // its ID still matches.
    if (link.IsEOF() || link.m_UserName != account.storedName) return PasswordOutcome::kNoAccount;
    if (link.m_Type == AccountAutoResponder || link.m_Disable) return PasswordOutcome::kNoAccount;

    CDomains domain(db.get(), {"ID", "Dir"});
    domain.m_strFilter = FormatFilter("ID = %ld", account.domainId);
    domain.Open();
    if (domain.IsEOF()) return PasswordOutcome::kNoAccount;

    OsUserProps user(db.get(), {"ID", "Password"});
    user.m_strFilter = FormatFilter("ID = %ld", account.userId);
    user.Open();
    if (user.IsEOF()) return PasswordOutcome::kNoAccount;
    // now is filled once every row is found, before the password comparison, so callers get the
    // fresh directory on kWrong as well as on kAccepted.
    now = account;
    now.directory = WithoutOneTrailingSeparator(domain.m_Dir);
    return user.m_Password == password ? PasswordOutcome::kAccepted : PasswordOutcome::kWrong;
  } catch (const CDBException& e) {
    TraceDatabaseError(e);
    return PasswordOutcome::kDatabaseError;
  }
}

}  // namespace ostrane
