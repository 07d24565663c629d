// The four views read through their record classes: exactly their columns, the
// joined values, and no way to write through them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "records/DBException.h"
#include "records/DomainList.h"
#include "records/Domains.h"
#include "records/FastUserDelete.h"
#include "records/FastUserLookup.h"
#include "records/GroupList.h"
#include "records/Groups.h"
#include "records/OdbcStatement.h"
#include "records/OsUserProps.h"
#include "records/QueryPostGroup.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"
#include "testing/TestDatabase.h"

namespace ostrane {
namespace {

std::vector<std::string> ViewColumns(CDatabase& database, const std::string& view) {
  OdbcStatement statement(database);
  statement.ExecuteDirect("PRAGMA table_info([" + view + "])");
  std::vector<std::string> names;
  while (statement.Fetch()) {
    // Column 1 is read and discarded so that the columns are taken in ascending order before the
    // name.
    statement.GetInteger(1);
    names.push_back(statement.GetText(2).value_or(""));
  }
  return names;
}

// Adds an account row with a fixed password, disk limit and city, then links it to the domain
// through a CDomainList row. Returns the ID the account row holds after Update.
long AddAccount(CDatabase& db, const std::string& name, long domainId, unsigned char type) {
  OsUserProps user(&db);
  user.AddNew();
  user.m_UserName = name;
  user.m_Password = "lorvex";
  user.m_Type = type;
  user.m_DiskLimit = 5000;
  user.m_StoreToDisk = true;
  user.m_City = "Town of " + name;
  EXPECT_TRUE(user.Update());
  CDomainList link(&db);
  link.AddNew();
  // The link can only be built after the account's Update, which is what gives m_ID its value.
  link.m_UserID = user.m_ID;
  link.m_DomainID = domainId;
  EXPECT_TRUE(link.Update());
  return user.m_ID;
}

// Adds a domain with a fixed address and returns the ID its row holds after Update.
long AddDomain(CDatabase& db, const std::string& name) {
  CDomains domain(&db);
  domain.AddNew();
  domain.m_Name = name;
  domain.m_IP = "127.0.0.2";
  EXPECT_TRUE(domain.Update());
  return domain.m_ID;
}

// One view under test: its name, the exact column names in order, and a factory for the record
// class that reads it.
struct ViewCase {
  std::string view;
  std::vector<std::string> columns;
  std::function<std::unique_ptr<CRecordset>(CDatabase*)> make;
};

// Wraps construction of record class R as a factory, so one table of cases can hold several record
// types.
template <typename R>
std::function<std::unique_ptr<CRecordset>(CDatabase*)> Maker() {
  return [](CDatabase* db) { return std::make_unique<R>(db); };
}

class StoredQueries : public ::testing::Test {
 protected:
  // Starts from the seeded first installation, which already has a postmaster. A second domain
  // then gets its own postmaster (type 0) and a forward account (type 1), so two accounts share a
  // name.
  void SetUp() override {
    fixture_.SeedFirstInstallation();
    db_.OpenEx("DSN=Ostrane;UID=admin;PWD=;");
    otherDomain_ = AddDomain(db_, "other.test");
    otherPostmaster_ = AddAccount(db_, "postmaster", otherDomain_, 0);
    forward_ = AddAccount(db_, "forward", otherDomain_, 1);
  }

