// The schema: the older form, its patch statements, and the statements the
// programs run unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/DBException.h"
#include "records/OdbcStatement.h"
#include "records/OsMailProps.h"
#include "records/OsUserProps.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"
#include "testing/TestDatabase.h"

namespace ostrane {
namespace {

using testing::TestDatabase;

// Reads three columns of every row, each followed by '|', with NULL shown as NULL; queries with
// fewer columns pad with constants such as 0.
std::vector<std::string> Rows(CDatabase& db, const std::string& sql) {
  OdbcStatement statement(db);
  statement.ExecuteDirect(sql);
  std::vector<std::string> rows;
  while (statement.Fetch()) {
    std::string row;
    for (int column = 1; column <= 3; ++column) row += statement.GetText(column).value_or("NULL") + "|";
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> Layout(CDatabase& db) {
  std::vector<std::string> layout;
  for (const char* table : {"System", "Users", "QueryUsers"}) {
    for (const std::string& row : Rows(db, std::string("PRAGMA table_info(") + table + ")")) {
      layout.push_back(std::string(table) + ":" + row);
    }
  }
  return layout;
}

TEST(Schema, OlderDatabaseRefusesTheNewColumnsUntilPatched) {
  std::vector<std::string> patched;
  {
    // The older form lacks System.DisableReverseLookup and Users.StoreToDisk, so the classes that
    // bind every column fail at Open, and so does QueryUsers.
    TestDatabase fixture(TestDatabase::Schema::Older);
    fixture.SeedFirstInstallation();
    CDatabase db;
    db.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
    OsMailProps system(&db);
    EXPECT_THROW(system.Open(), CDBException);
    OsUserProps users(&db);
    EXPECT_THROW(users.Open(), CDBException);
    CQueryUsers query(&db);
    EXPECT_THROW(query.Open(), CDBException);

    // A program that binds only the older columns still reads them.
    OsMailProps olderColumns(&db, {"Host", "Domain", "NameServer", "LogSMTP"});
    olderColumns.Open();
    ASSERT_FALSE(olderColumns.IsEOF());
    EXPECT_EQ(olderColumns.m_Host, "mail.example.test");

    // The patch statements; ALTER TABLE ADD COLUMN always appends the column at the end of the
    // table.
    db.ExecuteSQL("ALTER TABLE System ADD COLUMN DisableReverseLookup YESNO");
    db.ExecuteSQL("ALTER TABLE Users ADD COLUMN StoreToDisk YESNO");
    // The same objects open after the patch; the new columns are NULL in existing rows and read as
    // false.
    system.Open();
    ASSERT_FALSE(system.IsEOF());
    EXPECT_FALSE(system.m_DisableReverseLookup);
    users.Open();
    ASSERT_FALSE(users.IsEOF());
    EXPECT_FALSE(users.m_StoreToDisk);
    query.Open();
    EXPECT_FALSE(query.IsEOF());
    // Taken inside the scope, so the older database is gone before the current one is made.
    patched = Layout(db);
  }
  TestDatabase current;
  CDatabase db;
  db.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
  // The patched layout must match the current schema exactly, column order included.
  EXPECT_EQ(Layout(db), patched);
}

TEST(Schema, ProgramsStatementsRunUnchanged) {
  TestDatabase fixture;
  fixture.SeedFirstInstallation();
  CDatabase db;
  db.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
  // Bracketed names, as the programs write them.
  db.ExecuteSQL("INSERT INTO [Event Log] (Action) VALUES ('CONN')");
  db.ExecuteSQL("INSERT INTO Banns (DomainID) VALUES (1)");
  db.ExecuteSQL("INSERT INTO Blocks (DomainID, [From]) VALUES (1, 'a@b.test')");
  db.ExecuteSQL("INSERT INTO AdminList (UserID, DomainID) VALUES (2, 1)");
  db.ExecuteSQL("INSERT INTO GroupList (UserID, GroupID, DomainID) VALUES (2, 1, 1)");

  // Backtick quoting and lower-case table names are also accepted, as the programs issue them.
  db.ExecuteSQL("delete from `Event Log`");
  db.ExecuteSQL(FormatFilter("delete from banns where domainid=%d", 1));
  db.ExecuteSQL(FormatFilter("delete from blocks where domainid=%d", 1));
  db.ExecuteSQL(FormatFilter("delete from AdminList where UserID=%ld", 2L));
  db.ExecuteSQL(FormatFilter("delete from GroupList where UserID=%ld", 2L));
  for (const char* table : {"[Event Log]", "Banns", "Blocks", "AdminList", "GroupList"}) {
    EXPECT_EQ(Rows(db, std::string("SELECT count(*), 0, 0 FROM ") + table),
              std::vector<std::string>{"0|0|0|"})
        << table;
  }
  // The database runs in write-ahead logging mode.
  EXPECT_EQ(Rows(db, "SELECT journal_mode, 0, 0 FROM pragma_journal_mode"),
            std::vector<std::string>{"wal|0|0|"});
}

TEST(Schema, FirstInstallationHasTheRowsTheServersRequire) {
  TestDatabase fixture;
  fixture.SeedFirstInstallation();
  CDatabase db;
  db.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
  // CheckQue >= 1 reads as 1, and the count of 1 requires exactly one Admin row.
  EXPECT_EQ(Rows(db, "SELECT CheckQue >= 1, QueDir, count(*) FROM Admin"),
            std::vector<std::string>{"1|" + fixture.QueueDir().string() + "|1|"});
  EXPECT_EQ(Rows(db, "SELECT Name, Num, 0 FROM Ports ORDER BY ID"),
            (std::vector<std::string>{"SMTP|25|0|", "POP3|110|0|", "Admin|998|0|"}));
  EXPECT_EQ(Rows(db, "SELECT Name, IP, Dir FROM Domain"),
            std::vector<std::string>{"example.test|127.0.0.1|" + fixture.MailDir("example.test").string() + "|"});
  // FastUserLookup lists the two seeded accounts, both in domain 1.
  EXPECT_EQ(Rows(db, "SELECT UserName, Password, DomainID FROM FastUserLookup ORDER BY ID"),
            (std::vector<std::string>{"postmaster|lorvex|1|", "root|lorvex|1|"}));
  EXPECT_EQ(Rows(db, "SELECT Host, LogErrors, count(*) FROM System"),
            std::vector<std::string>{"mail.example.test|1|1|"});
  // Seeding also creates the queue and mail directories on disk.
  EXPECT_TRUE(std::filesystem::is_directory(fixture.QueueDir()));
  EXPECT_TRUE(std::filesystem::is_directory(fixture.MailDir("example.test")));
}

}  // namespace
}  // namespace ostrane
