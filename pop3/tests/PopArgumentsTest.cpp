// Splitting command lines and reading the numeric arguments of the commands.

#include "pop3/PopArguments.h"

#include <gtest/gtest.h>

namespace ostrane {
namespace {

// One input line paired with the word and the argument that Parse is expected to split it into.
struct ParseCase {
  const char* line;
  const char* word;
  const char* argument;
};

TEST(PopCommandLineTest, SplitsWordAndArgument) {
  const std::string longArgument(150, 'a');
  const ParseCase cases[] = {
      {"USER alice/example.test", "USER", "alice/example.test"},
      {"stat", "stat", ""},
      {"LIST   2", "LIST", "2"},
      {"TOP\t1 5", "TOP", "1 5"},
      {"PASS pass word ", "PASS", "pass word "},  // blanks inside and after the argument are kept
      {"retrieveall 1", "retrieveal", "l 1"},     // a word is cut to ten characters
      {"", "", ""},
  };
  for (const ParseCase& c : cases) {
    PopCommandLine parsed = PopCommandLine::Parse(c.line);
    EXPECT_EQ(parsed.word, c.word) << c.line;
    EXPECT_EQ(parsed.argument, c.argument) << c.line;
  }
  // A 150-character argument comes back as only its first 100 characters, so the argument is cut
  // at 100.
  EXPECT_EQ(PopCommandLine::Parse("PASS " + longArgument).argument, std::string(100, 'a'));
}

TEST(PopArgumentsTest, MessageNumbersAreWholePositiveDecimals) {
  EXPECT_EQ(ParseMessageNumber("1"), 1);
  // Blanks around the number are allowed.
  EXPECT_EQ(ParseMessageNumber(" 42 "), 42);
  EXPECT_EQ(ParseMessageNumber("2147483647"), 2147483647);
  // Each of these is rejected: empty text, zero, any sign, stray letters before or after, two
  // numbers, and values above 2147483647, the largest int.
  for (const char* bad : {"", "0", "-1", "+1", "1x", "x1", "1 2", "2147483648", "99999999999999999999"}) {
    EXPECT_FALSE(ParseMessageNumber(bad)) << bad;
  }
}

TEST(PopArgumentsTest, TopNeedsTwoNumbers) {
  // A line count of zero is accepted, unlike a message number of zero.
  auto both = ParseTopArguments("3 0");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->message, 3);
  EXPECT_EQ(both->lines, 0);
  auto spaced = ParseTopArguments(" 1 \t 12 ");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->lines, 12);
  // These fail: a missing second number, a non-number in either place, a negative count, or a
  // third number.
  for (const char* bad : {"", "1", "1 ", "1 x", "x 1", "1 -2", "1 2 3"}) {
    EXPECT_FALSE(ParseTopArguments(bad)) << bad;
  }
}

}  // namespace
}  // namespace ostrane
