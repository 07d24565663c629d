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

#include "mailstore/MailboxAppend.h"
#include "mailstore/MailboxFile.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrane::console {
namespace {

using testsupport::ConsoleTest;

class UsersWithSellivoTest : public ConsoleTest {
 protected:
  // Looks only at the first top-level item, example.test, the one domain this fixture has; returns
  // the category by column-0 text or nullptr.
  QTreeWidgetItem* Category(const QString& name) {
    QTreeWidgetItem* domain = Sheet().UsersPage().Tree().topLevelItem(0);
    for (int i = 0; i < domain->childCount(); ++i) {
      if (domain->child(i)->text(0) == name) return domain->child(i);
    }
    return nullptr;
  }

  // Adds the account "dana" (password "d-pass") through the Users page's New User.
  void AddDana() {
    // OnAdd is called directly rather than through a right-click, so the only popup raised is the
    // menu of account kinds, answered with New User.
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
  }
};

TEST_F(UsersWithSellivoTest, AddedUserLogsInAndDisabledUserIsRefused) {
  AddDana();
  // dana makes a third account under Users.
  ASSERT_EQ(Category("Users")->childCount(), 3);

  auto stderrFile = run.root() / "sellivo-stderr.txt";
  // sellivo is started after dana is saved, so a successful login shows it reads the account the
  // console wrote.
  testing::ServerProcess sellivo(testing::BinDir() / "sellivo", {}, stderrFile);
  // Waits until the POP port listens or the process has exited; on failure its stderr is printed.
  ASSERT_TRUE(testing::WaitUntil([&] { return testing::IsListening(testing::kPopPort) || !sellivo.Running(); }))
      << sellivo.Stderr();
  {
    testing::PopClient client;
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Line().substr(0, 3), "+OK");
    // Login names take the form user/domain.
    EXPECT_TRUE(client.Login("dana/example.test", "d-pass"));
    EXPECT_EQ(client.Command("QUIT").substr(0, 3), "+OK");
  }

  Users& page = Sheet().UsersPage();
  // child(2) is dana, the account appended last.
  page.Tree().setCurrentItem(Category("Users")->child(2));
  ui.AnswerModal([](QDialog& dialog) {
    auto& sheet = static_cast<CUserInfo&>(dialog);
    sheet.PopInfo().disable->setChecked(true);
    sheet.accept();
  });
  // Disabling takes effect in the running sellivo without restarting it: a new connection's USER
  // gets the disabled reply.
  page.OnUpdate();
  testing::PopClient client;
  ASSERT_TRUE(client.Connected());
  // The greeting is read and dropped before USER is sent.
  client.Line();
  EXPECT_EQ(client.Command("USER dana/example.test"),
            "-ERR Sorry, User dana's account has been disabled. Contact SysAdmin for more info.\r\n");
}

// An account of a deleted account's name, added through the console, starts
// with an empty mailbox; the earlier mail is kept beside it, renamed.
TEST_F(UsersWithSellivoTest, ANewAccountIsNotHandedTheMailOfAnEarlierOneOfItsName) {
  // A mailbox for "dana" is filled with an old message before any account of that name exists.
  const auto mailbox = MailboxFile::For(db.MailDir("example.test").string(), "dana");
  ASSERT_TRUE(mailbox);
  ASSERT_TRUE(AppendMessage(*mailbox, MessageSource::Bytes(testing::StoredMessage("Subject: old\r\n\r\nold mail\r\n")),
                            LockWait::Once())
                  .status.ok());
  AddDana();
  ASSERT_EQ(Category("Users")->childCount(), 3);
  // Adding the account moves the old mailbox aside: its text file is gone, and two files with
  // ".kept-" in their names sit in the mail directory. After sorting, the first of them holds the
  // old message.
  EXPECT_FALSE(std::filesystem::exists(mailbox->TextPath()));
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(db.MailDir("example.test"))) {
    if (entry.path().filename().string().find(".kept-") != std::string::npos) kept.push_back(entry.path().string());
  }
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_THAT(testing::FileBytes(kept[0]), ::testing::HasSubstr("old mail"));

  testing::ServerProcess sellivo(testing::BinDir() / "sellivo", {}, run.root() / "sellivo-stderr.txt");
  ASSERT_TRUE(testing::WaitUntil([&] { return testing::IsListening(testing::kPopPort) || !sellivo.Running(); }))
      << sellivo.Stderr();
  testing::PopClient client;
  client.Line();
  ASSERT_TRUE(client.Login("dana/example.test", "d-pass"));
  // The new account's mailbox, as served by sellivo, is empty: zero messages, zero bytes.
  EXPECT_EQ(client.Command("STAT"), "+OK 0 0\r\n");
}

}  // namespace
}  // namespace ostrane::console
