/*
 * Checks that DotStuffed doubles a dot only where it opens the text or follows a line feed, and
 * leaves every other dot alone.
 */
#include "mailstore/StoredForm.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ostrane {
namespace {

TEST(StoredFormTest, DoublesOnlyTheDotThatBeginsALine) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {".", ".."},
      {"a.b\r\n", "a.b\r\n"},
      {"a\r\n.\r\n", "a\r\n..\r\n"},
      {".b\n..c\n d.\n", "..b\n...c\n d.\n"},
      {"x\r.y", "x\r.y"},   // a lone CR ends no line
  };
  // Streaming the input after the check names the failing case in the test output.
  for (const auto& [text, stored] : cases) EXPECT_EQ(DotStuffed(text), stored) << text;
}

}  // namespace
}  // namespace ostrane
