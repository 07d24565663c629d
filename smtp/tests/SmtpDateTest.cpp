// The date text of banners, "From ???@???" and Received lines in several zones.

#include "platform/loop/Clock.h"
#include "smtp/MailSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace ostrane {
namespace {

struct DateCase {
  const char* zone;
  std::int32_t time;
  const char* text;
};

TEST(SmtpDateTest, ZoneIsSignedOffsetAndStandardOrDaylightLetters) {
  const DateCase cases[] = {
      {"XST-2", 0, "Thu, 01 Jan 1970 02:00:00 +0200 XST"},                  // east of UTC, no daylight time
      {"EST5EDT,M3.2.0,M11.1.0", 1700000000, "Tue, 14 Nov 2023 17:13:20 -0500 EST"},
      {"EST5EDT,M3.2.0,M11.1.0", 1690000000, "Sat, 22 Jul 2023 00:26:40 -0400 EDT"},
      {"UTC0", 86400, "Fri, 02 Jan 1970 00:00:00 -0000 UST"},
  };
  // TZ is process-wide, so its value is saved here and restored after the loop.
  const char* saved = std::getenv("TZ");
  std::string savedZone = saved ? saved : "";
  ManualClock clock;
  // FormatDate reads the installed clock, so each case's fixed time is what gets formatted.
  Clock::Install(&clock);
  for (const DateCase& c : cases) {
    setenv("TZ", c.zone, 1);
    // The time zone is read again from TZ; without this call, the local time would still use the
    // previous zone.
    tzset();
    clock.SetTime(c.time);
    EXPECT_EQ(CMailSession::FormatDate(), c.text) << c.zone;
  }
  // Uninstalls the manual clock so later tests do not keep a frozen time.
  Clock::Install(nullptr);
  if (saved) {
    setenv("TZ", savedZone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace ostrane
