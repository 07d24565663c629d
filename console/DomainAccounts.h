#pragma once

// The accounts of one domain, as the Users tree lists them. The query starts
// from the domain's links ([DomainList by domain]) and looks up each account by
// its key, so a domain's listing reads that domain's accounts only, however
// many other domains hold. (The [QueryUsers] view keeps [Users] outer for the
// servers' look-ups by name, which makes a listing by domain read every account.)

#include <string>
#include <vector>

namespace ostrane {
class CDatabase;
}

namespace ostrane::console {

struct DomainAccount {
  long id = 0;
  std::string userName;
  int type = 0;
};

// The statement, with one '?' for the domain's ID.
extern const char kDomainAccountsSql[];

// The domain's accounts in the order they were made (by ID).
std::vector<DomainAccount> DomainAccounts(CDatabase& database, long domainId);

}  // namespace ostrane::console
