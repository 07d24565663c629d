// The lookups every connection and every recipient makes stay index searches on
// a database with many accounts and no statistics (nobody runs ANALYZE), and
// still find the right rows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/Domains.h"
#include "records/FastUserLookup.h"
#include "records/ForwardList.h"
#include "records/OdbcStatement.h"
#include "records/OsBann.h"
#include "records/OsBlocks.h"
#include "records/OsUserProps.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"
#include "testing/TestDatabase.h"

namespace ostrane {
namespace {

// Upper bound of the recursive numbering in SetUp, so domain 1 gets accounts user1 through
// user20000; a lookup that read Users whole would have to go through every one of them.
constexpr int kAccounts = 20000;

// Domain 1 holds kAccounts accounts "user1".."user20000"; domain 2 a handful,
// one of them named like an account of domain 1.
class LookupPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_.SeedFirstInstallation();
    // Order matters here. The DomainList insert for domain 1 selects every 'user%' account before
    // the second user777 exists, so that account, with Type 1, is tied to domain 2 only. The ban
    // rules go in as sequence 2 and then 1, so reading them in order shows sorting rather than
    // insertion order. Nothing here runs ANALYZE, so no statistics tables appear.
    database_.RunScript(
        "INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('other.test', '127.0.0.2', '/tmp/other');\n"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kAccounts) +
        ") INSERT INTO [Users] ([UserName], [Password], [Type]) SELECT 'user' || i, 'pw', 0 FROM n;\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) SELECT [ID], 1 FROM [Users] WHERE [UserName] LIKE 'user%';\n"
        "INSERT INTO [Users] ([UserName], [Password], [Type]) VALUES ('user777', 'pw', 1);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), 2);\n"
        "INSERT INTO [Banns] ([DomainID], [Sequence], [IP1 Hi], [IP2 Hi], [IP3 Hi], [IP4 Hi]) "
        "VALUES (1, 2, 255, 255, 255, 255), (1, 1, 10, 255, 255, 255);\n"
        "INSERT INTO [Blocks] ([DomainID], [From]) VALUES (1, 'spam@example.net');\n"
        "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (77, 'far@example.net');\n");
    db_.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
  }

  // The detail lines of the plan SQLite chooses for `records`' statement.
  std::vector<std::string> Plan(const CRecordset& records) {
    // Prefixes the recordset's own SELECT text and binds its filter parameters, so the plan is the
    // one for the exact statement Open runs, placeholders included.
    OdbcStatement statement(db_, "EXPLAIN QUERY PLAN " + records.SelectStatement());
    statement.Run(records.m_filterParameters);
    std::vector<std::string> lines;
    while (statement.Fetch()) {
      // SQLite's plan rows carry id, parent and an unused column before the detail text; the first
      // three are read and dropped.
      for (int column = 1; column < 4; ++column) statement.GetText(column);
      // A NULL detail becomes an empty line, which passes both checks below.
      lines.push_back(statement.GetText(4).value_or(""));
    }
    return lines;
  }

  testing::TestDatabase database_;
  CDatabase db_;
};

// Each line ends in a newline, so the result prints readably in a failure message and lets one
// find search for an index name across every plan line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Without sqlite_stat tables the planner has no row counts to go by, which is the condition the
// plan checks are meant to hold under; value_or(-1) makes a NULL count fail instead of reading as
// zero.
TEST_F(LookupPlanTest, TheDatabaseHasNoStatistics) {
  OdbcStatement statement(db_);
  statement.ExecuteDirect("SELECT count(*) FROM sqlite_master WHERE name LIKE 'sqlite_stat%'");
  ASSERT_TRUE(statement.Fetch());
  EXPECT_EQ(statement.GetInteger(1).value_or(-1), 0);
}

