#include "smtp/relay/RelaySettings.h"

#include <gtest/gtest.h>

#include <climits>

namespace ostrane {
namespace {

// "Undelivered after:" as the console stores it: a count and the index of its
// unit in the list "days", "hours", "months".
TEST(RelaySettingsTest, UndeliveredAfterCountsItsUnit) {
  using std::chrono::hours;
  using std::chrono::seconds;
  const struct {
    long count;
    int unit;
    seconds expected;
  } cases[] = {
      {5, 0, hours(5 * 24)},       {3, 1, hours(3)},   {2, 2, hours(2 * 30 * 24)},
      {0, 0, seconds(0)},          {-4, 1, seconds(0)},  // never
      {1, 7, hours(24)},                                  // an unknown unit counts days
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RelaySettings::UndeliveredAfter(c.count, c.unit), c.expected) << c.count << " unit " << c.unit;
  }
  // A huge count is far ahead, never a wrapped (negative or small) time.
  EXPECT_GE(RelaySettings::UndeliveredAfter(LONG_MAX, 2), hours(24 * 365 * 50));
}

}  // namespace
}  // namespace ostrane
