/*
 * Checks the command-table validation and lookup against a four-entry table of Session member
 * handlers. static_asserts accept the sorted, unique, lower-case table and reject an unsorted one,
 * a duplicate and an upper-case name. Parameterized cases expect case-insensitive matches on whole
 * words only, and no match for prefixes, longer words, empty or out-of-range input, a trailing
 * space, an embedded NUL or a non-ASCII byte. Further tests check that CompareCommandName
 * lower-cases its key in place and that a lookup returns the handler of the matching word.
 */
#include "serverhost/CommandTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace ostrane {
namespace {

// The empty handlers only give the table distinct member pointers to compare.
struct Session {
  void Data() {}
  void Helo() {}
  void Quit() {}
  void Vrfy() {}
};

constexpr std::array<CommandEntry<Session>, 4> kTable{{
    {"data", &Session::Data},
    {"helo", &Session::Helo},
    {"quit", &Session::Quit},
    {"vrfy", &Session::Vrfy},
}};
static_assert(IsValidCommandTable(kTable));

// Tables the binary search cannot use are refused at compile time.
constexpr std::array<CommandEntry<Session>, 2> kUnsorted{{{"quit", &Session::Quit}, {"data", &Session::Data}}};
constexpr std::array<CommandEntry<Session>, 2> kDuplicate{{{"data", &Session::Data}, {"data", &Session::Quit}}};
constexpr std::array<CommandEntry<Session>, 1> kUpperCase{{{"Data", &Session::Data}}};
static_assert(!IsValidCommandTable(kUnsorted));
static_assert(!IsValidCommandTable(kDuplicate));
static_assert(!IsValidCommandTable(kUpperCase));

struct LookupCase {
  std::string word;
  const char* expected;  // nullptr: no entry
};

class LookupCommandTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupCommandTest, FindsWholeWordsRegardlessOfCase) {
  const auto& param = GetParam();
  const CommandEntry<Session>* entry = LookupCommand(kTable, param.word);
  if (param.expected == nullptr) {
    // GoogleTest evaluates the streamed message only when the expectation fails, so entry->name is
    // read only when entry is non-null.
    EXPECT_EQ(entry, nullptr) << "found " << entry->name;
  } else {
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, param.expected);
  }
}

// The six-byte word with an embedded NUL matches "data" only if a lookup stops at the first NUL,
// so it must find nothing.
INSTANTIATE_TEST_SUITE_P(
    Words, LookupCommandTest,
    ::testing::Values(LookupCase{"data", "data"}, LookupCase{"DATA", "data"}, LookupCase{"Data", "data"},
                      LookupCase{"hElO", "helo"}, LookupCase{"quit", "quit"}, LookupCase{"VRFY", "vrfy"},
                      // prefixes, longer words, neighbours and odd input find nothing
                      LookupCase{"dat", nullptr}, LookupCase{"d", nullptr}, LookupCase{"datax", nullptr},
                      LookupCase{"quitquitquit", nullptr}, LookupCase{"dataaaaaaaaaaaaaaaaa", nullptr},
                      LookupCase{"", nullptr}, LookupCase{"aaaa", nullptr}, LookupCase{"zzzz", nullptr},
                      LookupCase{"data ", nullptr}, LookupCase{std::string("data\0x", 6), nullptr},
                      LookupCase{"\xC4" "ata", nullptr}));

TEST(CompareCommandNameTest, LowerCasesTheKeyInPlace) {
  char key[] = "HeLo";
  EXPECT_EQ(CompareCommandName(key, "helo"), 0);
  EXPECT_STREQ(key, "helo");
  char other[] = "MAIL";
  // The key is compared as "mail", which sorts after "data" and before "quit".
  EXPECT_LT(CompareCommandName(other, "quit"), 0);
  EXPECT_GT(CompareCommandName(other, "data"), 0);
}

TEST(LookupCommandTest, HandlerBelongsToTheWord) {
  EXPECT_EQ(LookupCommand(kTable, "QUIT")->handler, &Session::Quit);
  EXPECT_EQ(LookupCommand(kTable, "data")->handler, &Session::Data);
}

}  // namespace
}  // namespace ostrane
