// An account added in the console is served by the real sellivo at once, and
// disabling it in the console makes sellivo refuse it.

#include "console/MailSheet.h"
#include "console/UserInfo.h"
#include "console/BillingInformationPage.h"
#include "console/PopInformationPage.h"
#include "console/UserAdminPage.h"
#include "console/UserInformationPage.h"
#include "console/UsersPage.h"
#include "console/tests/ConsoleTestFixture.h"
#include "pop3/tests/support/SellivoFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace ostrane::console {
namespace {

using testsupport::ConsoleTest;

class UsersWithSellivoTest : public ConsoleTest {
 protected:
  QTreeWidgetItem* Category(const QString& name) {
    QTreeWidgetItem* domain = Sheet().UsersPage().Tree().topLevelItem(0);
    for (int i = 0; i < domain->childCount(); ++i) {
      if (domain->child(i)->text(0) == name) return domain->child(i);
    }
    return nullptr;
  }
};

TEST_F(UsersWithSellivoTest, AddedUserLogsInAndDisabledUserIsRefused) {
  Users& page = MakeSheet().UsersPage();
  page.Tree().setCurrentItem(Category("Users"));
  ui.AnswerPopupMenu(Users::kNewUser);
  ui.AnswerModal([](QDialog& dialog) {
    auto& sheet = static_cast<CUserInfo&>(dialog);
    sheet.PopInfo().userName->setText("dana");
    sheet.PopInfo().password->setText("d-pass");
    sheet.accept();
  });
  page.OnAdd();
  ASSERT_EQ(Category("Users")->childCount(), 3);

  auto stderrFile = run.root() / "sellivo-stderr.txt";
  testing::ServerProcess sellivo(testing::BinDir() / "sellivo", {}, stderrFile);
  ASSERT_TRUE(testing::WaitUntil([&] { return testing::IsListening(testing::kPopPort) || !sellivo.Running(); }))
      << sellivo.Stderr();
  {
    testing::PopClient client;
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Line().substr(0, 3), "+OK");
    EXPECT_TRUE(client.Login("dana/example.test", "d-pass"));
    EXPECT_EQ(client.Command("QUIT").substr(0, 3), "+OK");
  }

  page.Tree().setCurrentItem(Category("Users")->child(2));
  ui.AnswerModal([](QDialog& dialog) {
    auto& sheet = static_cast<CUserInfo&>(dialog);
    sheet.PopInfo().disable->setChecked(true);
    sheet.accept();
  });
  page.OnUpdate();
  testing::PopClient client;
  ASSERT_TRUE(client.Connected());
  client.Line();
  EXPECT_EQ(client.Command("USER dana/example.test"),
            "-ERR Sorry, User dana's account has been disabled. Contact SysAdmin for more info.\r\n");
}

}  // namespace
}  // namespace ostrane::console
