// Adding a domain with its built-in accounts and deleting a domain's rows: the
// rows written and removed, and that a failure part-way changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "records/DBException.h"
#include "records/Database.h"
#include "records/DomainRows.h"
#include "records/OdbcStatement.h"
#include "testing/TestDatabase.h"

namespace ostrane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using Lines = std::vector<std::string>;

class DomainRows : public ::testing::Test {
 protected:
  // example.test (ID 1) with postmaster (1) and root (2), linked by keys 1 and 2.
  void SetUp() override {
    fixture_.SeedFirstInstallation();
    db_.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
  }

  // The first column of every row the query returns.
  Lines Rows(const std::string& select) {
    OdbcStatement statement(db_);
    statement.ExecuteDirect(select);
    Lines rows;
    while (statement.Fetch()) rows.push_back(statement.GetText(1).value_or("NULL"));
    return rows;
  }

  // Every row of every table a domain's addition or deletion could touch.
  Lines Snapshot() {
    Lines all;
    for (const char* select : {
             "SELECT 'D' || ID || '|' || Name || '|' || IP || '|' || Dir || '|' || EmailLimit FROM Domain",
             "SELECT 'U' || ID || '|' || UserName || '|' || Type FROM Users",
             "SELECT 'L' || ID || '|' || UserID || '|' || DomainID FROM DomainList",
             "SELECT 'G' || rowid || '|' || UserID || '|' || GroupID || '|' || DomainID FROM GroupList",
             "SELECT 'F' || rowid || '|' || ID || '|' || EmailAddr FROM Forwards",
             "SELECT 'B' || rowid || '|' || DomainID FROM Banns",
             "SELECT 'K' || rowid || '|' || DomainID || '|' || [From] FROM Blocks",
             "SELECT 'A' || rowid || '|' || UserID || '|' || DomainID FROM AdminList",
         }) {
      Lines rows = Rows(select);
      all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
  }

  testing::TestDatabase fixture_;
  CDatabase db_;
};

TEST_F(DomainRows, AddWritesTheDomainThenBothBuiltInAccountsInTheGivenOrder) {
  auto first = AddDomainWithBuiltInAccounts(db_, {"o'brien.test", "127.0.0.9", "/srv/o'brien", 25},
                                            BuiltInAccountOrder::PostmasterFirst);
  auto second = AddDomainWithBuiltInAccounts(db_, {"wizard.test", "127.0.0.10", "/srv/wizard"},
                                             BuiltInAccountOrder::RootFirst);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*first, 2);
  EXPECT_EQ(*second, 3);
  EXPECT_THAT(Rows("SELECT ID || '|' || Name || '|' || IP || '|' || Dir || '|' || EmailLimit FROM Domain "
                   "WHERE ID > 1 ORDER BY ID"),
              ElementsAre("2|o'brien.test|127.0.0.9|/srv/o'brien|25", "3|wizard.test|127.0.0.10|/srv/wizard|0"));
  // Accounts in key order, each with the one link to its domain.
  EXPECT_THAT(Rows("SELECT u.ID || '|' || u.UserName || '|' || u.Type || '|' || "
                   "(SELECT group_concat(DomainID) FROM DomainList WHERE UserID = u.ID) || '|' || "
                   "(u.Birthdate IS NOT NULL) FROM Users u WHERE u.ID > 2 ORDER BY u.ID"),
              ElementsAre("3|postmaster|0|2|1", "4|root|0|2|1", "5|root|0|3|1", "6|postmaster|0|3|1"));
  // Each account its own password made at random: none is the built-in
  // default, none is shared with the other account or another domain's.
  const Lines passwords = Rows("SELECT Password FROM Users WHERE ID > 2");
  ASSERT_EQ(passwords.size(), 4u);
  for (const std::string& password : passwords) {
    EXPECT_THAT(password, MatchesRegex("[A-Za-z0-9]{16}"));
    EXPECT_NE(password, "lorvex");
  }
  EXPECT_EQ(std::set<std::string>(passwords.begin(), passwords.end()).size(), 4u);
}

TEST_F(DomainRows, AddThatFailsPartWayOrHasNothingToWriteAddsNothing) {
  const Lines before = Snapshot();
  db_.ExecuteSQL(
      "CREATE TRIGGER [no root] BEFORE INSERT ON [Users] WHEN NEW.UserName = 'root' "
      "BEGIN SELECT RAISE(ABORT, 'root refused'); END");
  try {
    AddDomainWithBuiltInAccounts(db_, {"new.test", "127.0.0.9", "/srv/new"}, BuiltInAccountOrder::PostmasterFirst);
    ADD_FAILURE() << "the refused account was not reported";
  } catch (const CDBException& e) {
    EXPECT_THAT(e.m_strError, HasSubstr("root refused"));
  }
  EXPECT_EQ(Snapshot(), before);

  EXPECT_EQ(AddDomainWithBuiltInAccounts(db_, {}, BuiltInAccountOrder::RootFirst), std::nullopt);
  EXPECT_EQ(Snapshot(), before);
}

