#include "records/DomainRows.h"

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "records/AccountType.h"
#include "records/Database.h"
#include "records/DomainList.h"
#include "records/Domains.h"
#include "records/FastUserDelete.h"
#include "records/ImmediateTransaction.h"
#include "records/OsUserProps.h"
#include "records/RandomPassword.h"
#include "records/SqlText.h"

namespace ostrane {
namespace {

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
  if (account.forward) db.ExecuteSQL(FormatFilter("delete from [Forwards] where [ID] = %ld", account.userId));
}

}  // namespace

std::optional<long> AddDomainWithBuiltInAccounts(CDatabase& db, const DomainFields& fields,
                                                 BuiltInAccountOrder order) {
  CImmediateTransaction transaction(db);
  CDomains domain(&db, {"ID", "Name", "IP", "Dir", "EmailLimit"});
  domain.AddNew();
  domain.m_Name = fields.name;
  domain.m_IP = fields.ip;
  domain.m_Dir = fields.dir;
  domain.m_EmailLimit = fields.emailLimit;
  if (!domain.Update()) return std::nullopt;
  const long domainId = domain.m_ID;

  std::array<const char*, 2> names{"postmaster", "root"};
  if (order == BuiltInAccountOrder::RootFirst) std::swap(names[0], names[1]);
  for (const char* name : names) AddBuiltInAccount(db, name, domainId);
  transaction.Commit();
  return domainId;
}

std::optional<DeletedDomain> DeleteDomainRows(CDatabase& db, std::string_view name) {
  CImmediateTransaction transaction(db);
  CDomains domain(&db, {"ID"});
  domain.m_strFilter = FormatFilter("Name = '%s'", name);
  domain.Open();
  if (domain.IsEOF()) return std::nullopt;

  DeletedDomain deleted{domain.m_ID, 0};
  domain.Delete();
  const std::vector<Account> accounts = AccountsOfDomain(db, deleted.id);
  for (const Account& account : accounts) DeleteAccountRows(db, account);
  deleted.accounts = accounts.size();
  transaction.Commit();
  return deleted;
}

}  // namespace ostrane
