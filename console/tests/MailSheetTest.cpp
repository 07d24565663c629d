#include "console/ConnectionPage.h"
#include "console/ConsoleDatabase.h"
#include "console/MailSheet.h"
#include "console/PropertyPage.h"
#include "console/tests/ConsoleTestFixture.h"

#include <QTabWidget>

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
  EXPECT_TRUE(sheet.Page(0).IsCreated());
  EXPECT_FALSE(sheet.Page(1).IsCreated());
  EXPECT_TRUE(sheet.Page(2).IsCreated());
  EXPECT_TRUE(sheet.Page(3).IsCreated());
  EXPECT_TRUE(sheet.Page(4).IsCreated());
  EXPECT_FALSE(sheet.Page(5).IsCreated());
  sheet.SetActivePage(5);
  EXPECT_TRUE(sheet.Page(5).IsCreated());

  ASSERT_NE(g_pDatabase, nullptr);
  EXPECT_TRUE(g_pDatabase->IsOpen());
  EXPECT_TRUE(sheet.m_Ports.IsOpen());
  EXPECT_TRUE(sheet.m_EventLog.IsOpen());
  DestroySheet();
  EXPECT_EQ(g_pDatabase, nullptr);
}

}  // namespace
}  // namespace ostrane::console
