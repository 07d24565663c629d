// The record layer's behaviour, shown through the record classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/DBException.h"
#include "records/Domains.h"
#include "records/ImmediateTransaction.h"
#include "records/LogProps.h"
#include "records/OdbcStatement.h"
#include "records/OsBann.h"
#include "records/OsMailProps.h"
#include "records/OsUserProps.h"
#include "records/PortSettings.h"
#include "records/SqlText.h"
#include "testing/TestDatabase.h"

namespace ostrane {
namespace {

class Recordset : public ::testing::Test {
 protected:
  // Each test starts from the first-installation rows, which include the domain example.test and
  // the accounts postmaster and root.
  void SetUp() override {
    fixture_.SeedFirstInstallation();
    db_.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
  }

  long AddUser(const std::string& name, const std::string& city = "Springfield") {
    OsUserProps user(&db_);
    user.AddNew();
    user.m_UserName = name;
    user.m_City = city;
    EXPECT_TRUE(user.Update());
    // Update fills m_ID with the new row's key, which the tests then filter on.
    return user.m_ID;
  }

  std::vector<std::string> UserNamesMatching(const std::string& filter) {
    // Binds UserName only, so the object's other fields stay unread.
    OsUserProps users(&db_, {"UserName"});
    users.m_strFilter = filter;
    users.Open();
    std::vector<std::string> names;
    for (; !users.IsEOF(); users.MoveNext()) names.push_back(users.m_UserName);
    return names;
  }

  std::optional<std::string> RawText(const std::string& sql) {
    OdbcStatement statement(db_);
    statement.ExecuteDirect(sql);
    // A query that returns no row gives nullopt.
    if (!statement.Fetch()) return std::nullopt;
    return statement.GetText(1);
  }

  long long Count(const std::string& table) {
    // A missing row gives -1; std::stoll throws on text that is not a number.
    return std::stoll(RawText("SELECT count(*) FROM " + table).value_or("-1"));
  }

