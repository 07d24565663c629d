// The protocol's text handling: line split, argument forms, account names and
// the masking of passwords in trace lines.

#include "remoteadmin/server/AdminArguments.h"

#include <gtest/gtest.h>

namespace ostrane::dunmere {
namespace {

// Each case gives the whole line and the word and argument ParseVerb must yield. Spaces after the
// word are dropped, but the argument keeps its own trailing spaces. A word stops after 10
// characters, and the rest joins the argument. A line opening with a space has an empty word.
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

// A missing flag reads as 0, runs of spaces between or after the words are accepted, and only 1
// and 0 count as flags.
TEST(AdminArgumentsTest, NamePasswordNumberForm) {
  auto full = ParseNamePasswordNumber("bob secret 1");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->name, "bob");
  EXPECT_EQ(full->password, "secret");
  EXPECT_EQ(full->number, 1);
  EXPECT_EQ(ParseNamePasswordNumber("bob secret")->number, 0);
  EXPECT_EQ(ParseNamePasswordNumber("bob  secret   0  ")->number, 0);
  // More words than the form, or a flag that is not 1 or 0, fit no form: a
  // word dropped would store another password or the wrong flag.
  for (const char* refused : {"bob", "bob ", "", "bob secret words 0", "bob secret 0 more", "new pass 1x",
                              "carol new pass 1", "bob secret x7", "bob secret 7x", "bob secret -1", "bob secret 2"}) {
    EXPECT_FALSE(ParseNamePasswordNumber(refused)) << refused;
  }
}

// Surrounding and repeated spaces are skipped, and a count of words other than the form's yields
// an empty result rather than a shortened one.
TEST(AdminArgumentsTest, WordFormsTakeExactlyTheirWords) {
  EXPECT_FALSE(ParseOneWord(""));
  EXPECT_EQ(ParseOneWord(" bob  "), "bob");
  EXPECT_FALSE(ParseOneWord("bob more"));
  EXPECT_FALSE(ParseTwoWords("one"));
  EXPECT_EQ((*ParseTwoWords("one  two "))[1], "two");
  EXPECT_FALSE(ParseTwoWords("one  two three"));
  EXPECT_FALSE(ParseThreeWords("one two"));
  EXPECT_EQ((*ParseThreeWords("a b c"))[2], "c");
  EXPECT_FALSE(ParseThreeWords("a b c d"));
}

// A value beyond the int range, as 99999999999, is held at 2147483647; a sign, trailing letters or
// a second word is refused.
TEST(AdminArgumentsTest, DomainNumberIsOneWordOfDigits) {
  EXPECT_EQ(ParseDomainNumber("0"), 0);
  EXPECT_EQ(ParseDomainNumber(" 12 "), 12);
  EXPECT_EQ(ParseDomainNumber("99999999999"), 2147483647);
  for (const char* refused : {"", "abc", "-2", "+1", "12abc", "1 2"}) EXPECT_FALSE(ParseDomainNumber(refused)) << refused;
}

// Unlike the word forms, exactly one space must part user and password and none may lead, though
// trailing spaces are dropped.
TEST(AdminArgumentsTest, ChPassTakesUserAndPasswordAndNothingMore) {
  EXPECT_EQ(ParseUserAndPassword("bob new"), (std::pair<std::string, std::string>{"bob", "new"}));
  EXPECT_EQ(ParseUserAndPassword("bob new  "), (std::pair<std::string, std::string>{"bob", "new"}));
  for (const char* refused : {"bob", "bob  new", "bob ", " new", "bob new more", "alice two words here"}) {
    EXPECT_FALSE(ParseUserAndPassword(refused)) << refused;
  }
}

TEST(AdminArgumentsTest, AccountNamesThatCouldLeaveTheMailboxDirectoryAreRefused) {
  for (const char* bad : {"", ".", "..", "a/b", "../x", "a\\b", "x/"}) EXPECT_FALSE(IsAcceptableAccountName(bad)) << bad;
  // Built with an explicit length of 3, so the NUL byte stays inside the string instead of ending
  // it.
  EXPECT_FALSE(IsAcceptableAccountName(std::string("a\0b", 3)));
  for (const char* good : {"bob", "o'brien", "...", ".bob", "my responder", "a.b"}) {
    EXPECT_TRUE(IsAcceptableAccountName(good)) << good;
  }
}

// The verb is matched in any letter case. The password word, or every word after PASS, becomes
// eight asterisks, and a following flag stays. CHPASS without a password still gets the mask.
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
