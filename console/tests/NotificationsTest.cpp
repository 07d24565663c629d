#include "console/ConnectionPage.h"
#include "console/MailSheet.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/ServerMessages.h"

#include <QTest>
#include <QTreeWidget>

#include <arpa/inet.h>

#include <filesystem>

namespace ostrane::console {
namespace {

QStringList Rows(const QTreeWidget& list) {
  QStringList rows;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    rows << list.topLevelItem(i)->text(0) + " " + list.topLevelItem(i)->text(1);
  }
  return rows;
}

LPARAM Address(const char* dotted) { return static_cast<LPARAM>(::inet_addr(dotted)); }

// The servers' notifications, posted to "Vyn Server" through its endpoint as the
// servers post them. Messages are handled in order, so waiting for the effect of
// the last one covers those before it. The servers' windows are there (the
// console empties the lists of servers it finds stopped), held by this test:
// the console counts a window only when its holder runs the server's program,
// so the programs in the console's directory are this test's own executable.
class NotificationsTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::create_symlink(self, executableDir / "corvane");
    std::filesystem::create_symlink(self, executableDir / "sellivo");
    MakeSheet();
  }

  WindowEndpoint corvane_{"Corvane Server"};
  WindowEndpoint sellivo_{"Sellivo Server"};

  void Post(unsigned message, WPARAM wParam, LPARAM lParam) {
    auto window = FindWindow(kConsoleWindowTitle);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(PostMessage(*window, message, wParam, lParam));
  }
  void WaitFor(QTreeWidget& list, const QStringList& rows) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return Rows(list) == rows; }, 5000)) << Rows(list).join(" | ").toStdString();
  }
  QTreeWidget& Smtp() { return Sheet().ConnectionPage().SmtpSessions(); }
  QTreeWidget& Pop3() { return Sheet().ConnectionPage().Pop3Sessions(); }
};

TEST_F(NotificationsTest, SmtpRowsShowTheHandleAndDottedQuadAndCloseOnlyTheirOwn) {
  Post(WM_SMTP_SESSION_OPENED, 2, Address("127.0.0.1"));
  Post(WM_SMTP_SESSION_OPENED, 3, Address("192.168.10.201"));
  WaitFor(Smtp(), {"2 127.0.0.1", "3 192.168.10.201"});
  Post(WM_SMTP_SESSION_CLOSED, 2, 0);
  Post(WM_SMTP_SESSION_CLOSED, 99, 0);  // unknown: nothing goes
  Post(WM_SMTP_SESSION_OPENED, 4, Address("10.0.0.1"));
  WaitFor(Smtp(), {"3 192.168.10.201", "4 10.0.0.1"});
  EXPECT_EQ(Pop3().topLevelItemCount(), 0);
}

TEST_F(NotificationsTest, Pop3RowShowsConnectionThenTheAccountOrItsUnknownNumber) {
  const long postmaster = std::stol(QueryText("SELECT [ID] FROM [Users] WHERE [UserName] = 'postmaster'"));
  Post(WM_POP3_SESSION_OPENED, 5, -1);
  Post(WM_POP3_SESSION_OPENED, 6, -1);
  WaitFor(Pop3(), {"5 Connection", "6 Connection"});
  Post(WM_POP3_SESSION_OPENED, 5, postmaster);
  Post(WM_POP3_SESSION_OPENED, 6, 4242);
  WaitFor(Pop3(), {"5 postmaster", "6 4242"});
  Post(WM_POP3_SESSION_CLOSED, 5, 0);
  WaitFor(Pop3(), {"6 4242"});
  EXPECT_EQ(Smtp().topLevelItemCount(), 0);
  EXPECT_TRUE(ui.Calls().empty());
}

TEST_F(NotificationsTest, ClearingEmptiesOneListOnly) {
  Post(WM_SMTP_SESSION_OPENED, 2, Address("127.0.0.1"));
  Post(WM_POP3_SESSION_OPENED, 2, -1);
  WaitFor(Pop3(), {"2 Connection"});
  Sheet().ClearSmtpSessions();
  EXPECT_EQ(Smtp().topLevelItemCount(), 0);
  EXPECT_EQ(Pop3().topLevelItemCount(), 1);
  Sheet().ClearPop3Sessions();
  EXPECT_EQ(Pop3().topLevelItemCount(), 0);
}

}  // namespace
}  // namespace ostrane::console