  testing::TestDatabase fixture_;
  CDatabase db_;
};

TEST_F(Recordset, FilterMatchingNothingLeavesTheSetAtEndOfFile) {
  CDomains domains(&db_);
  domains.m_strFilter = "Name = 'nowhere.test'";
  domains.Open();
  // With no rows, the set is at end of file right after Open, and moving or editing throws instead
  // of doing nothing.
  EXPECT_TRUE(domains.IsEOF());
  EXPECT_THROW(domains.MoveNext(), CDBException);
  EXPECT_THROW(domains.Edit(), CDBException);
}

TEST_F(Recordset, TextComparesCaseInsensitively) {
  CDomains domain(&db_);
  domain.AddNew();
  domain.m_Name = "example.com";
  ASSERT_TRUE(domain.Update());
  CDomains found(&db_);
  found.m_strFilter = "Name = 'EXAMPLE.COM'";
  found.Open();
  ASSERT_FALSE(found.IsEOF());
  EXPECT_EQ(found.m_Name, "example.com");
  // The seeded account is stored as postmaster, so the same rule holds for Users.
  EXPECT_EQ(UserNamesMatching("UserName = 'PostMaster'"), std::vector<std::string>{"postmaster"});
}

TEST_F(Recordset, QuotedValuesMatchOnlyThemselves) {
  for (const char* name : {"o'brien", "obrien", "' or '1'='1", "x'; delete from Users; --"}) AddUser(name);
  for (const char* name : {"o'brien", "' or '1'='1", "x'; delete from Users; --"}) {
    // FormatFilter quotes %s values, so each name, quotes and SQL text included, is compared as
    // one literal.
    EXPECT_EQ(UserNamesMatching(FormatFilter("UserName = '%s'", name)), std::vector<std::string>{name});
  }
  // The always-true text matches no row.
  EXPECT_TRUE(UserNamesMatching(FormatFilter("UserName = '%s'", "nobody' or 'a'='a")).empty());
  // The two seeded accounts plus the four added ones: the delete text inside a name never ran.
  EXPECT_EQ(Count("[Users]"), 6);
}

TEST_F(Recordset, SubsetBindingWritesOnlyItsColumns) {
  long id = AddUser("carol", "Paris");
  // Read raw before the narrow edit, to show later that the unbound column was not rewritten.
  std::string birthdate = RawText("SELECT Birthdate FROM Users WHERE ID = " + std::to_string(id)).value();

  OsUserProps narrow(&db_, {"ID", "Password"});
  // Only the two named columns are bound.
  EXPECT_EQ(narrow.GetFieldCount(), 2u);
  narrow.m_strFilter = FormatFilter("ID = %ld", id);
  narrow.Open();
  ASSERT_FALSE(narrow.IsEOF());
  EXPECT_TRUE(narrow.m_UserName.empty());  // unbound: never read
  narrow.Edit();
  narrow.m_Password = "secret";
  narrow.m_City = "ignored";  // unbound: never written
  ASSERT_TRUE(narrow.Update());

  OsUserProps full(&db_);
  full.m_strFilter = FormatFilter("ID = %ld", id);
  full.Open();
  ASSERT_FALSE(full.IsEOF());
  EXPECT_EQ(full.m_Password, "secret");
  EXPECT_EQ(full.m_UserName, "carol");
  EXPECT_EQ(full.m_City, "Paris");
  EXPECT_EQ(RawText("SELECT Birthdate FROM Users WHERE ID = " + std::to_string(id)), birthdate);

  // A column the table lacks is refused when the set is opened.
  OsUserProps unknown(&db_, {"ID", "Shoe Size"});
  EXPECT_THROW(unknown.Open(), CDBException);
}

TEST_F(Recordset, EditWritesOnlyChangedColumnsSoConcurrentEditsOfOtherColumnsSurvive) {
  long id = AddUser("dave", "Rome");
  OsUserProps first(&db_);
  OsUserProps second(&db_);
  // Both objects read the row before either edits it, so second still holds City "Rome". If its
  // Update wrote every column, it would put Rome back over first's change.
  for (OsUserProps* rs : {&first, &second}) {
    rs->m_strFilter = FormatFilter("ID = %ld", id);
    rs->Open();
  }
  first.Edit();
  first.m_City = "Oslo";
  ASSERT_TRUE(first.Update());
  second.Edit();
  second.m_Password = "pw";
  ASSERT_TRUE(second.Update());
  // Requery reads the row again, showing that both changes were kept.
  second.Requery();
  EXPECT_EQ(second.m_City, "Oslo");
  EXPECT_EQ(second.m_Password, "pw");
}

TEST_F(Recordset, UpdateWithNothingSetReportsFailureAndAddsNothing) {
  long long before = Count("[Event Log]");
  CLogProps log(&db_);
  log.AddNew();  // the preset date alone does not make a row
  // Update returns false when no field was set, rather than adding an empty row.
  EXPECT_FALSE(log.Update());
  EXPECT_EQ(Count("[Event Log]"), before);
  EXPECT_THROW(log.Update(), CDBException);  // no AddNew or Edit pending

  CDomains domain(&db_);
  domain.Open();
  ASSERT_FALSE(domain.IsEOF());
  domain.Edit();
  // An Edit with no change also returns false.
  EXPECT_FALSE(domain.Update());
}

TEST_F(Recordset, TextOver255CharactersThrowsAndWritesNothing) {
  long long before = Count("[Users]");
  OsUserProps user(&db_);
  user.AddNew();
  user.m_UserName = std::string(256, 'a');
  // 256 characters is one over the limit; the throw leaves the row count as it was.
  EXPECT_THROW(user.Update(), CDBException);
  EXPECT_EQ(Count("[Users]"), before);

  user.m_UserName = std::string(255, 'a');
  user.m_City = "";
  for (int i = 0; i < 255; ++i) user.m_City += "\xC3\xA9";  // 255 characters, 510 bytes
  // The object is still in its AddNew after the failed Update, so this Update adds the row. The
  // limit counts characters, not bytes: 255 two-byte characters pass.
  ASSERT_TRUE(user.Update());
  long id = user.m_ID;
  user.Edit();
  user.m_City += "x";
  // One more character makes 256, and the failed edit leaves the stored City at 510 bytes.
  EXPECT_THROW(user.Update(), CDBException);
  OsUserProps stored(&db_);
  stored.m_strFilter = FormatFilter("ID = %ld", id);
  stored.Open();
  ASSERT_FALSE(stored.IsEOF());
  EXPECT_EQ(stored.m_UserName, std::string(255, 'a'));
  EXPECT_EQ(stored.m_City.size(), 510u);
}

TEST_F(Recordset, EveryColumnKindRoundTrips) {
  std::time_t birthdate = 946729845;  // a fixed moment
  OsUserProps user(&db_);
  user.AddNew();
  user.m_UserName = "zoë";
  user.m_First_Name = "Zoë";
  user.m_Birthdate = birthdate;
  user.m_Type = 2;
  user.m_DiskLimit = 2147483647;
  user.m_BillMonthly = true;
  user.m_Disable = false;
  user.m_RemoteAdmin = true;
  ASSERT_TRUE(user.Update());
  OsUserProps stored(&db_);
  stored.m_strFilter = FormatFilter("ID = %ld", user.m_ID);
  stored.Open();
  ASSERT_FALSE(stored.IsEOF());
  EXPECT_EQ(stored.m_UserName, "zoë");
  EXPECT_EQ(stored.m_First_Name, "Zoë");
  EXPECT_EQ(stored.m_Birthdate, birthdate);
  EXPECT_EQ(stored.m_Type, 2);
  EXPECT_EQ(stored.m_DiskLimit, 2147483647);
  EXPECT_TRUE(stored.m_BillMonthly);
  EXPECT_FALSE(stored.m_Disable);
  EXPECT_TRUE(stored.m_RemoteAdmin);
  EXPECT_FALSE(stored.m_StoreToDisk);  // never written: NULL reads as 0

  // The stored text is the local time of the timestamp in year-month-day hours:minutes:seconds
  // form, so dates are kept as readable local time rather than as a number.
  std::tm local{};
  localtime_r(&birthdate, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  EXPECT_EQ(RawText("SELECT Birthdate FROM Users WHERE ID = " + std::to_string(user.m_ID)), text);
  // A yes/no value of true is stored as 1.
  EXPECT_EQ(RawText("SELECT BillMonthly FROM Users WHERE ID = " + std::to_string(user.m_ID)), "1");
}

TEST_F(Recordset, YesNoReadsAnyNonZeroAsYesAndNullAsNo) {
  // Sets the three columns to -1, NULL and 0 directly, without going through the record classes.
  db_.ExecuteSQL("UPDATE System SET LogSMTP = -1, LogPOP3 = NULL, Tray = 0");
  OsMailProps system(&db_);
  system.Open();
  ASSERT_FALSE(system.IsEOF());
  EXPECT_TRUE(system.m_LogSMTP);
  EXPECT_FALSE(system.m_LogPOP3);
  EXPECT_FALSE(system.m_Tray);
}

TEST_F(Recordset, NewEventRowGetsTheCurrentTimeUnlessSet) {
  std::time_t before = std::time(nullptr);
  CLogProps log(&db_);
  log.AddNew();
  log.m_Action = "CONN";
  ASSERT_TRUE(log.Update());
  CLogProps stored(&db_);
  stored.m_strFilter = FormatFilter("ID = %ld", log.m_ID);
  stored.Open();
  ASSERT_FALSE(stored.IsEOF());
  // The stored date falls between the clock read before AddNew and the one after reading it back,
  // so it was set at about the time of the insert.
  EXPECT_GE(stored.m_Date, before);
  EXPECT_LE(stored.m_Date, std::time(nullptr));
}

TEST_F(Recordset, RecordObjectWithoutConnectionOpensItsOwn) {
  // A null connection makes the object open its own; after Close the set reports that it is not
  // open.
  CDomains domains(nullptr);
  domains.Open();
  ASSERT_FALSE(domains.IsEOF());
  // The seeded domain is the only one, so the first row is example.test.
  EXPECT_EQ(domains.m_Name, "example.test");
  domains.AddNew();
  domains.m_Name = "own.test";
  EXPECT_TRUE(domains.Update());
  domains.Close();
  EXPECT_FALSE(domains.IsOpen());
}

TEST_F(Recordset, AppendingNeedsNoOpenAndStandsOnTheNewRow) {
  CPortSettings ports(&db_);
  // No Open comes before AddNew. After Update the set is open and on the new row, so it can be
  // edited at once.
  ports.AddNew();
  ports.m_Name = "Extra";
  ports.m_Num = 2525;
  ASSERT_TRUE(ports.Update());
  EXPECT_TRUE(ports.IsOpen());
  EXPECT_FALSE(ports.IsEOF());
  ports.Edit();
  ports.m_Num = 2526;
  ASSERT_TRUE(ports.Update());
  // The older way to learn the key still works while nobody else inserts.
  ports.Requery();
  // While no one else inserts, the last row is the newest, and its key matches GetLastInsertId.
  ports.MoveLast();
  EXPECT_EQ(ports.m_Name, "Extra");
  EXPECT_EQ(ports.m_Num, 2526);
  EXPECT_EQ(ports.m_ID, ports.GetLastInsertId());
}

TEST_F(Recordset, MovingSkipsDeletedRowsAndSortFollowsTheSortText) {
  // Inserted out of order, so the expected 1, 2, 3 can only come from the sort.
  for (long sequence : {3, 1, 2}) {
    OsBann rule(&db_);
    rule.AddNew();
    rule.m_DomainID = 1;
    rule.m_Sequence = sequence;
    ASSERT_TRUE(rule.Update());
  }
  // The sort text works both bare and bracketed.
  for (const char* sort : {"sequence", "[Sequence]"}) {
    OsBann rules(&db_);
    rules.m_strFilter = "domainid=1";
    rules.m_strSort = sort;
    rules.Open();
    std::vector<long> order;
    for (; !rules.IsEOF(); rules.MoveNext()) order.push_back(rules.m_Sequence);
    EXPECT_EQ(order, (std::vector<long>{1, 2, 3})) << sort;
  }
  OsBann rules(&db_);
  rules.m_strSort = "[Sequence]";
  rules.Open();
  rules.Delete();  // sequence 1
  // MoveNext passes over the deleted row to the next one.
  rules.MoveNext();
  ASSERT_FALSE(rules.IsEOF());
  EXPECT_EQ(rules.m_Sequence, 2);
  rules.MoveLast();
  EXPECT_EQ(rules.m_Sequence, 3);
  rules.Delete();
  rules.MoveNext();
  // After the last row is deleted, MoveNext reaches end of file.
  EXPECT_TRUE(rules.IsEOF());
  // Three rules added and two deleted; the seed has no ban rules.
  EXPECT_EQ(Count("[Banns]"), 1);
}

TEST_F(Recordset, ImmediateTransactionCommitsOrRollsBack) {
  {
    CImmediateTransaction transaction(db_);
    AddUser("kept");
    transaction.Commit();
  }
  {
    CImmediateTransaction transaction(db_);
    // Leaving the scope without Commit rolls the insert back.
    AddUser("dropped");
  }
  EXPECT_EQ(UserNamesMatching("UserName in ('kept', 'dropped')"), std::vector<std::string>{"kept"});
}

// A query run again with the same text reuses the statement the connection
// kept prepared, which holds no snapshot between runs: rows another connection
// added meanwhile are seen. A failing statement is not kept, the kept ones
// are bounded, and closing the connection frees them.
TEST_F(Recordset, KeptStatementsAreReusedBoundedAndSeeOtherConnectionsRows) {
  AddUser("ann");
  const std::string filter = "UserName like 'ann%'";
  EXPECT_EQ(UserNamesMatching(filter).size(), 1u);
  // Taken after one run, once the statement for this text is kept.
  const std::size_t kept = db_.Statements().Count();
  {
    // A separate connection adds a matching row while the first connection's kept statement waits.
    CDatabase other;
    other.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
    OsUserProps user(&other);
    user.AddNew();
    user.m_UserName = "anna";
    ASSERT_TRUE(user.Update());
  }
  EXPECT_EQ(UserNamesMatching(filter).size(), 2u);
  EXPECT_EQ(db_.Statements().Count(), kept) << "the second run took the kept statement and gave it back";

  // A statement that fails is not added to the kept ones, and the kept statement still works
  // afterwards.
  EXPECT_THROW(UserNamesMatching("NoSuchColumn = 1"), CDBException);
  EXPECT_EQ(db_.Statements().Count(), kept);
  EXPECT_EQ(UserNamesMatching(filter).size(), 2u);

  // Forty distinct texts push the kept count up to its bound.
  for (int i = 0; i < 40; ++i) UserNamesMatching("UserName = 'user" + std::to_string(i) + "'");
  EXPECT_EQ(db_.Statements().Count(), PreparedStatements::kMostKept);
  db_.Close();
  // Closing the connection frees every kept statement.
  EXPECT_EQ(db_.Statements().Count(), 0u);
}

}  // namespace
}  // namespace ostrane
