/*
 * Checks that the data source can be reached through several forms of connect string, with both
 * Open and OpenEx. Failures must throw CDBException with the driver's text and leave the
 * connection closed. A missing database file must stay missing rather than be created, and a
 * failed statement must leave the connection usable. Fixtures made one after another in one
 * process must each reach their own file.
 */
#include <gtest/gtest.h>

#include "records/DBException.h"
#include "records/Database.h"
#include "records/Domains.h"
#include "testing/TestDatabase.h"

namespace ostrane {
namespace {

using testing::TestDatabase;

// The parameter is the connect string for the test.
class ConnectTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ConnectTest, ConnectStringReachesTheDataSource) {
  TestDatabase fixture;
  fixture.SeedFirstInstallation();
  CDatabase database;
  // Opening must succeed and the seeded domain must be readable through that connection before it
  // is closed again.
  ASSERT_TRUE(database.OpenEx(GetParam(), CDatabase::noOdbcDialog));
  EXPECT_TRUE(database.IsOpen());
  CDomains domains(&database);
  domains.Open();
  ASSERT_FALSE(domains.IsEOF());
  EXPECT_EQ(domains.m_Name, "example.test");
  domains.Close();
  database.Close();
  EXPECT_FALSE(database.IsOpen());
}

// The last string differs from the third only in the letter case of the DSN and must connect just
// the same.
INSTANTIATE_TEST_SUITE_P(EveryConnectString, ConnectTest,
                         ::testing::Values("ODBC;DSN=Ostrane", "DSN=Ostrane;UID=admin;PWD=;",
                                           "DSN=Ostrane;UID=;PWD=;", "DSN=OSTRANE;UID=;PWD=;"));

TEST(Connect, PlainOpenAndDefaultOptionsWork) {
  TestDatabase fixture;
  CDatabase plain;
  EXPECT_TRUE(plain.Open("ODBC;DSN=Ostrane"));
  CDatabase extended;
  EXPECT_TRUE(extended.OpenEx("DSN=Ostrane;UID=admin;PWD=;"));
}

TEST(Connect, UnknownDataSourceThrowsWithTheDriverManagersText) {
  TestDatabase fixture;
  CDatabase database;
  try {
    database.OpenEx("DSN=Nowhere;UID=;PWD=;", CDatabase::noOdbcDialog);
    FAIL() << "connect succeeded";
  } catch (const CDBException& e) {
    EXPECT_FALSE(e.m_strError.empty());
    // what() must give back exactly the text stored in m_strError.
    EXPECT_STREQ(e.what(), e.m_strError.c_str());
  }
  EXPECT_FALSE(database.IsOpen());
}

TEST(Connect, MissingDatabaseFileIsAnErrorNotANewEmptyDatabase) {
  TestDatabase fixture;
  // The file is removed before connecting; OpenEx must throw and must not create a new file.
  std::filesystem::remove(fixture.DatabaseFile());
  CDatabase database;
  EXPECT_THROW(database.OpenEx("DSN=Ostrane"), CDBException);
  EXPECT_FALSE(std::filesystem::exists(fixture.DatabaseFile()));
}

TEST(Connect, FixturesOfOneProcessEachReachTheirOwnFile) {
  for (const char* name : {"first.test", "second.test"}) {
    TestDatabase fixture;
    testing::FirstInstallation values;
    values.domainName = name;
    fixture.SeedFirstInstallation(values);
    // Built without a connection, yet it must read the domain seeded by the current fixture, so
    // each loop pass reaches a different file.
    CDomains domains;
    domains.Open();
    ASSERT_FALSE(domains.IsEOF());
    EXPECT_EQ(domains.m_Name, name);
  }
}

TEST(Connect, StatementErrorCarriesTheDriverText) {
  TestDatabase fixture;
  CDatabase database;
  database.OpenEx("DSN=Ostrane;UID=;PWD=;", CDatabase::noOdbcDialog);
  try {
    database.ExecuteSQL("delete frm nowhere");
    FAIL() << "statement succeeded";
  } catch (const CDBException& e) {
    EXPECT_NE(e.m_strError.find("syntax error"), std::string::npos) << e.m_strError;
  }
  // A statement that fails to parse leaves the connection open, and the next statement on it runs.
  EXPECT_TRUE(database.IsOpen());  // the connection stays usable
  EXPECT_NO_THROW(database.ExecuteSQL("delete from `Event Log`"));
}

}  // namespace
}  // namespace ostrane
