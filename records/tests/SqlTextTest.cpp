/*
 * Checks the two text helpers that build filter strings for the record classes. SqlEscape doubles
 * single quotes and throws CDBException on an embedded NUL. FormatFilter fills printf-style
 * placeholders, escaping the text it puts into '%s', and throws std::invalid_argument when the
 * format and arguments disagree.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "records/DBException.h"
#include "records/SqlText.h"

namespace ostrane {
namespace {

TEST(SqlText, EscapeDoublesQuotesAndRefusesNul) {
  EXPECT_EQ(SqlEscape("plain"), "plain");
  EXPECT_EQ(SqlEscape("o'brien"), "o''brien");
  EXPECT_EQ(SqlEscape("' or '1'='1"), "'' or ''1''=''1");
  EXPECT_EQ(SqlEscape(""), "");
  // The explicit length of 11 keeps the NUL inside the string; a plain literal would end at it and
  // leave only "post".
  EXPECT_THROW(SqlEscape(std::string("post\0master", 11)), CDBException);
}

TEST(SqlText, FormatFilterFillsTheFiltersInUse) {
  EXPECT_EQ(FormatFilter("UserName = '%s' and DomainID = %ld", "o'brien", 7L),
            "UserName = 'o''brien' and DomainID = 7");
  EXPECT_EQ(FormatFilter("Name = '%s' or IP = '%s'", std::string("a.test"), std::string_view("1.2.3.4")),
            "Name = 'a.test' or IP = '1.2.3.4'");
  EXPECT_EQ(FormatFilter("delete from banns where domainid=%d", 3), "delete from banns where domainid=3");
  // "%%" stands for a literal percent sign and takes no argument, so two placeholders consume
  // exactly the two values.
  EXPECT_EQ(FormatFilter("ID = %lld and %u%%", -5LL, 9u), "ID = -5 and 9%");
}

TEST(SqlText, FormatFilterRefusesMisuse) {
  // A bare %s is refused even with a string argument: text is accepted only between quotes, where
  // its escaping keeps it a literal.
  EXPECT_THROW(FormatFilter("ID = %s", "1 or 1=1"), std::invalid_argument);  // text outside quotes
  EXPECT_THROW(FormatFilter("ID = %ld", "7"), std::invalid_argument);
  EXPECT_THROW(FormatFilter("Name = '%s'", 7), std::invalid_argument);
  EXPECT_THROW(FormatFilter("ID = %ld"), std::invalid_argument);
  EXPECT_THROW(FormatFilter("ID = 1", 2), std::invalid_argument);
  EXPECT_THROW(FormatFilter("ID = %x", 2), std::invalid_argument);
}

}  // namespace
}  // namespace ostrane
