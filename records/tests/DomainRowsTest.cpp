// Adding a domain with its built-in accounts and deleting a domain's rows: the
// rows written and removed, and that a failure part-way changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
  EXPECT_EQ(first.id, 2);
  EXPECT_EQ(second.id, 3);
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

  const AddedDomain empty = AddDomainWithBuiltInAccounts(db_, {}, BuiltInAccountOrder::RootFirst);
  EXPECT_EQ(empty.id, 0);
  EXPECT_EQ(empty.check.refusal, DomainRefusal::kNameMissing);
  EXPECT_EQ(Snapshot(), before);
}

// Two rows of one name split the domain's mail and make a delete by name a
// guess; two domains in one directory hand each other's mail to accounts of
// the same name. Every path that stores a domain goes through this check.
TEST_F(DomainRows, RefusesANameOrDirectoryAnotherDomainHasAndAddsNothing) {
  const std::string dir = fixture_.MailDir("example.test").string();
  const std::filesystem::path link = fixture_.Root() / "link-to-example";
  std::filesystem::create_directory_symlink(dir, link);
  const Lines before = Snapshot();
  struct Case {
    std::string name;
    std::string dir;
    DomainRefusal refusal;
    std::string text;
  };
  const std::string taken = "The directory \"" + dir + "\" already holds the mail of the domain \"example.test\".";
  for (const Case& c : std::vector<Case>{
           {"EXAMPLE.Test", "/srv/new", DomainRefusal::kNameTaken, "A domain named \"example.test\" already exists."},
           {"new.test", dir, DomainRefusal::kDirectoryTaken, taken},
           {"new.test", dir + "/", DomainRefusal::kDirectoryTaken, taken},
           {"new.test", dir + "/./x/..//", DomainRefusal::kDirectoryTaken, taken},
           {"new.test", link.string(), DomainRefusal::kDirectoryTaken, ""},
           {"new.test", "relmail", DomainRefusal::kDirectoryNotAbsolute,
            "Please enter the directory as an absolute path, beginning with '/'."},
           {"new.test", "", DomainRefusal::kDirectoryNotAbsolute, ""},
       }) {
    SCOPED_TRACE(c.name + " " + c.dir);
    const AddedDomain added =
        AddDomainWithBuiltInAccounts(db_, {c.name, "127.0.0.9", c.dir}, BuiltInAccountOrder::PostmasterFirst);
    EXPECT_EQ(added.id, 0);
    EXPECT_EQ(added.check.refusal, c.refusal);
    if (!c.text.empty()) {
      EXPECT_EQ(added.check.Text(), c.text);
    }
    EXPECT_EQ(Snapshot(), before);
  }
}

