#include "console/DomainAccounts.h"

#include "records/OdbcStatement.h"

#include <algorithm>

namespace ostrane::console {

// CROSS JOIN keeps [DomainList] outer whatever the statistics say. The rows
// are put in order here, not by the database: an ORDER BY on the account
// would tempt the planner to walk every link in account order.
const char kDomainAccountsSql[] =
    "SELECT [Users].[ID], [Users].[UserName], [Users].[Type] "
    "FROM [DomainList] CROSS JOIN [Users] ON [Users].[ID] = [DomainList].[UserID] "
    "WHERE [DomainList].[DomainID] = ?";

std::vector<DomainAccount> DomainAccounts(CDatabase& database, long domainId) {
  OdbcStatement statement(database, kDomainAccountsSql);
  statement.Run({static_cast<long long>(domainId)});
  std::vector<DomainAccount> accounts;
  while (statement.Fetch()) {
    accounts.push_back({static_cast<long>(statement.GetInteger(1).value_or(0)), statement.GetText(2).value_or(""),
                        static_cast<int>(statement.GetInteger(3).value_or(-1))});
  }
  std::ranges::sort(accounts, {}, &DomainAccount::id);
  return accounts;
}

}  // namespace ostrane::console
