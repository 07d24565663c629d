// The accounts the Users tree lists for a domain, on a database with many
// accounts in many domains: the domain's own, in the order they were made,
// found through the domain's links, never by reading every account.

#include "console/DomainAccounts.h"
#include "console/tests/ConsoleTestFixture.h"
#include "records/Database.h"
#include "records/OdbcStatement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrane::console {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;

// 3,000 accounts spread over six domains beside the seeded one, with the
// statistics a busy installation would have gathered.
class DomainAccountsTest : public testsupport::ConsoleTest {
 protected:
  DomainAccountsTest() {
    db.RunScript(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6)\n"
        "INSERT INTO [Domain] ([Name], [IP], [Dir]) SELECT 'd' || i || '.test', '10.0.0.' || i, '/tmp/d' || i FROM n;\n"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)\n"
        "INSERT INTO [Users] ([UserName], [Type]) SELECT 'user' || i, i % 3 FROM n;\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) SELECT [ID], 2 + [ID] % 6 FROM [Users] "
        "WHERE [UserName] LIKE 'user%';\n"
        "ANALYZE;\n");
    database.OpenEx("DSN=Ostrane");
  }

  CDatabase database;
};

TEST_F(DomainAccountsTest, ListsTheDomainsOwnAccountsThroughItsLinks) {
  const long domain = std::stol(QueryText("SELECT [ID] FROM [Domain] WHERE [Name] = 'd3.test'"));
  std::vector<std::string> expected;
  OdbcStatement own(database);
  own.ExecuteDirect("SELECT [Users].[UserName] FROM [Users] JOIN [DomainList] ON [UserID] = [Users].[ID] "
                    "WHERE [DomainID] = " + std::to_string(domain) + " ORDER BY [Users].[ID]");
  while (own.Fetch()) expected.push_back(own.GetText(1).value_or(""));
  ASSERT_EQ(expected.size(), 500u);

  std::vector<std::string> listed;
  for (const DomainAccount& account : DomainAccounts(database, domain)) listed.push_back(account.userName);
  EXPECT_EQ(listed, expected);

  // The plan starts from the domain's links and looks each account up by its
  // key: the rows read are the domain's, whatever the other domains hold.
  OdbcStatement plan(database, std::string("EXPLAIN QUERY PLAN ") + kDomainAccountsSql);
  plan.Run({static_cast<long long>(domain)});
  std::vector<std::string> steps;
  while (plan.Fetch()) steps.push_back(plan.GetText(4).value_or(""));
  EXPECT_THAT(steps, Contains(AllOf(HasSubstr("SEARCH DomainList"), HasSubstr("INDEX DomainList by domain"))));
  EXPECT_THAT(steps, Contains(AllOf(HasSubstr("SEARCH Users"), HasSubstr("PRIMARY KEY"))));
  EXPECT_THAT(steps, Each(Not(HasSubstr("SCAN")))) << ::testing::PrintToString(steps);
}

}  // namespace
}  // namespace ostrane::console
