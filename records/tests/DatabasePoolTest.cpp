// Connections lent by the pool: reused when given back, never more idle or
// open than its limits, and a broken one is not lent again.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "records/DBException.h"
#include "records/DatabasePool.h"
#include "records/OdbcStatement.h"
#include "testing/TestDatabase.h"

namespace ostrane {
namespace {

constexpr char kConnect[] = "DSN=Ostrane;UID=;PWD=;";

long long CountDomains(CDatabase& db) {
  OdbcStatement statement(db);
  statement.ExecuteDirect("SELECT count(*) FROM [Domain]");
  return statement.Fetch() ? statement.GetInteger(1).value_or(-1) : -1;
}

TEST(DatabasePoolTest, LendsWithinItsLimitsAndKeepsAFewIdle) {
  testing::TestDatabase database;
  database.SeedFirstInstallation();
  DatabasePool pool(kConnect, DatabasePool::Limits{2, 4, std::chrono::milliseconds(0), 256});

  std::vector<DatabasePool::Lease> leases;
  std::set<CDatabase*> lent;
  for (int i = 0; i < 4; ++i) {
    leases.push_back(pool.Acquire());
    EXPECT_EQ(CountDomains(*leases.back()), 1);
    lent.insert(&*leases.back());
  }
  EXPECT_EQ(lent.size(), 4u);  // never the same connection to two users
  EXPECT_EQ(pool.OpenCount(), 4u);
  EXPECT_THROW(pool.Acquire(), CDBException);  // all four lent: no fifth

  leases.clear();
  EXPECT_EQ(pool.IdleCount(), 2u);
  EXPECT_EQ(pool.OpenCount(), 2u);

  DatabasePool::Lease again = pool.Acquire();
  EXPECT_EQ(lent.count(&*again), 1u);  // an idle one, not a new one
  EXPECT_EQ(CountDomains(*again), 1);
  CDatabase* broken = &*again;
  again.Discard();
  EXPECT_FALSE(again);
  EXPECT_EQ(pool.OpenCount(), 1u);
  DatabasePool::Lease other = pool.Acquire();
  EXPECT_NE(&*other, broken);
  other.Release();
  EXPECT_EQ(pool.IdleCount(), 1u);
}

TEST(DatabasePoolTest, ConnectFailureLendsNothing) {
  testing::TestDatabase database;
  DatabasePool pool("DSN=NoSuchSource;", DatabasePool::Limits{1, 1, std::chrono::milliseconds(0), 0});
  EXPECT_THROW(pool.Acquire(), CDBException);
  EXPECT_THROW(pool.Acquire(), CDBException);  // the failed one was not counted as lent
  EXPECT_EQ(pool.OpenCount(), 0u);
}

}  // namespace
}  // namespace ostrane
