#pragma once

// The fixture of the console's page and window tests: a private seeded database
// (the three run-on-startup switches off), a private run directory, the scripted
// UI seam, short durations, and the main window built on them with an
// executable directory of the test's choice (an empty temporary one unless a
// test sets another before MakeSheet). The splash is off: it would swallow the
// clicks the tests make.
//
//   TEST_F(ConsoleTest, Something) {
//     db.RunScript("UPDATE [System] SET [Tray] = 1;");
//     CMailSheet& sheet = MakeSheet();   // constructed and initialised
//     ...
//   }

#include "console/ConsoleOptions.h"
#include "console/MailSheet.h"
#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ostrane::console::testsupport {

// Durations short enough for tests, long enough not to race.
gui::Durations ShortDurations();

class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest();
  ~ConsoleTest() override;

  // Builds the main window with `options` (its executable directory defaults to
  // executableDir) and runs its initialisation; the sheet is not shown.
  CMailSheet& MakeSheet();
  CMailSheet& MakeSheet(ConsoleOptions options);
  CMailSheet& Sheet() { return *sheetOwner; }
  // Destroys the main window (before the fixture's database goes).
  void DestroySheet();

  // The first column of a query's first row, as text ("" when no row).
  std::string QueryText(const std::string& sql) const;
  // The one box shown so far carries the driver's text (containing
  // `driverText`) alone, in an exclamation box, not the start-up error's box.
  void ExpectOnlyListFailureBox(const QString& driverText) const;

  testing::TestDatabase db;
  testing::IsolatedRunEnvironment run;
  testing::ScopedTempDir programs;  // the default executable directory, empty
  std::filesystem::path executableDir;
  gui::ScriptedUi ui;
  gui::ScopedDurations durations{ShortDurations()};
  std::unique_ptr<CMailSheet> sheetOwner;
};

}  // namespace ostrane::console::testsupport
