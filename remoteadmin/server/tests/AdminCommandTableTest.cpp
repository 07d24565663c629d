/*
 * Checks the command table that LookupCommand searches: it must pass IsValidCommandTable's sort
 * check, each entry must be found from its name in upper case, and a name with one letter
 * appended, an empty word or an unknown word finds nothing.
 */
#include "remoteadmin/server/AdminSession.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrane::dunmere {
namespace {

TEST(AdminCommandTableTest, IsSortedForTheBinarySearch) { EXPECT_TRUE(IsValidCommandTable(AdminCommandTable)); }

TEST(AdminCommandTableTest, FindsEveryWordInAnyCaseAndNothingElse) {
  for (const AdminCommand& entry : AdminCommandTable) {
    std::string upper = entry.name;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(LookupCommand(AdminCommandTable, upper), &entry) << upper;
    EXPECT_EQ(LookupCommand(AdminCommandTable, std::string(entry.name) + "s"), nullptr) << entry.name;
  }
  EXPECT_EQ(LookupCommand(AdminCommandTable, "NoOp")->handler, &CAdminSession::CmdNoop);
  for (const char* other : {"", "no", "insert", "domains", "quits", "xyz"}) {
    EXPECT_EQ(LookupCommand(AdminCommandTable, other), nullptr) << other;
  }
}

}  // namespace
}  // namespace ostrane::dunmere