// Each lookup as the servers issue it: no table is read whole and nothing is sorted.
TEST_F(LookupPlanTest, EveryPerMessageLookupSearchesAnIndex) {
  // make builds the recordset with the filter text and parameters the servers set; the plan is
  // taken from it and then it is opened.
  struct Lookup {
    const char* what;
    std::function<std::unique_ptr<CRecordset>(CDatabase*)> make;
    const char* mustUse;  // an index the plan names, or nullptr
  };
  const std::vector<Lookup> lookups = {
      {"receiving domain by address",
       [](CDatabase* db) {
         auto r = std::make_unique<CDomains>(db, ColumnSelection{"ID", "Name", "IP", "Dir"});
         r->m_strFilter = FormatFilter("IP = '%s'", std::string("127.0.0.1"));
         return r;
       },
       "Domain by IP"},
      {"recipient domain by name or address",
       [](CDatabase* db) {
         auto r = std::make_unique<CDomains>(db, ColumnSelection{"ID", "Name", "IP", "Dir"});
         r->m_strFilter = FormatFilter("Name = '%s' or IP = '%s'", std::string("example.test"), std::string("example.test"));
         return r;
       },
       nullptr},
      {"login domain by name",
       [](CDatabase* db) {
         auto r = std::make_unique<CDomains>(db, ColumnSelection{"ID", "Name", "IP", "Dir"});
         r->m_strFilter = FormatFilter("NAME = '%s'", std::string("example.test"));
         return r;
       },
       "Domain by name"},
      {"recipient account by name and domain",
       [](CDatabase* db) {
         auto r = std::make_unique<CQueryUsers>(
             db, ColumnSelection{"UserID", "DomainID", "UserName", "ID", "Type", "DiskLimit", "StoreToDisk"});
         // Bound with ? placeholders rather than formatted text; the parameters follow the
         // placeholders' order, the name first and then the domain as a 64-bit integer.
         r->m_strFilter = "UserName = ?  and DomainID = ?";
         r->m_filterParameters = {std::string("user17000"), 1LL};
         return r;
       },
       "Users by name"},
      {"administrator account by name and domain",
       [](CDatabase* db) {
         // The plan has to name the Users index, so this lookup through FastUserLookup reaches
         // Users by that index.
         auto r = std::make_unique<CFastUserLookup>(db, ColumnSelection{"ID", "Password", "RemoteAdmin"});
         r->m_strFilter = FormatFilter("USERNAME = '%s' AND DOMAINID = %ld", std::string("user17000"), 1L);
         return r;
       },
       "Users by name"},
      {"ban rules of a domain in order",
       [](CDatabase* db) {
         auto r = std::make_unique<OsBann>(db);
         r->m_strFilter = FormatFilter("domainid=%ld", 1L);
         // With a sort on sequence, the TEMP B-TREE check means the rows must already come out of
         // the index in that order.
         r->m_strSort = "sequence";
         return r;
       },
       "Banns by domain"},
      {"blocked senders of a domain",
       [](CDatabase* db) {
         auto r = std::make_unique<OsBlocks>(db, ColumnSelection{"DomainID", "From"});
         r->m_strFilter = FormatFilter("domainid=%ld", 1L);
         return r;
       },
       "Blocks by domain"},
      {"forward targets of an account",
       [](CDatabase* db) {
         auto r = std::make_unique<CForwardList>(db, ColumnSelection{"ID", "EmailAddr"});
         r->m_strFilter = FormatFilter("ID = %ld", 77L);
         return r;
       },
       "Forwards by account"},
      {"an account's row by key",
       [](CDatabase* db) {
         auto r = std::make_unique<OsUserProps>(db);
         r->m_strFilter = FormatFilter("ID = %ld", 77L);
         return r;
       },
       nullptr},
  };
  for (const Lookup& lookup : lookups) {
    // Labels any failure below with the lookup it came from.
    SCOPED_TRACE(lookup.what);
    auto records = lookup.make(&db_);
    std::vector<std::string> plan = Plan(*records);
    ASSERT_FALSE(plan.empty());
    for (const std::string& line : plan) {
      // A detail starting with "SCAN " means a table read from end to end; "SEARCH" lines pass.
      EXPECT_NE(line.rfind("SCAN ", 0), 0u) << Joined(plan);
      // A temporary B-tree appears when SQLite has to sort or group the rows itself.
      EXPECT_EQ(line.find("TEMP B-TREE"), std::string::npos) << Joined(plan);
    }
    if (lookup.mustUse != nullptr) {
      EXPECT_NE(Joined(plan).find(lookup.mustUse), std::string::npos) << Joined(plan);
    }
    // Runs the statement after its plan is checked; a failure to prepare or bind would show up
    // here as an exception and fail the test.
    records->Open();  // the statement runs as planned
  }
}

// The account found by name and domain is the one of that domain, whichever
// domain also has an account of that name; the rules come in their order.
TEST_F(LookupPlanTest, LookupsFindTheRowsOfTheirDomain) {
  // user777 exists in both domains; asking for 'USER777' also relies on names comparing
  // case-insensitively.
  for (long domain : {1L, 2L}) {
    CQueryUsers users(&db_, {"UserID", "DomainID", "UserName", "ID", "Type"});
    users.m_strFilter = "UserName = ?  and DomainID = ?";
    users.m_filterParameters = {std::string("USER777"), static_cast<long long>(domain)};
    users.Open();
    ASSERT_FALSE(users.IsEOF());
    EXPECT_EQ(users.m_DomainID, domain);
    // UserID and ID both identify the account in QueryUsers, so they agree on the row found.
    EXPECT_EQ(users.m_UserID, users.m_ID);
    // Type tells the two user777 accounts apart: 0 for the numbered accounts of domain 1, and 1
    // for the one SetUp added to domain 2.
    EXPECT_EQ(users.m_Type, domain == 1 ? 0 : 1);
    users.MoveNext();
    // Exactly one row per domain, so the domain condition is really applied.
    EXPECT_TRUE(users.IsEOF());
  }
  CQueryUsers missing(&db_, {"ID"});
  // One past kAccounts, so no account of that name exists in domain 1.
  missing.m_strFilter = FormatFilter("UserName = '%s'  and DomainID = %ld", std::string("user20001"), 1L);
  missing.Open();
  EXPECT_TRUE(missing.IsEOF());

  OsBann rules(&db_);
  rules.m_strFilter = "domainid=1";
  rules.m_strSort = "sequence";
  rules.Open();
  ASSERT_FALSE(rules.IsEOF());
  // Sequence 1 comes first although it was inserted after 2.
  EXPECT_EQ(rules.m_Sequence, 1);
  rules.MoveNext();
  ASSERT_FALSE(rules.IsEOF());
  EXPECT_EQ(rules.m_Sequence, 2);
}

}  // namespace
}  // namespace ostrane
