// Every table's record class adds, reads, edits and deletes rows of its table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "records/AdminList.h"
#include "records/CreditCard.h"
#include "records/DomainList.h"
#include "records/Domains.h"
#include "records/ForwardList.h"
#include "records/GroupList.h"
#include "records/Groups.h"
#include "records/LogProps.h"
#include "records/OsAdminProps.h"
#include "records/OsBann.h"
#include "records/OsBlocks.h"
#include "records/OsMailProps.h"
#include "records/OsUserProps.h"
#include "records/PortSettings.h"
#include "testing/TestDatabase.h"

namespace ostrane {
namespace {

// One table: how to make its record object, set distinctive values from a
// number, and read those values back as one text.
struct TableCase {
  // Used in the test names, with its spaces removed by TableName.
  std::string name;
  // Set when the class's m_ID must equal the insert id the record layer reports; key is only
  // called in that case.
  bool hasCounterKey;
  std::function<std::unique_ptr<CRecordset>(CDatabase*)> make;
  // Writes values derived from n. Rows are filled with 1 and 2, and the first is later edited with
  // 3, so each state reads back differently.
  std::function<void(CRecordset&, int)> fill;
  // Joins the fields that fill touched with '|', giving one text to compare and to show on
  // failure.
  std::function<std::string(CRecordset&)> read;
  std::function<long(CRecordset&)> key;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TableCase& table, std::ostream* out) { *out << table.name; }

// R is the record class and HasKey becomes hasCounterKey. Every lambda casts the CRecordset back
// to R, which holds because make always builds an R.
template <typename R, bool HasKey, typename Fill, typename Read>
TableCase Case(std::string name, Fill fill, Read read) {
  TableCase c{std::move(name), HasKey, [](CDatabase* db) { return std::make_unique<R>(db); },
              [fill](CRecordset& rs, int n) { fill(static_cast<R&>(rs), n); },
              [read](CRecordset& rs) { return read(static_cast<R&>(rs)); }, nullptr};
  // key stays nullptr when HasKey is false, so m_ID is only referenced for the tables that are
  // tested on it.
  if constexpr (HasKey) c.key = [](CRecordset& rs) { return static_cast<R&>(rs).m_ID; };
  return c;
}

// Every number passes through long long, so an unsigned char or a bool prints as digits; for
// example, m_Type 2 prints as "2".
std::string S(long long n) { return std::to_string(n); }

// Users values carry a quote. Both Forwards rows share m_ID 7 and differ only by address, which is
// why rows are found by rowid rather than by a key. Event Log dates lie n hours apart.
std::vector<TableCase> Tables() {
  return {
      Case<OsUserProps, true>(
          "Users",
          [](OsUserProps& r, int n) {
            r.m_UserName = "user" + S(n);
            r.m_State_Province = "state'" + S(n);
            r.m_Type = static_cast<unsigned char>(n);
            r.m_Disable = n % 2 == 1;
          },
          [](OsUserProps& r) { return r.m_UserName + "|" + r.m_State_Province + "|" + S(r.m_Type) + "|" + S(r.m_Disable); }),
      Case<CDomains, true>(
          "Domain", [](CDomains& r, int n) { r.m_Name = "d" + S(n) + ".test"; r.m_EmailLimit = n; },
          [](CDomains& r) { return r.m_Name + "|" + S(r.m_EmailLimit); }),
      Case<CDomainList, true>(
          "DomainList", [](CDomainList& r, int n) { r.m_UserID = n; r.m_DomainID = n + 100; },
          [](CDomainList& r) { return S(r.m_UserID) + "|" + S(r.m_DomainID); }),
      Case<OsAdminProps, false>(
          "Admin",
          [](OsAdminProps& r, int n) { r.m_QueDir = "/q" + S(n); r.m_CheckQue = n; r.m_UndeliveredType = n % 3; },
          [](OsAdminProps& r) { return r.m_QueDir + "|" + S(r.m_CheckQue) + "|" + S(r.m_UndeliveredType); }),
      Case<OsMailProps, false>(
          "System",
          [](OsMailProps& r, int n) { r.m_Host = "h" + S(n); r.m_LogSMTP = n % 2 == 1; r.m_DisableReverseLookup = true; },
          [](OsMailProps& r) { return r.m_Host + "|" + S(r.m_LogSMTP) + "|" + S(r.m_DisableReverseLookup); }),
      Case<OsBann, false>(
          "Banns",
          [](OsBann& r, int n) { r.m_Allow = true; r.m_IP1_Hi = 200 + n; r.m_IP4_Lo = n; r.m_Sequence = n; },
          [](OsBann& r) { return S(r.m_Allow) + "|" + S(r.m_IP1_Hi) + "|" + S(r.m_IP4_Lo) + "|" + S(r.m_Sequence); }),
      Case<OsBlocks, false>(
          "Blocks", [](OsBlocks& r, int n) { r.m_DomainID = n; r.m_From = "spam" + S(n) + "@x.test"; },
          [](OsBlocks& r) { return S(r.m_DomainID) + "|" + r.m_From; }),
      Case<CForwardList, false>(
          "Forwards", [](CForwardList& r, int n) { r.m_ID = 7; r.m_EmailAddr = "to" + S(n) + "@x.test"; },
          [](CForwardList& r) { return S(r.m_ID) + "|" + r.m_EmailAddr; }),
      Case<CGroups, true>("Groups", [](CGroups& r, int n) { r.m_Name = "group" + S(n); },
                          [](CGroups& r) { return r.m_Name; }),
      Case<CGroupList, false>(
          "GroupList", [](CGroupList& r, int n) { r.m_UserID = n; r.m_GroupID = n + 1; r.m_DomainID = n + 2; },
          [](CGroupList& r) { return S(r.m_UserID) + "|" + S(r.m_GroupID) + "|" + S(r.m_DomainID); }),
      Case<AdminList, false>(
          "AdminList", [](AdminList& r, int n) { r.m_UserID = n; r.m_DomainID = n * 2; },
          [](AdminList& r) { return S(r.m_UserID) + "|" + S(r.m_DomainID); }),
      Case<CLogProps, true>(
          "Event Log",
          [](CLogProps& r, int n) { r.m_Action = "SMTP"; r.m_Info = "info " + S(n); r.m_Date = 1700000000 + n * 3600; },
          [](CLogProps& r) { return r.m_Action + "|" + r.m_Info + "|" + S(r.m_Date); }),
      Case<CPortSettings, true>(
          "Ports", [](CPortSettings& r, int n) { r.m_Name = "P" + S(n); r.m_Num = 1000 + n; },
          [](CPortSettings& r) { return r.m_Name + "|" + S(r.m_Num); }),
      Case<CCreditCard, true>("Credit Card", [](CCreditCard& r, int n) { r.m_Name = "card" + S(n); },
                              [](CCreditCard& r) { return r.m_Name; }),
  };
}

class RecordClassTest : public ::testing::TestWithParam<TableCase> {
 protected:
  // Fills a scratch object that is never opened or written, so the expected text passes through
  // the same field types as the stored row, such as the narrowing to unsigned char.
  std::string Expected(int n) {
    auto scratch = GetParam().make(&database_);
    GetParam().fill(*scratch, n);
    return GetParam().read(*scratch);
  }
  // Selects by SQLite's rowid, which every table has whether or not it has a counter key; the
  // value from GetLastInsertId is used as that rowid.
  std::unique_ptr<CRecordset> OpenRow(long long rowid) {
    auto rs = GetParam().make(&database_);
    rs->m_strFilter = "rowid = " + std::to_string(rowid);
    rs->Open();
    return rs;
  }

