/*
 * Sets up the console test fixture. The constructor seeds a private database with the three
 * auto-start switches off and disables the splash. MakeSheet replaces any earlier main window, and
 * the destructor tears the sheet down before allowing the splash again. QueryText reads results
 * back through the "Ostrane" DSN, apart from the sheet.
 */
#include "console/tests/ConsoleTestFixture.h"

#include "platform/gui/SplashWnd.h"
#include "records/Database.h"
#include "records/OdbcStatement.h"

#include <utility>

namespace ostrane::console::testsupport {

gui::Durations ShortDurations() {
  gui::Durations d;
  d.splash = std::chrono::milliseconds(100);
  // Tests that need an orderly server stop raise this grace with their own ScopedDurations.
  d.serverStopGrace = std::chrono::milliseconds(500);
  d.statusRefresh = std::chrono::milliseconds(50);
  d.eventLogPurgeSettle = std::chrono::milliseconds(50);
  d.reportStep = std::chrono::milliseconds(10);
  d.shortPause = std::chrono::milliseconds(10);
  d.retryPause = std::chrono::milliseconds(50);
  return d;
}

// programs is declared before executableDir, so its path already exists when this initialiser
// runs.
ConsoleTest::ConsoleTest() : executableDir(programs.path()) {
  db.SeedFirstInstallation();
  db.RunScript("UPDATE [System] SET [AutoSMTP] = 0, [AutoPOP3] = 0, [AutoAdmin] = 0;");
  gui::SetSplashAllowed(false);
}

ConsoleTest::~ConsoleTest() {
  DestroySheet();
  gui::SetSplashAllowed(true);
}

CMailSheet& ConsoleTest::MakeSheet() { return MakeSheet(ConsoleOptions{executableDir, false}); }

CMailSheet& ConsoleTest::MakeSheet(ConsoleOptions options) {
  // At most one sheet lives at a time: the previous one is destroyed before the next is built.
  DestroySheet();
  sheetOwner = std::make_unique<CMailSheet>(std::move(options));
  EXPECT_FALSE(sheetOwner->Failed());
  EXPECT_TRUE(sheetOwner->OnInitDialog());
  return *sheetOwner;
}

void ConsoleTest::DestroySheet() { sheetOwner.reset(); }

void ConsoleTest::ExpectOnlyListFailureBox(const QString& driverText) const {
  ASSERT_EQ(ui.MessageTexts().size(), 1);
  EXPECT_TRUE(ui.MessageTexts()[0].contains(driverText)) << ui.MessageTexts()[0].toStdString();
  const auto box = ui.CallsOf(gui::UiCallKind::MessageBox).at(0);
  EXPECT_NE(box.caption, "Error in Database Init");
  EXPECT_EQ(box.flags & gui::MB_ICONMASK, gui::MB_ICONEXCLAMATION);
}

std::string ConsoleTest::QueryText(const std::string& sql) const {
  CDatabase database;
  database.OpenEx("DSN=Ostrane");
  OdbcStatement statement(database);
  statement.ExecuteDirect(sql);
  // Both an empty result and a NULL first column come back as "".
  if (!statement.Fetch()) return {};
  return statement.GetText(1).value_or("");
}

}  // namespace ostrane::console::testsupport