// A domain whose directory holds another's, or lies inside one, reaches the
// other's mail (an auto-responder's text file, an earlier account's mail moved
// aside); so does one that holds or lies inside the queue directory. A blank
// name or address names no domain. Each is refused, whichever way it is spelt
// or linked, when adding and when changing a domain.
TEST_F(DomainRows, RefusesBlankValuesAndADirectoryNestedWithAnotherDomainsOrTheQueue) {
  namespace fs = std::filesystem;
  const fs::path root = fixture_.Root();
  const std::string example = fixture_.MailDir("example.test").string();
  // linked.test keeps its mail below a link: <root>/alias -> <root>/real.
  fs::create_directories(root / "real" / "linked");
  fs::create_directory_symlink(root / "real", root / "alias");
  fs::create_directory_symlink(example, root / "to-example");
  fs::create_directory_symlink(root / "mail", root / "to-mail");
  fs::create_directories(root / "spool" / "queue");
  fs::create_directory_symlink(root / "spool", root / "to-spool");
  db_.ExecuteSQL("INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('linked.test', '127.0.0.7', '" +
                 (root / "alias" / "linked").string() + "')");
  db_.ExecuteSQL("UPDATE [Admin] SET [QueDir] = '" + (root / "spool" / "queue").string() + "'");
  ASSERT_EQ(AddDomainWithBuiltInAccounts(db_, {"mine.test", "127.0.0.9", (root / "mine").string()},
                                         BuiltInAccountOrder::PostmasterFirst)
                .id,
            3);
  const Lines before = Snapshot();
  struct Case {
    std::string name;
    std::string ip;
    std::string dir;
    DomainRefusal refusal;
    std::string other;
  };
  const std::string queue = (root / "spool" / "queue").string();
  for (const Case& c : std::vector<Case>{
           {"", "127.0.0.9", "/srv/new", DomainRefusal::kNameMissing, ""},
           {" \t", "127.0.0.9", "/srv/new", DomainRefusal::kNameMissing, ""},
           {"new.test", "", "/srv/new", DomainRefusal::kAddressMissing, ""},
           {"new.test", "  ", "/srv/new", DomainRefusal::kAddressMissing, ""},
           {"new.test", "127.0.0.9", example + "/kid.box", DomainRefusal::kDirectoryInsideOther, "example.test"},
           {"new.test", "127.0.0.9", example + "/not/made/yet", DomainRefusal::kDirectoryInsideOther, "example.test"},
           {"new.test", "127.0.0.9", (root / "to-example" / "kid").string(), DomainRefusal::kDirectoryInsideOther,
            "example.test"},
           {"new.test", "127.0.0.9", (root / "real" / "linked" / "kid").string(),
            DomainRefusal::kDirectoryInsideOther, "linked.test"},
           {"new.test", "127.0.0.9", (root / "mail").string(), DomainRefusal::kDirectoryHoldsOther, "example.test"},
           {"new.test", "127.0.0.9", (root / "to-mail").string(), DomainRefusal::kDirectoryHoldsOther, "example.test"},
           {"new.test", "127.0.0.9", (root / "real").string(), DomainRefusal::kDirectoryHoldsOther, "linked.test"},
           {"new.test", "127.0.0.9", "/", DomainRefusal::kDirectoryHoldsOther, "example.test"},
           {"new.test", "127.0.0.9", queue, DomainRefusal::kQueueDirectory, queue},
           {"new.test", "127.0.0.9", queue + "/new", DomainRefusal::kQueueDirectory, queue},
           {"new.test", "127.0.0.9", (root / "to-spool" / "queue" / "new").string(), DomainRefusal::kQueueDirectory,
            queue},
           {"new.test", "127.0.0.9", (root / "spool").string(), DomainRefusal::kQueueDirectory, queue},
           {"new.test", "127.0.0.9", (root / "to-spool").string(), DomainRefusal::kQueueDirectory, queue},
       }) {
    SCOPED_TRACE("\"" + c.name + "\" \"" + c.ip + "\" " + c.dir);
    const AddedDomain added =
        AddDomainWithBuiltInAccounts(db_, {c.name, c.ip, c.dir}, BuiltInAccountOrder::PostmasterFirst);
    EXPECT_EQ(added.id, 0);
    EXPECT_EQ(added.check.refusal, c.refusal);
    EXPECT_EQ(added.check.other, c.other);
    const std::string ownName = c.refusal == DomainRefusal::kNameMissing ? c.name : "mine.test";
    EXPECT_EQ(UpdateDomainRow(db_, 3, {ownName, c.ip, c.dir}).refusal, c.refusal);
    EXPECT_EQ(Snapshot(), before);
  }
  EXPECT_FALSE(fs::exists(fs::path(example) / "kid.box"));
  EXPECT_EQ(AddDomainWithBuiltInAccounts(db_, {"new.test", "127.0.0.9", example + "/kid.box"},
                                         BuiltInAccountOrder::PostmasterFirst)
                .check.Text(),
            "The directory \"" + example + "/kid.box\" lies inside the directory of the domain \"example.test\".");
  EXPECT_EQ(CheckDomainFields(db_, {"new.test", "127.0.0.9", (root / "mail").string()}).Text(),
            "The directory \"" + (root / "mail").string() + "\" holds the directory of the domain \"example.test\".");
  EXPECT_EQ(CheckDomainFields(db_, {"new.test", "127.0.0.9", (root / "spool").string()}).Text(),
            "The directory \"" + (root / "spool").string() + "\" is, holds or lies inside the queue directory \"" +
                queue + "\".");

  // A sibling whose name begins alike is apart; a domain's own directory and
  // one below it are no other domain's.
  EXPECT_TRUE(CheckDomainFields(db_, {"new.test", "127.0.0.9", example + "2"}).Accepted());
  EXPECT_TRUE(CheckDomainFields(db_, {"new.test", "127.0.0.9", queue + "2"}).Accepted());
  EXPECT_TRUE(UpdateDomainRow(db_, 3, {"mine.test", "127.0.0.9", (root / "mine" / "moved").string()}).Accepted());
}

TEST_F(DomainRows, StoresTheDirectoryInNormalForm) {
  const AddedDomain added = AddDomainWithBuiltInAccounts(db_, {"new.test", "127.0.0.9", "/srv//mail/./x/../new.test/"},
                                                         BuiltInAccountOrder::PostmasterFirst);
  ASSERT_EQ(added.id, 2);
  EXPECT_THAT(Rows("SELECT Dir FROM Domain WHERE ID = 2"), ElementsAre("/srv/mail/new.test"));
  // A later spelling of the same directory is the same directory.
  EXPECT_EQ(CheckDomainFields(db_, {"other.test", "127.0.0.9", "/srv/mail/new.test/."}).refusal,
            DomainRefusal::kDirectoryTaken);
}

