/*
 * Drives the console's Users page against a seeded database and a scripted UI. The fixture adds a
 * second domain and accounts of several types, then builds the sheet so the page's tree is filled
 * from them. Each test queues answers for popup menus, modal editors and message boxes in the
 * order the page will raise them. It then calls a page handler or emits a tree signal, and checks
 * the tree, the recorded UI calls and the database. Find and Children read the tree by column-0
 * text, so tests address items by the names the page shows.
 */
#include "console/AddForwards.h"
#include "console/MailSheet.h"
#include "console/SearchUser.h"
#include "console/UserInfo.h"
#include "console/BillingInformationPage.h"
#include "console/PopInformationPage.h"
#include "console/UserAdminPage.h"
#include "console/UserInformationPage.h"
#include "console/UsersPage.h"
#include "console/tests/ConsoleTestFixture.h"
#include "serverhost/ServerMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace ostrane::console {
namespace {

using gui::IDNO;
using gui::IDOK;
using gui::IDYES;
using testsupport::ConsoleTest;

// example.test (1): postmaster 1, root 2, "fwd" forward 3, "away" auto responder 4,
// "odd" of an unknown kind 5; other.test (2): "root" forward 6.
class UsersPageTest : public ConsoleTest {
 protected:
  UsersPageTest() {
    db.RunScript(
        "INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('other.test', '127.0.0.2', '/tmp/other');\n"
        "INSERT INTO [Users] ([UserName], [Type]) VALUES ('fwd', 1);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (3, 1);\n"
        "INSERT INTO [Users] ([UserName], [Type]) VALUES ('away', 2);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (4, 1);\n"
        "INSERT INTO [Users] ([UserName], [Type]) VALUES ('odd', 5);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (5, 1);\n"
        "INSERT INTO [Users] ([UserName], [Type]) VALUES ('root', 1);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (6, 2);\n"
        "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (6, 'r@x.test');\n");
    // The sheet is made only after the rows exist, since its tree is read when it is built; rows
    // added later show only after WM_DOMAIN_LIST_CHANGED, as the first test checks.
    MakeSheet();
  }

  Users& Page() { return Sheet().UsersPage(); }

  // Walks domain, then category, then account by column-0 text and returns the first match. An
  // empty account returns the category itself, and no match at any level gives nullptr. "root"
  // sits in both domains, so the domain argument picks which one.
  QTreeWidgetItem* Find(const QString& domain, const QString& category, const QString& account = {}) {
    QTreeWidget& tree = Page().Tree();
    for (int d = 0; d < tree.topLevelItemCount(); ++d) {
      QTreeWidgetItem* domainItem = tree.topLevelItem(d);
      if (domainItem->text(0) != domain) continue;
      for (int c = 0; c < domainItem->childCount(); ++c) {
        QTreeWidgetItem* categoryItem = domainItem->child(c);
        if (categoryItem->text(0) != category) continue;
        if (account.isEmpty()) return categoryItem;
        for (int a = 0; a < categoryItem->childCount(); ++a) {
          if (categoryItem->child(a)->text(0) == account) return categoryItem->child(a);
        }
      }
    }
    return nullptr;
  }

  // Column-0 texts of the direct children in tree order, so comparisons also check ordering.
  QStringList Children(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
  }
};

TEST_F(UsersPageTest, TreeShowsDomainsCategoriesAndAccountsByType) {
  QTreeWidget& tree = Page().Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 2);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), "example.test");
  EXPECT_EQ(Children(tree.topLevelItem(0)),
            (QStringList{"Users", "Mailing Lists", "Auto Responders", "Executables", "Forwards/Aliases"}));
  // "odd" (type 5) appears under none of the five categories: Users holds only postmaster and
  // root, and the two remaining categories are empty.
  EXPECT_EQ(Children(Find("example.test", "Users")), (QStringList{"postmaster", "root"}));
  EXPECT_EQ(Children(Find("example.test", "Forwards/Aliases")), QStringList{"fwd"});
  EXPECT_EQ(Children(Find("example.test", "Auto Responders")), QStringList{"away"});
  EXPECT_EQ(Find("example.test", "Mailing Lists")->childCount() + Find("example.test", "Executables")->childCount(),
            0);
  EXPECT_EQ(Children(Find("other.test", "Forwards/Aliases")), QStringList{"root"});
  EXPECT_EQ(Find("other.test", "Users")->childCount(), 0);

  // A domain added elsewhere appears when the console is told the list changed.
  db.RunScript("INSERT INTO [Domain] ([Name]) VALUES ('third.test');\n");
  Sheet().OnWindowMessage(WM_DOMAIN_LIST_CHANGED, 0, 0);
  EXPECT_EQ(tree.topLevelItemCount(), 3);
  EXPECT_NE(Find("third.test", "Users"), nullptr);
}

