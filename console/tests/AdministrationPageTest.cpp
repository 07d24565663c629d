// The Administration page: the [Admin] row, card types, post groups, the queue
// directory picker and the domain menus that open the bans and blocks sheets.

#include "console/AdministrationPage.h"
#include "console/MailSheet.h"
#include "console/ShownValues.h"
#include "console/tests/ConsoleTestFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <string>

namespace ostrane::console {
namespace {

using testsupport::ConsoleTest;

class AdministrationPageTest : public ConsoleTest {
 protected:
  // The sheet is built and switched to page 1 only on the first call, and later calls reuse it.
  // After the test builds a new sheet, this returns that sheet's page.
  Administration& Page() {
    if (!sheetOwner) {
      MakeSheet();
      Sheet().SetActivePage(1);
    }
    return Sheet().AdministrationPage();
  }

  // Returns the item texts in the list's own order.
  QStringList Lines(const QListWidget& list) const {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
    return lines;
  }

  // Makes the first exact match current. A missing text fails the test but returns only from this
  // helper.
  void Choose(QListWidget& list, const QString& text) {
    auto items = list.findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(items.isEmpty());
    list.setCurrentItem(items[0]);
  }
};

TEST_F(AdministrationPageTest, AdminRowRoundTripsEveryUndeliveredType) {
  // Each Undelivered Type is saved once. For type 2 the row reads "post'masterpw", Remote 1,
  // SendNow 1, CheckQue 7, Return 0, Notify 1 and time 4 (giving "14"), type 2 and the queue
  // directory; the apostrophe checks quoting.
  for (int type : {2, 0, 1}) {
    Administration& page = Page();
    page.NameEdit().setText("post'master");
    page.PasswordEdit().setText("pw");
    page.RemoteBox().setChecked(type == 2);
    page.SendNowBox().setChecked(true);
    page.CheckQueEdit().setText(QString::number(5 + type));
    page.ReturnBox().setChecked(type == 1);
    page.NotifyBox().setChecked(true);
    page.UndeliveredTimeEdit().setText("4");
    page.UndeliveredTypeBox().setCurrentIndex(type);
    page.QueueDirEdit().setText("/var/spool/q");
    ui.AnswerMessageBox(gui::IDOK);
    page.SaveButton().click();
    EXPECT_EQ(ui.MessageTexts().last(), kAdminSavedText);
    EXPECT_EQ(QueryText("SELECT Name || Password || Remote || SendNow || CheckQue || [Return] || Notify || "
                        "UndeliveredTime || UndeliveredType || QueDir FROM Admin"),
              "post'masterpw" + std::to_string(type == 2) + "1" + std::to_string(5 + type) + std::to_string(type == 1) +
                  "14" + std::to_string(type) + "/var/spool/q");
    // A new console shows what was stored.
    MakeSheet();
    // Page() now returns this new sheet's page, so the shown values come from the stored row.
    Sheet().SetActivePage(1);
    EXPECT_EQ(Page().UndeliveredTypeBox().currentIndex(), type);
    // The combo's indexes 0, 1 and 2 stand for days, hours and months.
    EXPECT_EQ(Page().UndeliveredTypeBox().currentText(), (QStringList{"days", "hours", "months"}[type]));
    EXPECT_EQ(Page().CheckQueEdit().text(), QString::number(5 + type));
    EXPECT_EQ(Page().NameEdit().text(), "post'master");
  }
}

TEST_F(AdministrationPageTest, RefusedNumbersSaveNothing) {
  const std::string before = QueryText("SELECT Name || CheckQue || UndeliveredTime FROM Admin");
  struct Case {
    const char* checkQue;
    const char* undelivered;
    const char* message;
  };
  // A CheckQue of zero or below gets the too-short message, and a non-integer or empty field gets
  // the integer message. In each case the changed name is not stored either.
  for (const Case& c : {Case{"0", "1", kCheckQueTooShortText}, Case{"-3", "1", kCheckQueTooShortText},
                        Case{"x", "1", "Please enter an integer."}, Case{"5", "", "Please enter an integer."}}) {
    Page().NameEdit().setText("changed");
    Page().CheckQueEdit().setText(c.checkQue);
    Page().UndeliveredTimeEdit().setText(c.undelivered);
    ui.AnswerMessageBox(gui::IDOK);
    Page().SaveButton().click();
    EXPECT_EQ(ui.MessageTexts().last(), c.message) << c.checkQue;
    EXPECT_EQ(QueryText("SELECT Name || CheckQue || UndeliveredTime FROM Admin"), before);
  }
}

TEST_F(AdministrationPageTest, EmptyAdminTableGetsItsRow) {
  // With no Admin row, saving inserts exactly one.
  db.RunScript("DELETE FROM Admin;");
  Page().CheckQueEdit().setText("2");
  Page().UndeliveredTimeEdit().setText("3");
  ui.AnswerMessageBox(gui::IDOK);
  Page().SaveButton().click();
  EXPECT_EQ(QueryText("SELECT COUNT(*) || ':' || CheckQue FROM Admin"), "1:2");
}

// A value another program stores while the page is open is not written back
// by a SAVE of another field, and is shown when the page is shown again.
TEST_F(AdministrationPageTest, SaveWritesOnlyWhatWasChangedSinceThePageReadTheRow) {
  Administration& page = Page();
  // The row changes behind the open page. A save with no edits reports that nothing changed
  // instead of writing the page's older values.
  db.RunScript("UPDATE Admin SET Password = 'changed-elsewhere', QueDir = '/elsewhere';");
  ui.AnswerMessageBox(gui::IDOK);
  page.SaveButton().click();
  EXPECT_EQ(ui.MessageTexts().last(), kNothingChangedText);

  // Only the edited CheckQue is written; the Password and QueDir stored elsewhere survive.
  page.CheckQueEdit().setText("9");
  ui.AnswerMessageBox(gui::IDOK);
  page.SaveButton().click();
  EXPECT_EQ(ui.MessageTexts().last(), kAdminSavedText);
  EXPECT_EQ(QueryText("SELECT Password || '|' || QueDir || '|' || CheckQue FROM Admin"),
            "changed-elsewhere|/elsewhere|9");

  db.RunScript("UPDATE Admin SET Name = 'renamed';");
  // Leaving the page and showing it again rereads the row.
  Sheet().SetActivePage(0);
  Sheet().SetActivePage(1);
  EXPECT_EQ(page.NameEdit().text(), "renamed");
  EXPECT_EQ(page.PasswordEdit().text(), "changed-elsewhere");
}

// The picture buttons say what they do; the two name lists are captioned.
TEST_F(AdministrationPageTest, PictureButtonsCarryToolTipsAndTheListsCaptions) {
  Administration& page = Page();
  for (QPushButton* button : {&page.AddGroupButton(), &page.DeleteGroupButton(), &page.AddCardButton(),
                              &page.DeleteCardButton(), &page.SaveButton()}) {
    EXPECT_TRUE(button->text().isEmpty()) << button->text().toStdString();
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_FALSE(button->toolTip().isEmpty());
  }
  EXPECT_EQ(page.DeleteCardButton().toolTip(), "Delete the selected card type");
  QStringList captions;
  for (const QGroupBox* group : page.findChildren<QGroupBox*>()) captions << group->title();
  EXPECT_TRUE(captions.contains("Post groups")) << captions.join(',').toStdString();
  EXPECT_TRUE(captions.contains("Card types")) << captions.join(',').toStdString();
  // The Groups list sits inside the "Post groups" box, so the caption belongs to that list.
  EXPECT_EQ(page.Groups().parentWidget()->property("title").toString(), "Post groups");
}

TEST_F(AdministrationPageTest, CardTypesAddTwiceAndDeleteWithoutAQuestion) {
  Administration& page = Page();
  // A duplicate card name adds a second row, while an empty name adds nothing and shows no
  // message. The list shows names sorted.
  for (const char* name : {"Visa", "Amex", "Visa", ""}) {
    page.CardEdit().setText(name);
    page.AddCardButton().click();
  }
  EXPECT_EQ(Lines(page.Cards()), (QStringList{"Amex", "Visa", "Visa"}));
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM [Credit Card] WHERE Name = 'Visa'"), "2");
  EXPECT_TRUE(page.CardEdit().text().isEmpty());
  // The accent and apostrophe check that such a name is stored and found again for deletion.
  page.CardEdit().setText("Dinér's");
  page.AddCardButton().click();
  Choose(page.Cards(), "Dinér's");
  page.DeleteCardButton().click();
  Choose(page.Cards(), "Visa");
  // Deleting one "Visa" line removes only one of the two rows, and neither delete asks a question.
  page.DeleteCardButton().click();
  EXPECT_TRUE(ui.MessageTexts().isEmpty());
  EXPECT_EQ(Lines(page.Cards()), (QStringList{"Amex", "Visa"}));
  EXPECT_EQ(QueryText("SELECT group_concat(Name) FROM (SELECT Name FROM [Credit Card] ORDER BY Name)"), "Amex,Visa");
}

TEST_F(AdministrationPageTest, GroupDeleteAsksFirstAndLeavesMemberships) {
  db.RunScript("INSERT INTO Groups (Name) VALUES ('staff');\nINSERT INTO GroupList (UserID, GroupID) VALUES (1, 1);");
  Administration& page = Page();
  page.GroupEdit().setText("sales");
  page.AddGroupButton().click();
  EXPECT_EQ(Lines(page.Groups()), (QStringList{"sales", "staff"}));
  Choose(page.Groups(), "staff");
  ui.AnswerMessageBox(gui::IDNO);
  // No keeps the group. After Yes, the group's row goes but its GroupList membership stays.
  page.DeleteGroupButton().click();
  EXPECT_EQ(ui.MessageTexts(), QStringList{"Are you sure you wish to delete this Group? This may affect multiple Users."});
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM Groups"), "2");
  ui.AnswerMessageBox(gui::IDYES);
  page.DeleteGroupButton().click();
  EXPECT_EQ(Lines(page.Groups()), QStringList{"sales"});
  EXPECT_EQ(QueryText("SELECT group_concat(Name) FROM Groups"), "sales");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM GroupList"), "1");
}

// Groups are found by their name, compared without case: a name that exists
// is refused where it is added, and of two groups of one name an older
// database holds, Delete removes the one behind the chosen line (its members
// belong to it), never the other.
TEST_F(AdministrationPageTest, GroupNamesStayUniqueAndDeleteRemovesTheChosenLinesRow) {
  // An older database with two groups whose names differ only in case, and a member of the group
  // with ID 1.
  db.RunScript("INSERT INTO Groups (ID, Name) VALUES (1, 'Sales');\n"
               "INSERT INTO Groups (ID, Name) VALUES (2, 'sales');\n"
               "INSERT INTO GroupList (UserID, GroupID) VALUES (1, 1);");
  Administration& page = Page();
  page.GroupEdit().setText("SALES");
  ui.AnswerMessageBox(gui::IDOK);
  // "SALES" matches without regard to case, so it is refused with an exclamation message and left
  // in the edit for correcting.
  page.AddGroupButton().click();
  EXPECT_EQ(ui.MessageTexts(), QStringList{"A post group named \"SALES\" already exists. Please choose another name."});
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::MessageBox)[0].flags & gui::MB_ICONMASK, gui::MB_ICONEXCLAMATION);
  EXPECT_EQ(page.GroupEdit().text(), "SALES");
  page.GroupEdit().setText("Support");
  page.AddGroupButton().click();
  QStringList lines = Lines(page.Groups());
  // Sorted here because the test does not pin the list's order for names differing in case.
  lines.sort();
  EXPECT_EQ(lines, (QStringList{"Sales", "Support", "sales"}));
  const std::string groups = "SELECT group_concat(Name) FROM (SELECT Name FROM Groups ORDER BY ID)";
  EXPECT_EQ(QueryText(groups), "Sales,sales,Support");