// A changed domain keeps its own name and directory; another's are refused.
TEST_F(DomainRows, UpdateRefusesAnotherDomainsNameOrDirectoryOnly) {
  const std::string exampleDir = fixture_.MailDir("example.test").string();
  ASSERT_EQ(
      AddDomainWithBuiltInAccounts(db_, {"new.test", "127.0.0.9", "/srv/new"}, BuiltInAccountOrder::PostmasterFirst).id,
      2);
  EXPECT_TRUE(UpdateDomainRow(db_, 2, {"NEW.test", "127.0.0.10", "/srv/new/", 3}).Accepted());
  EXPECT_THAT(Rows("SELECT Name || '|' || IP || '|' || Dir || '|' || EmailLimit FROM Domain WHERE ID = 2"),
              ElementsAre("NEW.test|127.0.0.10|/srv/new|3"));
  const Lines before = Snapshot();
  EXPECT_EQ(UpdateDomainRow(db_, 2, {"Example.TEST", "127.0.0.10", "/srv/new"}).refusal, DomainRefusal::kNameTaken);
  EXPECT_EQ(UpdateDomainRow(db_, 2, {"new.test", "127.0.0.10", exampleDir}).refusal, DomainRefusal::kDirectoryTaken);
  EXPECT_EQ(UpdateDomainRow(db_, 2, {"new.test", "127.0.0.10", "srv/new"}).refusal,
            DomainRefusal::kDirectoryNotAbsolute);
  EXPECT_EQ(UpdateDomainRow(db_, 7, {"gone.test", "127.0.0.10", "/srv/gone"}).refusal, DomainRefusal::kDomainGone);
  EXPECT_EQ(Snapshot(), before);
}

// A directory that held a deleted domain's mail may be used again: what its
// "postmaster" and "root" left there is moved aside, not handed to the new ones.
TEST_F(DomainRows, BuiltInAccountsStartWithoutTheMailEarlierAccountsLeft) {
  const std::filesystem::path dir = fixture_.Root() / "reused";
  std::filesystem::create_directory(dir);
  for (const char* file : {"postmaster.box", "postmaster.vyn", "root.box", "alice.box"}) {
    std::ofstream(dir / file) << "old mail of " << file;
  }
  ASSERT_NE(
      AddDomainWithBuiltInAccounts(db_, {"new.test", "127.0.0.9", dir.string()}, BuiltInAccountOrder::RootFirst).id, 0);
  Lines names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  const std::string kept = R"(\.kept-[0-9]{8}T[0-9]{6}Z)";
  EXPECT_THAT(names, ElementsAre("alice.box", MatchesRegex("postmaster\\.box" + kept), "postmaster.lck",
                                 "postmaster.pop", MatchesRegex("postmaster\\.vyn" + kept),
                                 MatchesRegex("root\\.box" + kept), "root.lck", "root.pop"));
  std::ifstream keptText(dir / names[1]);
  std::string text;
  std::getline(keptText, text);
  EXPECT_EQ(text, "old mail of postmaster.box");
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
  ASSERT_EQ(deleted.outcome, DeletedDomain::Outcome::kDeleted);
  EXPECT_EQ(deleted.id, 2);
  EXPECT_EQ(deleted.accounts, 2u);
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
    EXPECT_EQ(DeleteDomainRows(db_, name).outcome, DeletedDomain::Outcome::kNotFound) << name;
    EXPECT_EQ(DeleteDomainRowsById(db_, 99).outcome, DeletedDomain::Outcome::kNotFound);
  }
  EXPECT_EQ(Snapshot(), before);

  db_.ExecuteSQL("INSERT INTO [Domain] ([Name]) VALUES ('empty.test')");
  auto deleted = DeleteDomainRows(db_, "empty.test");
  ASSERT_EQ(deleted.outcome, DeletedDomain::Outcome::kDeleted);
  EXPECT_EQ(deleted.id, 4);
  EXPECT_EQ(deleted.accounts, 0u);
  EXPECT_EQ(Snapshot(), before);
}

// A database from before the check may hold two rows of one name: a delete by
// that name cannot tell which is meant and deletes nothing; a delete by the
// row's ID takes that row and its accounts only.
TEST_F(DomainDeletion, AnAmbiguousNameDeletesNothingTheChosenRowGoesByItsId) {
  fixture_.RunScript(
      "INSERT INTO [Domain] ([ID], [Name], [IP]) VALUES (4, 'KEEP.test', '127.0.0.4');\n"
      "INSERT INTO [Users] ([ID], [UserName]) VALUES (6, 'erin');\n"
      "INSERT INTO [DomainList] ([ID], [UserID], [DomainID]) VALUES (13, 6, 4);\n");
  const Lines before = Snapshot();
  EXPECT_EQ(DeleteDomainRows(db_, "keep.test").outcome, DeletedDomain::Outcome::kAmbiguous);
  EXPECT_EQ(Snapshot(), before);

  const DeletedDomain deleted = DeleteDomainRowsById(db_, 4);
  ASSERT_EQ(deleted.outcome, DeletedDomain::Outcome::kDeleted);
  EXPECT_EQ(deleted.accounts, 1u);
  EXPECT_THAT(Rows("SELECT ID FROM Domain ORDER BY ID"), ElementsAre("1", "2", "3"));
  EXPECT_THAT(Rows("SELECT ID FROM Users ORDER BY ID"), ElementsAre("1", "2", "3", "4", "5"));
  EXPECT_EQ(DeleteDomainRows(db_, "keep.test").outcome, DeletedDomain::Outcome::kDeleted);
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