TEST_F(UsersPageTest, AddOnACategoryOfAnotherDomainPreselectsItAndRefusesADuplicate) {
  // With a category of other.test current, the right-click menu's Add leads to a second menu of
  // account kinds. Choosing New User still files the account under Users, not under the selected
  // Auto Responders.
  Page().Tree().setCurrentItem(Find("other.test", "Auto Responders"));
  ui.AnswerPopupMenu(Users::kAdd);
  ui.AnswerPopupMenu(Users::kNewUser);
  const auto fill = [](const QString& name) {
    return [name](QDialog& dialog) {
      auto& sheet = static_cast<CUserInfo&>(dialog);
      EXPECT_EQ(sheet.PopInfo().domain->currentText(), "other.test");
      EXPECT_TRUE(sheet.PopInfo().userName->text().isEmpty());
      sheet.PopInfo().userName->setText(name);
      sheet.accept();
    };
  };
  // "ROOT" clashes with the forward "root" despite the case difference. After the message is
  // dismissed, the editor opens again with an empty name, which the second answer checks before
  // entering "alice".
  ui.AnswerModal(fill("ROOT"));  // the forward "root" is there already
  ui.AnswerMessageBox(IDOK);
  ui.AnswerModal(fill("alice"));
  Page().OnTreeRightClick();

  EXPECT_EQ(ui.MessageTexts(), QStringList{"Duplicate user. Within each domain a user MUST be unique."});
  // Index 1 is the kinds menu; index 0 is the right-click menu answered with kAdd.
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::PopupMenu)[1].items,
            (QStringList{"Add New &User", "Add New &Forward/Alias", "Add New &Mailing List",
                         "Add New &Auto Responder", "Add New &Executable"}));
  EXPECT_NE(Find("other.test", "Users", "alice"), nullptr);
  EXPECT_EQ(QueryText("SELECT [DomainID] FROM [QueryUsers] WHERE [UserName] = 'alice'"), "2");
  // The domain carried from the selected category into the editor is cleared once the add
  // finishes.
  EXPECT_TRUE(Page().PendingDomainName().isEmpty());
}

TEST_F(UsersPageTest, DoubleClickOpensTheEditorOfTheAccountsKind) {
  QTreeWidgetItem* forward = Find("other.test", "Forwards/Aliases", "root");
  ui.AnswerModal([](QDialog& dialog) {
    auto& sheet = static_cast<CAddForwards&>(dialog);
    EXPECT_EQ(sheet.input.m_strID, "6");
    EXPECT_EQ(sheet.input.m_strDomainID, "2");
    dialog.reject();
  });
  // The account's kind picks the editor: a forward opens CAddForwards with its user ID 6 and
  // domain ID 2.
  emit Page().Tree().itemDoubleClicked(forward, 0);
  ASSERT_EQ(ui.CallsOf(gui::UiCallKind::Modal).size(), 1u);
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::Modal)[0].text, "ostrane::console::CAddForwards");

  Page().Tree().setCurrentItem(Find("example.test", "Users"));  // a category: no account
  ui.AnswerMessageBox(IDOK);
  Page().OnUpdate();
  EXPECT_EQ(ui.MessageTexts().back(), "You must select an account from the tree in order to access the account.");
}

TEST_F(UsersPageTest, DeleteAsksAndRemovesOnlyThatAccount) {
  Page().Tree().setCurrentItem(Find("other.test", "Forwards/Aliases", "root"));
  ui.AnswerMessageBox(IDNO);
  Page().OnDelete();
  // Six rows: the two base accounts plus the four inserted by the fixture, so answering No deleted
  // nothing.
  EXPECT_EQ(QueryText("SELECT count(*) FROM [Users]"), "6");

  ui.AnswerMessageBox(IDYES);
  Page().OnDelete();
  EXPECT_EQ(ui.MessageTexts().back(),
            "WARNING: You are about to delete \"root\" from the database. Are you sure you wish to do this?");
  // Only other.test's root goes, together with its Forwards row; example.test's root stays in the
  // database and in the tree.
  EXPECT_EQ(QueryText("SELECT count(*) FROM [Users] WHERE [UserName] = 'root'"), "1");
  EXPECT_EQ(QueryText("SELECT count(*) FROM [Forwards]"), "0");
  EXPECT_EQ(Find("other.test", "Forwards/Aliases", "root"), nullptr);
  EXPECT_NE(Find("example.test", "Users", "root"), nullptr);
}