  // Deleting the "sales" line removes ID 2, never ID 1, and the membership of ID 1 stays.
  for (const char* chosen : {"sales", "Support"}) {
    Choose(page.Groups(), chosen);
    ui.AnswerMessageBox(gui::IDYES);
    page.DeleteGroupButton().click();
  }
  EXPECT_EQ(Lines(page.Groups()), QStringList{"Sales"});
  EXPECT_EQ(QueryText(groups), "Sales");
  EXPECT_EQ(QueryText("SELECT GroupID FROM GroupList"), "1");
}

TEST_F(AdministrationPageTest, QueuePickerFillsTheFieldAndOnlySaveStoresIt) {
  const std::string stored = QueryText("SELECT QueDir FROM Admin");
  // The first browse takes "/srv/queue" and the second is cancelled. Neither touches the Admin
  // row, which only Save writes.
  ui.AnswerFolder(QString("/srv/queue"));
  ui.AnswerFolder(std::nullopt);
  Administration& page = Page();
  page.OnBrowseQueue();
  EXPECT_EQ(page.QueueDirEdit().text(), "/srv/queue");
  page.OnBrowseQueue();  // cancelled: unchanged
  EXPECT_EQ(page.QueueDirEdit().text(), "/srv/queue");
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::ChooseFolder)[0].caption,
            "Select a directory for use as your Outgoing Message Que:");
  EXPECT_EQ(QueryText("SELECT QueDir FROM Admin"), stored);
}

