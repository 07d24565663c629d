#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "records/DateText.h"
#include "testing/TestEnvironment.h"

namespace ostrane {
namespace {

// Runs the test in a fixed time zone with summer time and restores the previous one.
class DateText : public ::testing::Test {
 protected:
  DateText() { tzset(); }

 private:
  struct ReloadTimeZone {
    ~ReloadTimeZone() { tzset(); }  // runs after timezone_ restored TZ
  } reload_;
  testing::ScopedEnv timezone_{"TZ", "Europe/Berlin"};
};

TEST_F(DateText, StoresLocalTimeAndReadsItBack) {
  std::time_t summer = 1720000000;  // 2024-07-03 09:46:40 UTC
  EXPECT_EQ(FormatDbDate(summer), "2024-07-03 11:46:40");
  EXPECT_EQ(ParseDbDate("2024-07-03 11:46:40"), summer);
  std::time_t winter = 1700000000;  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(FormatDbDate(winter), "2023-11-14 23:13:20");
  EXPECT_EQ(ParseDbDate(FormatDbDate(winter)), winter);
}

TEST_F(DateText, ToleratesOtherStoredFormsAndRejectsJunk) {
  EXPECT_EQ(ParseDbDate("2024-07-03T11:46:40"), ParseDbDate("2024-07-03 11:46:40"));
  EXPECT_EQ(ParseDbDate("2024-07-03 11:46:40.250"), ParseDbDate("2024-07-03 11:46:40"));
  EXPECT_EQ(ParseDbDate("2024-07-03"), ParseDbDate("2024-07-03 00:00:00"));
  for (const char* junk : {"", "yesterday", "2024-13-01 00:00:00", "2024-07-03 11:46:40 extra", "2024-07-03x"}) {
    EXPECT_FALSE(ParseDbDate(junk).has_value()) << junk;
  }
}

}  // namespace
}  // namespace ostrane