// Accounts deleted by another program while the tree shows them: whichever
// way the page finds one gone, it says so and the account leaves the tree.
TEST_F(UsersPageTest, AnAccountFoundGoneLeavesTheTree) {
  // Opened from the tree after it was deleted.
  Page().Tree().setCurrentItem(Find("example.test", "Forwards/Aliases", "fwd"));
  // The row is removed behind the page's back after the item is selected, so OnUpdate meets an ID
  // that no longer exists.
  db.RunScript("DELETE FROM [Users] WHERE [ID] = 3;");
  ui.AnswerMessageBox(IDOK);
  Page().OnUpdate();
  EXPECT_EQ(ui.MessageTexts().back(), "The account \"fwd\" no longer exists.");
  EXPECT_EQ(Find("example.test", "Forwards/Aliases", "fwd"), nullptr);

  // Deleted while its editor was open.
  Page().Tree().setCurrentItem(Find("example.test", "Auto Responders", "away"));
  // The account disappears while its editor is open; on accept the page reports it without naming
  // it and still drops the item.
  ui.AnswerModal([this](QDialog& dialog) {
    db.RunScript("DELETE FROM [Users] WHERE [ID] = 4;");
    dialog.accept();
  });
  ui.AnswerMessageBox(IDOK);
  Page().OnUpdate();
  EXPECT_EQ(ui.MessageTexts().back(), "The account no longer exists.");
  EXPECT_EQ(Find("example.test", "Auto Responders", "away"), nullptr);

  // Deleted before the page's own delete.
  Page().Tree().setCurrentItem(Find("other.test", "Forwards/Aliases", "root"));
  db.RunScript("DELETE FROM [Users] WHERE [ID] = 6;");
  // Answers are queued in prompt order: Yes to the delete confirmation, then OK to the message
  // that the account is already gone.
  ui.AnswerMessageBox(IDYES);
  ui.AnswerMessageBox(IDOK);
  Page().OnDelete();
  EXPECT_EQ(ui.MessageTexts().back(), "The account \"root\" no longer exists.");
  EXPECT_EQ(Find("other.test", "Forwards/Aliases", "root"), nullptr);
  EXPECT_NE(Find("example.test", "Users", "root"), nullptr);
}

TEST_F(UsersPageTest, SortOrdersTheSelectedItemsSiblings) {
  QTreeWidgetItem* users = Find("example.test", "Users");
  ASSERT_TRUE(Page().InsertAccountItem("example.test", "adam", Users::kUserImage, "Users"));
  // An unknown category name adds nothing and returns false; the accepted item is appended after
  // the existing accounts, not sorted in.
  EXPECT_FALSE(Page().InsertAccountItem("example.test", "x", Users::kUserImage, "Nothing"));
  EXPECT_EQ(Children(users), (QStringList{"postmaster", "root", "adam"}));
  Page().Tree().setCurrentItem(users->child(0));
  // Sort acts on the siblings of the current item, here the Users accounts, ordering them by name.
  ui.AnswerPopupMenu(Users::kSort);
  Page().OnTreeRightClick();
  EXPECT_EQ(Children(users), (QStringList{"adam", "postmaster", "root"}));
}

TEST_F(UsersPageTest, KeywordSearchOpensTheFoundAccountOfTheChosenDomainOnly) {
  Page().Keyword().setText("root");
  Page().AllFields().setChecked(true);
  // "root" exists in both domains, but limiting the search to other.test leaves one result, and
  // opening it brings up the forward's editor for ID 6.
  Page().SearchDomain().setCurrentText("other.test");
  ui.AnswerModal([](QDialog& dialog) {
    auto& results = static_cast<CSearchUser&>(dialog);
    ASSERT_EQ(results.Results().topLevelItemCount(), 1);
    results.Results().topLevelItem(0)->setSelected(true);
    results.OnGetUser();
  });
  ui.AnswerModal([](QDialog& dialog) {
    EXPECT_EQ(static_cast<CAddForwards&>(dialog).input.m_strID, "6");
    dialog.reject();
  });
  Page().OnSearch();

  Page().Keyword().clear();
  ui.AnswerMessageBox(IDOK);
  // With no keyword the page shows a message instead of opening the results dialog.
  Page().OnSearch();
  EXPECT_EQ(ui.MessageTexts().back(),
            "No keyword defined to Query off of. Please define your query in the Search Group.");
}

}  // namespace
}  // namespace ostrane::console