TEST_F(AdministrationPageTest, EachDomainMenuOpensTheSheetOfTheChosenDomain) {
  db.RunScript("INSERT INTO Domain (Name) VALUES ('two.test');\nINSERT INTO Domain (Name) VALUES ('three.test');");
  const int second = std::stoi(QueryText("SELECT ID FROM Domain WHERE Name = 'two.test'"));
  Administration& page = Page();

  // The popup answer is the chosen domain's ID, and 0 dismisses the menu. Each sheet is rejected
  // at once so that the test continues.
  ui.AnswerPopupMenu(second);
  ui.AnswerModal([](QDialog& dialog) { dialog.reject(); });
  page.SiteBansButton().click();
  ui.AnswerPopupMenu(second);
  ui.AnswerModal([](QDialog& dialog) { dialog.reject(); });
  page.MailBlocksButton().click();
  ui.AnswerPopupMenu(0);  // dismissed: nothing opens
  page.SiteBansButton().click();

  const auto menus = ui.CallsOf(gui::UiCallKind::PopupMenu);
  ASSERT_EQ(menus.size(), 3u);
  // Domains are listed in the order they were added, with the fixture's example.test first.
  EXPECT_EQ(menus[0].items, (QStringList{"example.test", "two.test", "three.test"}));
  const auto sheets = ui.CallsOf(gui::UiCallKind::Modal);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].caption, "Ban(s) for Domain: two.test");
  // A modal's text names its dialog class, which tells the bans sheet from the blocks sheet.
  EXPECT_EQ(sheets[0].text, "ostrane::console::CBannSheet");
  EXPECT_EQ(sheets[1].caption, "Block(s) for Domain: two.test");
  EXPECT_EQ(sheets[1].text, "ostrane::console::CBlockUserSheet");
  // The page keeps one domain ID for each menu item.
  EXPECT_EQ(page.MenuDomainIds().size(), 3u);
}

}  // namespace
}  // namespace ostrane::console
