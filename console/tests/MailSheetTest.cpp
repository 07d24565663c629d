/*
 * Tests the console's main window: which of its six pages exist right after construction, and how
 * minimising behaves with and without a tray icon. They also cover what a member table that cannot
 * be opened does, and how a second launch of the program defers to the first. Each case gets a
 * fresh test database and a scripted ui from ConsoleTest. Message-box answers are queued on that
 * ui before the code that shows the box runs.
 */
#include "console/ConnectionPage.h"
#include "console/ConsoleDatabase.h"
#include "console/MailSheet.h"
#include "console/PropertyPage.h"
#include "console/tests/ConsoleTestFixture.h"

#include "platform/ipc/NamedMutex.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>

namespace ostrane::console {
namespace {

using testsupport::ConsoleTest;

TEST_F(ConsoleTest, SheetHasSixPagesInOrderAndBuildsFourAtStart) {
  CMailSheet& sheet = MakeSheet();
  EXPECT_EQ(sheet.windowTitle(), "Vyn Server");
  ASSERT_EQ(sheet.PageCount(), 6);
  const QStringList captions{"System", "Administration", "Connection", "Users", "Event Log", "Statistics"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sheet.Tabs().tabText(i), captions[i]);
  EXPECT_EQ(sheet.ActivePageIndex(), 0);
  // Pages 1 and 5 are built only when first activated, as SetActivePage(5) below shows for the
  // last one; pages 0, 2, 3 and 4 are built with the sheet.
  EXPECT_TRUE(sheet.Page(0).IsCreated());
  EXPECT_FALSE(sheet.Page(1).IsCreated());
  EXPECT_TRUE(sheet.Page(2).IsCreated());
  EXPECT_TRUE(sheet.Page(3).IsCreated());
  EXPECT_TRUE(sheet.Page(4).IsCreated());
  EXPECT_FALSE(sheet.Page(5).IsCreated());
  sheet.SetActivePage(5);
  EXPECT_TRUE(sheet.Page(5).IsCreated());

  // Making the sheet sets the global database pointer and opens it, along with the sheet's port
  // and event-log sets; DestroySheet must reset the pointer to null.
  ASSERT_NE(g_pDatabase, nullptr);
  EXPECT_TRUE(g_pDatabase->IsOpen());
  EXPECT_TRUE(sheet.m_Ports.IsOpen());
  EXPECT_TRUE(sheet.m_EventLog.IsOpen());
  DestroySheet();
  EXPECT_EQ(g_pDatabase, nullptr);
}

}  // namespace
}  // namespace ostrane::console

namespace ostrane::console {
namespace {

using testsupport::ConsoleTest;

TEST_F(ConsoleTest, InTheTrayMinimisingHidesAndOnlyADoubleClickRestores) {
  db.RunScript("UPDATE [System] SET [Tray] = 1;");
  CMailSheet& sheet = MakeSheet(ConsoleOptions{executableDir, true});
  ASSERT_NE(sheet.TrayIcon(), nullptr);
  EXPECT_EQ(sheet.TrayIcon()->toolTip(), "Vyn Server");
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  sheet.showMinimized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }, 20000));
  // A single click must not restore the window; the short wait lets any queued reaction run before
  // visibility is checked.
  emit sheet.TrayIcon()->activated(QSystemTrayIcon::Trigger);
  QTest::qWait(20);
  EXPECT_FALSE(sheet.isVisible());
  emit sheet.TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_FALSE(sheet.isMinimized());
}

TEST_F(ConsoleTest, WithoutANotificationAreaMinimisingNeverHides) {
  db.RunScript("UPDATE [System] SET [Tray] = 1;");
  CMailSheet& sheet = MakeSheet(ConsoleOptions{executableDir, false});
  EXPECT_EQ(sheet.TrayIcon(), nullptr);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  sheet.showMinimized();
  // With no tray icon there is nothing to restore from, so the window must stay visible after a
  // minimise.
  QTest::qWait(50);
  EXPECT_TRUE(sheet.isVisible());
}

TEST_F(ConsoleTest, AMemberTableThatCannotBeOpenedShowsTheDriverTextAndFails) {
  db.RunScript("ALTER TABLE [Groups] RENAME TO [GroupsGone];");
  ui.AnswerMessageBox(gui::IDOK);
  // Built directly rather than through MakeSheet; the single queued OK answers the one exclamation
  // box, which carries the driver's text.
  CMailSheet sheet(ConsoleOptions{executableDir, false});
  EXPECT_TRUE(sheet.Failed());
  ASSERT_EQ(ui.MessageTexts().size(), 1);
  EXPECT_TRUE(ui.MessageTexts()[0].contains("no such table")) << ui.MessageTexts()[0].toStdString();
  EXPECT_EQ(ui.Calls()[0].flags & gui::MB_ICONMASK, gui::MB_ICONEXCLAMATION);
}

TEST_F(ConsoleTest, ASecondStartOnlyRaisesTheFirstAndEndsWithoutAWindow) {
  // Holding the named mutex makes this process the first instance. The spawned program must find
  // the mutex taken, ask this sheet to raise itself and exit with 0.
  NamedMutex first("Prevent2ndInst_OSTRANE");
  ASSERT_TRUE(first.Owned());
  CMailSheet& sheet = MakeSheet();
  QSignalSpy raised(&sheet, &CMailSheet::raiseRequested);

  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Without any display: a second start that went as far as opening a window would fail.
  environment.remove("QT_QPA_PLATFORM");
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  second.setProcessEnvironment(environment);
  second.start(QString::fromStdString((testing::BinDir() / "vyn").string()), {});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return raised.size() == 1; }, 5000));
  // The extra wait catches a second raise request that arrives late.
  QTest::qWait(50);
  EXPECT_EQ(raised.size(), 1);
}

}  // namespace
}  // namespace ostrane::console