// o'brien.test (2) has the forward account fw (3) and dave (4), who is also
// linked to keep.test (3); keep.test has the forward account carol (5). The
// [DomainList] keys run out of step with the account keys: link 3 is carol's.
class DomainDeletion : public DomainRows {
 protected:
  void SetUp() override {
    DomainRows::SetUp();
    fixture_.RunScript(
        "INSERT INTO [Domain] ([ID], [Name], [IP]) VALUES (2, 'o''brien.test', '127.0.0.2');\n"
        "INSERT INTO [Domain] ([ID], [Name], [IP]) VALUES (3, 'keep.test', '127.0.0.3');\n"
        "INSERT INTO [Users] ([ID], [UserName], [Type]) VALUES (3, 'fw', 1);\n"
        "INSERT INTO [Users] ([ID], [UserName], [Type]) VALUES (4, 'dave', 0);\n"
        "INSERT INTO [Users] ([ID], [UserName], [Type]) VALUES (5, 'carol', 1);\n"
        "INSERT INTO [DomainList] ([ID], [UserID], [DomainID]) VALUES (3, 5, 3);\n"
        "INSERT INTO [DomainList] ([ID], [UserID], [DomainID]) VALUES (10, 3, 2);\n"
        "INSERT INTO [DomainList] ([ID], [UserID], [DomainID]) VALUES (11, 4, 2);\n"
        "INSERT INTO [DomainList] ([ID], [UserID], [DomainID]) VALUES (12, 4, 3);\n"
        "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (3, 'a@x.test');\n"
        "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (3, 'b@x.test');\n"
        "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (5, 'keep@x.test');\n"
        "INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (3, 1, 2);\n"
        "INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (4, 1, 2);\n"
        "INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (5, 1, 3);\n"
        "INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (1, 1, 1);\n"
        "INSERT INTO [Banns] ([DomainID], [Sequence]) VALUES (2, 1);\n"
        "INSERT INTO [Blocks] ([DomainID], [From]) VALUES (2, 'spam@x.test');\n"
        "INSERT INTO [AdminList] ([UserID], [DomainID]) VALUES (4, 2);\n");
  }
};

TEST_F(DomainDeletion, RemovesTheDomainAndEverythingOfItsAccountsOnly) {
  auto deleted = DeleteDomainRows(db_, "O'Brien.TEST");
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(deleted->id, 2);
  EXPECT_EQ(deleted->accounts, 2u);
  EXPECT_THAT(Rows("SELECT ID FROM Domain ORDER BY ID"), ElementsAre("1", "3"));
  EXPECT_THAT(Rows("SELECT ID FROM Users ORDER BY ID"), ElementsAre("1", "2", "5"));
  EXPECT_THAT(Rows("SELECT ID || '|' || UserID || '|' || DomainID FROM DomainList ORDER BY ID"),
              ElementsAre("1|1|1", "2|2|1", "3|5|3"));
  EXPECT_THAT(Rows("SELECT ID || '|' || EmailAddr FROM Forwards"), ElementsAre("5|keep@x.test"));
  EXPECT_THAT(Rows("SELECT UserID FROM GroupList ORDER BY rowid"), ElementsAre("5", "1"));
  // Keys are never reused, so these belong to no later domain or account.
  EXPECT_THAT(Rows("SELECT DomainID FROM Banns"), ElementsAre("2"));
  EXPECT_THAT(Rows("SELECT DomainID FROM Blocks"), ElementsAre("2"));
  EXPECT_THAT(Rows("SELECT UserID || '|' || DomainID FROM AdminList"), ElementsAre("4|2"));
}

TEST_F(DomainDeletion, UnknownNameDeletesNothingAndADomainWithoutAccountsGoesAlone) {
  const Lines before = Snapshot();
  for (const char* name : {"nowhere.test", "x' OR '1'='1", ""}) {
    EXPECT_EQ(DeleteDomainRows(db_, name), std::nullopt) << name;
  }
  EXPECT_EQ(Snapshot(), before);

  db_.ExecuteSQL("INSERT INTO [Domain] ([Name]) VALUES ('empty.test')");
  auto deleted = DeleteDomainRows(db_, "empty.test");
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(deleted->id, 4);
  EXPECT_EQ(deleted->accounts, 0u);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DomainDeletion, FailureAtTheLinksLeavesEveryRow) {
  db_.ExecuteSQL(
      "CREATE TRIGGER [links kept] BEFORE DELETE ON [DomainList] "
      "BEGIN SELECT RAISE(ABORT, 'links are kept'); END");
  const Lines before = Snapshot();
  try {
    DeleteDomainRows(db_, "o'brien.test");
    ADD_FAILURE() << "the refused delete was not reported";
  } catch (const CDBException& e) {
    EXPECT_THAT(e.m_strError, HasSubstr("links are kept"));
  }
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace ostrane
