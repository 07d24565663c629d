// The protocol's text handling: line split, argument forms, account names and
// the masking of passwords in trace lines.

#include "remoteadmin/server/AdminArguments.h"

#include <gtest/gtest.h>

namespace ostrane::dunmere {
namespace {

TEST(AdminArgumentsTest, ParseVerbCutsTheWordButNeverTheArgument) {
  struct Case {
    std::string line, word, argument;
  };
  const Case cases[] = {
      {"NOOP", "NOOP", ""},
      {"USER   bob  ", "USER", "bob  "},
      {"ADDDOMAINXY a", "ADDDOMAINX", "Y a"},  // a word is cut after 10 characters
      {"", "", ""},
      {" NOOP", "", "NOOP"},
      {"GETINFO " + std::string(247, 'z'), "GETINFO", std::string(247, 'z')},  // a whole line's argument
  };
  for (const Case& c : cases) {
    CommandLine parsed = ParseVerb(c.line);
    EXPECT_EQ(parsed.word, c.word) << c.line;
    EXPECT_EQ(parsed.argument, c.argument) << c.line;
  }
}

TEST(AdminArgumentsTest, NamePasswordNumberForm) {
  auto full = ParseNamePasswordNumber("bob secret 1");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->name, "bob");
  EXPECT_EQ(full->password, "secret");
  EXPECT_EQ(full->number, 1);
  EXPECT_EQ(ParseNamePasswordNumber("bob secret")->number, 0);
  EXPECT_EQ(ParseNamePasswordNumber("bob secret x7")->number, 0);
  EXPECT_EQ(ParseNamePasswordNumber("bob secret 7x and more")->number, 7);
  EXPECT_EQ(ParseNamePasswordNumber("bob  secret   -1")->number, -1);
  EXPECT_EQ(ParseNamePasswordNumber("bob secret 99999999999")->number, 2147483647);
  EXPECT_FALSE(ParseNamePasswordNumber("bob"));
  EXPECT_FALSE(ParseNamePasswordNumber("bob "));
  EXPECT_FALSE(ParseNamePasswordNumber(""));
}

TEST(AdminArgumentsTest, WordForms) {
  EXPECT_FALSE(ParseTwoWords("one"));
  EXPECT_EQ((*ParseTwoWords("one  two three"))[1], "two");
  EXPECT_FALSE(ParseThreeWords("one two"));
  EXPECT_EQ((*ParseThreeWords("a b c d"))[2], "c");
  EXPECT_EQ(ReadNumber("12abc"), 12);
  EXPECT_EQ(ReadNumber("abc"), 0);
  EXPECT_EQ(ReadNumber("-3"), -3);
}

TEST(AdminArgumentsTest, ChPassTakesTheWordRightAfterTheFirstBlankAndNeverAnEmptyOne) {
  EXPECT_EQ(ParseUserAndPassword("bob new"), (std::pair<std::string, std::string>{"bob", "new"}));
  EXPECT_EQ(ParseUserAndPassword("bob new more"), (std::pair<std::string, std::string>{"bob", "new"}));
  for (const char* refused : {"bob", "bob  new", "bob ", " new"}) EXPECT_FALSE(ParseUserAndPassword(refused)) << refused;
}

TEST(AdminArgumentsTest, AccountNamesThatCouldLeaveTheMailboxDirectoryAreRefused) {
  for (const char* bad : {"", ".", "..", "a/b", "../x", "a\\b", "x/"}) EXPECT_FALSE(IsAcceptableAccountName(bad)) << bad;
  EXPECT_FALSE(IsAcceptableAccountName(std::string("a\0b", 3)));
  for (const char* good : {"bob", "o'brien", "...", ".bob", "my responder", "a.b"}) {
    EXPECT_TRUE(IsAcceptableAccountName(good)) << good;
  }
}

TEST(AdminArgumentsTest, PasswordsAreMaskedForTheTrace) {
  struct Case {
    const char* line;
    const char* traced;
  };
  const Case cases[] = {
      {"PASS lorvex", "PASS ********"},
      {"pass two words", "pass ********"},
      {"PASS", "PASS"},
      {"CHPASS bob new", "CHPASS bob ********"},
      {"CHPASS bob", "CHPASS bob ********"},
      {"ADDUSER bob secret 1", "ADDUSER bob ******** 1"},
      {"AddFwd bob secret", "AddFwd bob ********"},
      {"EDITUSER bob secret 0", "EDITUSER bob ******** 0"},
      {"EDITFWD bob secret 0", "EDITFWD bob ******** 0"},
      {"CHADMIN admin secret", "CHADMIN admin ********"},
      {"USER bob", "USER bob"},
      {"GETINFO bob", "GETINFO bob"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskPasswords(c.line), c.traced) << c.line;
}

}  // namespace
}  // namespace ostrane::dunmere