  // Declared before database_, so the test database is set up before the connection and torn down
  // after it.
  testing::TestDatabase fixture_;
  CDatabase database_;
};

TEST_P(RecordClassTest, AddReadEditDelete) {
  const TableCase& table = GetParam();
  database_.OpenEx("DSN=Ostrane;UID=admin;PWD=;");

  auto writer = table.make(&database_);
  // Appending is checked and done without calling Open first.
  ASSERT_TRUE(writer->CanAppend());
  writer->AddNew();
  table.fill(*writer, 1);
  ASSERT_TRUE(writer->Update());
  long long first = writer->GetLastInsertId();
  ASSERT_GT(first, 0);
  if (table.hasCounterKey) {
    // For tables with a counter key, the key filled into the object equals the reported insert id.
    EXPECT_EQ(table.key(*writer), first);
  }
  // After Update the object stands on the row it added, so reading it gives the values of fill 1.
  EXPECT_EQ(table.read(*writer), Expected(1));  // stands on the row it added
  writer->AddNew();
  table.fill(*writer, 2);
  ASSERT_TRUE(writer->Update());
  long long second = writer->GetLastInsertId();
  // The second row stays untouched to the end, showing that the edit and the delete reach only the
  // first.
  EXPECT_NE(second, first);
  writer->Close();

  auto editor = OpenRow(first);
  ASSERT_FALSE(editor->IsEOF());
  EXPECT_EQ(table.read(*editor), Expected(1));
  ASSERT_TRUE(editor->CanUpdate());
  editor->Edit();
  table.fill(*editor, 3);
  EXPECT_TRUE(editor->Update());
  editor->Close();

  // Reopened so the edited values are read from the database, not from the object that wrote them.
  auto deleter = OpenRow(first);
  ASSERT_FALSE(deleter->IsEOF());
  EXPECT_EQ(table.read(*deleter), Expected(3));
  deleter->Delete();
  deleter->Close();

  // After Delete, the first row's rowid finds nothing.
  EXPECT_TRUE(OpenRow(first)->IsEOF());
  auto untouched = OpenRow(second);
  ASSERT_FALSE(untouched->IsEOF());
  EXPECT_EQ(table.read(*untouched), Expected(2));
}

// Parameter names may hold only letters, digits and underscores, so "Event Log" becomes
// "EventLog".
std::string TableName(const ::testing::TestParamInfo<TableCase>& table) {
  std::string name = table.param.name;
  std::erase(name, ' ');
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryTable, RecordClassTest, ::testing::ValuesIn(Tables()), TableName);

}  // namespace
}  // namespace ostrane
