// Hostile envelope addresses: each is either refused as not one address, or
// comes back whole from a recipients line however it is quoted.

#include "smtp/address/MailAddress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrane {
namespace {

using ::testing::ElementsAre;

struct Case {
  std::string address;
  bool one;
  std::string local;   // LocalPartText of an accepted address
  std::string domain;  // DomainPart of an accepted address
};

const std::vector<Case>& Cases() {
  using namespace std::string_literals;
  static const std::vector<Case> cases = {
      {"bob@remote.test", true, "bob", "remote.test"},
      {"bob", true, "bob", ""},
      {"o'brien@remote.test", true, "o'brien", "remote.test"},
      {"bob@[127.0.0.4]", true, "bob", "[127.0.0.4]"},
      {R"("u3,zz"@far.test)", true, "u3,zz", "far.test"},
      {R"("\"a@far.test,b@other.test,c@other.test,d@far.test,e@far.test"@x.test)", true,
       R"("a@far.test,b@other.test,c@other.test,d@far.test,e@far.test)", "x.test"},
      {R"("a\\"@x.test)", true, R"(a\)", "x.test"},           // an escaped backslash, then the closing quote
      {R"("a@b"@x.test)", true, "a@b", "x.test"},              // "@" inside the quotes
      {R"("a>b<c"@x.test)", true, "a>b<c", "x.test"},          // brackets inside the quotes
      {R"("a b"@x.test)", true, "a b", "x.test"},
      {R"("")", true, "", ""},
      // Refused: each of these would be read as another address, or several.
      {"a@x.test,b@y.test", false, "", ""},
      {R"("a\"@x.test)", false, "", ""},                       // the quote is escaped: never closed
      {R"("a\)", false, "", ""},                               // backslash at the end
      {R"("a"b"@x.test)", false, "", ""},                      // text after the quoted string
      {R"(""a""@x.test)", false, "", ""},                      // nested quotes
      {R"(a"b,c"@x.test)", false, "", ""},                     // a quote inside unquoted text
      {R"("a,b"@x.test,c@y.test)", false, "", ""},
      {"<a@x.test>", false, "", ""},
      {"a<b>@x.test", false, "", ""},
      {"a@x.test>", false, "", ""},
      {"a b@x.test", false, "", ""},
      {"a@b@x.test", false, "", ""},
      {"@x.test", false, "", ""},
      {"a@", false, "", ""},
      {"a\\,b@x.test", false, "", ""},                         // a backslash outside quotes escapes nothing
      {"a\x01@x.test", false, "", ""},
      {std::string("a\0b@x.test", 10), false, "", ""},
      {"\"a\nb\"@x.test", false, "", ""},
      {std::string("\"a\0b\"@x.test", 12), false, "", ""},
      {"\"a\\\x7f\"@x.test", false, "", ""},
      {"a@x.test\r", false, "", ""},
      {"", false, "", ""},
  };
  return cases;
}

TEST(MailAddressTest, OneAddressIsReadWholeOrRefused) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.address);
    ASSERT_EQ(IsOneAddress(c.address), c.one);
    if (!c.one) continue;
    EXPECT_EQ(LocalPartText(c.address), c.local);
    EXPECT_EQ(DomainPart(c.address), c.domain);
    // Between others on a recipients line, it is still itself.
    const std::vector<std::string> list{"first@a.test", c.address, "last@b.test"};
    EXPECT_THAT(SplitAddressList(JoinAddressList(list) + "\r\n"), ElementsAre(list[0], list[1], list[2]));
    EXPECT_THAT(SplitAddressList(c.address), ElementsAre(c.address));
    // Quoted again from its mailbox name, it is still one address of that name.
    const std::string requoted = QuoteLocalPart(c.local) + (c.domain.empty() ? "" : "@" + c.domain);
    EXPECT_TRUE(IsOneAddress(requoted)) << requoted;
    EXPECT_EQ(LocalPartText(requoted), c.local);
  }
}

// Every accepted address of the table on one line, in one order and the
// other: the line gives them back one by one.
TEST(MailAddressTest, LineOfAllAcceptedAddressesSplitsIntoThem) {
  std::vector<std::string> accepted;
  for (const Case& c : Cases()) {
    if (c.one && !c.address.empty()) accepted.push_back(c.address);
  }
  EXPECT_EQ(SplitAddressList(JoinAddressList(accepted)), accepted);
  std::vector<std::string> reversed(accepted.rbegin(), accepted.rend());
  EXPECT_EQ(SplitAddressList(JoinAddressList(reversed)), reversed);
}

TEST(MailAddressTest, MailboxNamesAreQuotedOnlyWhenTheyNeedIt) {
  EXPECT_EQ(QuoteLocalPart("x"), "x");
  EXPECT_EQ(QuoteLocalPart("o'brien"), "o'brien");
  EXPECT_EQ(QuoteLocalPart("u3,zz"), R"("u3,zz")");
  EXPECT_EQ(QuoteLocalPart(R"(a"b\c)"), R"("a\"b\\c")");
  EXPECT_EQ(QuoteLocalPart(""), R"("")");
}

TEST(MailAddressTest, LineEndsEndAnAddressEvenInsideAnOpenQuote) {
  EXPECT_THAT(SplitAddressList("\"open,quote@x.test\r\nnext@y.test"),
              ElementsAre("\"open,quote@x.test", "next@y.test"));
  EXPECT_THAT(SplitAddressList(",,a@x.test,,\r\n"), ElementsAre("a@x.test"));
}

TEST(MailAddressTest, PathArgumentGivesTheAddressInsideItsBrackets) {
  struct PathCase {
    std::string path;
    std::optional<std::string> address;
  };
  const PathCase cases[] = {
      {"<bob@remote.test>", "bob@remote.test"},
      {"<bob@remote.test> SIZE=100", "bob@remote.test"},
      {"<>", ""},
      {"bob@remote.test SIZE=100", "bob@remote.test"},
      {R"(<"u3,zz"@far.test>)", R"("u3,zz"@far.test)"},
      {R"(<"a>b"@x.test>)", R"("a>b"@x.test)"},                // a bracket inside quotes does not close
      {R"(<"\">"@x.test>)", R"("\">"@x.test)"},
      {R"("a b"@x.test rest)", R"("a b"@x.test)"},
      {"<bob@remote.test", std::nullopt},
      {"<a@far.test>,<b@other.test>", std::nullopt},          // only blanks and parameters may follow
      {"<bob@remote.test", std::nullopt},
      {R"(<"a>@x.test)", std::nullopt},                        // the quote never closes, nor the bracket
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(PathAddress(c.path), c.address) << c.path;
  }
}

}  // namespace
}  // namespace ostrane