  testing::TestDatabase fixture_;
  CDatabase db_;
  long otherDomain_ = 0;
  long otherPostmaster_ = 0;
  long forward_ = 0;
};

// For every view, the column list must match exactly and the field count must equal its length. A
// record object reports it can neither append nor update, and AddNew throws even before Open.
TEST_F(StoredQueries, EachViewHasExactlyItsColumnsAndIsReadOnly) {
  const std::vector<ViewCase> views = {
      {"QueryUsers",
       {"UserID", "DomainID", "UserName", "ID", "Type", "DiskLimit", "StoreToDisk", "Disable"},
       Maker<CQueryUsers>()},
      {"FastUserLookup",
       {"ID", "UserName", "Password", "Title", "First Name", "Middle Name", "Last Name", "Birthdate",
        "Work Phone", "Home Phone", "Address 1", "Address 2", "City", "State/Province", "Postal Code",
        "Country", "Type", "DiskLimit", "BillCard", "BillUser", "BillNum", "BillExpiry", "BillBankName",
        "BillBankUser", "BillAccountNum", "BillRouting", "BillAmount", "BillBalance", "BillComment",
        "BillMonthly", "Disable", "DomainID", "RemoteAdmin"},
       Maker<CFastUserLookup>()},
      {"FastUserDelete", {"ID", "UserID", "DomainID", "Type"}, Maker<CFastUserDelete>()},
      {"QueryPostGroup", {"UserID", "UserName", "GroupID", "ID"}, Maker<CQueryPostGroup>()},
  };
  for (const ViewCase& view : views) {
    SCOPED_TRACE(view.view);
    EXPECT_EQ(ViewColumns(db_, view.view), view.columns);
    auto rs = view.make(&db_);
    EXPECT_EQ(rs->GetFieldCount(), view.columns.size());
    EXPECT_FALSE(rs->CanAppend());
    EXPECT_FALSE(rs->CanUpdate());
    EXPECT_THROW(rs->AddNew(), CDBException);
    rs->Open();
    // QueryPostGroup has no rows yet because no group exists at this point, so there is no current
    // row for Edit or Delete to act on.
    if (view.view != "QueryPostGroup") {
      ASSERT_FALSE(rs->IsEOF());
      EXPECT_THROW(rs->Edit(), CDBException);
      EXPECT_THROW(rs->Delete(), CDBException);
    }
  }
}

TEST_F(StoredQueries, QueryUsersTellsSameNamedAccountsApartByDomain) {
  CQueryUsers users(&db_);
  // The upper-case name still finds the lower-case account, so the test expects the name
  // comparison to ignore letter case, while DomainID picks the second postmaster over the seeded
  // one.
  users.m_strFilter = FormatFilter("UserName = '%s' and DomainID = %ld", "POSTMASTER", otherDomain_);
  users.Open();
  ASSERT_FALSE(users.IsEOF());
  EXPECT_EQ(users.m_UserID, otherPostmaster_);
  // In this view, UserID and ID both carry the account's ID.
  EXPECT_EQ(users.m_ID, otherPostmaster_);
  EXPECT_EQ(users.m_DomainID, otherDomain_);
  EXPECT_EQ(users.m_UserName, "postmaster");
  EXPECT_EQ(users.m_DiskLimit, 5000);
  EXPECT_TRUE(users.m_StoreToDisk);
  EXPECT_FALSE(users.m_Disable);
  // A single MoveNext reaching the end proves that exactly one row matched.
  users.MoveNext();
  EXPECT_TRUE(users.IsEOF());

  // Requery reruns the open record set with the new filter. The upper-case column name works
  // because SQL identifiers here ignore case.
  users.m_strFilter = FormatFilter("DOMAINID = %ld", otherDomain_);
  users.Requery();
  std::set<std::string> names;
  for (; !users.IsEOF(); users.MoveNext()) names.insert(users.m_UserName);
  EXPECT_EQ(names, (std::set<std::string>{"postmaster", "forward"}));
}

TEST_F(StoredQueries, FastUserLookupAndDeleteCarryTheAccountAndItsLink) {
  CFastUserLookup lookup(&db_);
  lookup.m_strFilter = FormatFilter("ID = %ld", forward_);
  lookup.Open();
  ASSERT_FALSE(lookup.IsEOF());
  EXPECT_EQ(lookup.m_UserName, "forward");
  EXPECT_EQ(lookup.m_City, "Town of forward");
  EXPECT_EQ(lookup.m_Type, 1);
  EXPECT_EQ(lookup.m_DomainID, otherDomain_);
  EXPECT_NE(lookup.m_Birthdate, 0);  // preset by the account's record object

  // The delete view's m_ID is the ID of the DomainList link row. Reading that row back confirms it
  // points at the forward account.
  CFastUserDelete link(&db_);
  link.m_strFilter = FormatFilter("UserID = %ld", forward_);
  link.Open();
  ASSERT_FALSE(link.IsEOF());
  EXPECT_EQ(link.m_DomainID, otherDomain_);
  EXPECT_EQ(link.m_Type, 1);
  CDomainList row(&db_);
  row.m_strFilter = FormatFilter("ID = %ld", link.m_ID);
  row.Open();
  ASSERT_FALSE(row.IsEOF());
  EXPECT_EQ(row.m_UserID, forward_);
}

TEST_F(StoredQueries, QueryPostGroupSelectsMembersByGroupAndDomain) {
  CGroups group(&db_);
  group.AddNew();
  group.m_Name = "staff";
  ASSERT_TRUE(group.Update());
  for (long user : {otherPostmaster_, forward_}) {
    CGroupList member(&db_);
    member.AddNew();
    member.m_UserID = user;
    member.m_GroupID = group.m_ID;
    member.m_DomainID = otherDomain_;
    ASSERT_TRUE(member.Update());
  }
  CQueryPostGroup members(&db_);
  // In this view, ID is the domain's ID, so the filter narrows the members to one group within one
  // domain.
  members.m_strFilter = FormatFilter("GROUPID = %ld and ID = %ld", group.m_ID, otherDomain_);
  members.Open();
  std::set<std::string> names;
  for (; !members.IsEOF(); members.MoveNext()) {
    EXPECT_EQ(members.m_GroupID, group.m_ID);
    EXPECT_EQ(members.m_ID, otherDomain_);
    names.insert(members.m_UserName);
  }
  EXPECT_EQ(names, (std::set<std::string>{"postmaster", "forward"}));
}

}  // namespace
}  // namespace ostrane
