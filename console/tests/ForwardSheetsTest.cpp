/*
 * Tests of the forward and auto-responder property sheets. Each test fills a sheet's input IDs,
 * runs it modally through the fixture's ui with a callback that drives the page's widgets, then
 * hands the sheet's Result to AddAccount or UpdateAccount and checks the Users and Forwards rows.
 * Message boxes and file choices are queued before RunModal, and each is used up in the order the
 * page asks. The fixture gives two domains the same account name with the same address, so a write
 * that reaches the wrong account shows in the other's list.
 */
#include "console/AccountRows.h"
#include "console/AddForwardPage.h"
#include "console/AddForwards.h"
#include "console/AutoResponderPage.h"
#include "console/AutoResponderSheet.h"
#include "console/ConsoleDatabase.h"
#include "console/tests/ConsoleTestFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>

#include <filesystem>
#include <fstream>
#include <optional>

namespace ostrane::console {
namespace {

using gui::IDCANCEL;
using gui::IDOK;
using testsupport::ConsoleTest;

// Two domains; "fwd" (ID 3) in example.test and "fwd" (ID 4) in other.test,
// both forwarding to the same address.
class ForwardSheetsTest : public ConsoleTest {
 protected:
  ForwardSheetsTest() {
    // The DomainList and Forwards rows use IDs 3 and 4 directly, so they rely on the two new Users
    // rows getting those IDs.
    db.RunScript(
        "INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('other.test', '127.0.0.2', '/tmp/other');\n"
        "INSERT INTO [Users] ([UserName], [Password], [Type]) VALUES ('fwd', 'p', 1);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (3, 1);\n"
        "INSERT INTO [Users] ([UserName], [Password], [Type]) VALUES ('fwd', 'p', 1);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (4, 2);\n"
        "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (3, 'same@x.test');\n"
        "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (4, 'same@x.test');\n");
    MakeSheet();
  }

  std::string ForwardsOf(long id) {
    // Addresses of one account, sorted and joined by commas, so checks do not depend on the order
    // rows were stored in.
    return QueryText("SELECT group_concat(a, ',') FROM (SELECT [EmailAddr] AS a FROM [Forwards] WHERE [ID] = " +
                     std::to_string(id) + " ORDER BY a)");
  }
};

void AddAddress(CAddForwardPage& page, const QString& address) {
  page.newAddress->setText(address);
  page.addIt->click();
}

// Types the text key by key (the test library's key clicks take ASCII only).
void Type(QWidget& widget, const QString& text) {
  for (QChar c : text) {
    // Each character is sent as a press and a release with no key code and the character as text,
    // so the widget takes it as typed input.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&widget, &release);
  }
}

void SelectAddress(CAddForwardPage& page, const QString& address) {
  // value(0) gives a null item when nothing matches, which leaves no entry selected.
  page.forwards->setCurrentItem(page.forwards->findItems(address, Qt::MatchExactly).value(0));
}

TEST_F(ForwardSheetsTest, NewForwardKeepsItsListInMemoryUntilTheAccountIsAdded) {
  CAddForwards sheet;
  sheet.input.m_strDomainID = "2";
  ui.AnswerModal([](QDialog& dialog) {
    CAddForwardPage& page = static_cast<CAddForwards&>(dialog).Page();
    // Domain ID 2 preselects the second domain in the combo box.
    EXPECT_EQ(page.domain->currentText(), "other.test");
    page.userName->setText("list");
    page.password->setText("pw");
    page.storeToDisk->setChecked(true);
    AddAddress(page, "b@y.test");
    AddAddress(page, "a@y.test");
    AddAddress(page, "A@Y.TEST");  // differs only in case: a beep, nothing added
    EXPECT_TRUE(page.newAddress->text().isEmpty());
    SelectAddress(page, "b@y.test");
    page.delIt->click();
    dialog.accept();
  });
  ASSERT_EQ(gui::Ui().RunModal(sheet), IDOK);
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::Beep).size(), 1u);
  // The two rows are the fixture's; the new list's addresses are kept in memory until AddAccount
  // writes them.
  EXPECT_EQ(QueryText("SELECT count(*) FROM [Forwards]"), "2");  // nothing stored while adding

  AddedAccount added = AddAccount(*g_pDatabase, 2, sheet.Result());
  ASSERT_TRUE(added.Added()) << added.refusal;
  EXPECT_EQ(QueryText("SELECT [UserName] || [Password] || [Type] || [StoreToDisk] || [Disable] FROM [Users] "
                      "WHERE [ID] = " + std::to_string(added.id)),
            "listpw110");
  EXPECT_EQ(ForwardsOf(added.id), "a@y.test");
  EXPECT_EQ(ForwardsOf(3), "same@x.test");
  EXPECT_EQ(ForwardsOf(4), "same@x.test");
}

TEST_F(ForwardSheetsTest, EditingStoresEachAddressAtOnceForThatAccountOnly) {
  CAddForwards sheet;
  sheet.input.m_strID = "3";
  sheet.input.m_strDomainID = "1";
  ui.AnswerModal([](QDialog& dialog) {
    CAddForwardPage& page = static_cast<CAddForwards&>(dialog).Page();
    // On an existing account the name cannot change, and the list starts with its one stored
    // address.
    EXPECT_FALSE(page.userName->isEnabled());
    EXPECT_EQ(page.forwards->count(), 1);
    AddAddress(page, "new@x.test");
    SelectAddress(page, "same@x.test");
    page.delIt->click();
    page.forwards->setCurrentItem(nullptr);
    page.delIt->click();  // nothing selected: the message
    dialog.reject();      // the changes are stored all the same
  });
  ui.AnswerMessageBox(IDOK);
  EXPECT_EQ(gui::Ui().RunModal(sheet), IDCANCEL);
  EXPECT_EQ(ui.MessageTexts(), QStringList{"You must select an entry for the list before trying to delete it!"});
  // The add and the delete were stored as they happened, so cancelling does not undo them, and
  // account 4 is left as it was.
  EXPECT_EQ(ForwardsOf(3), "new@x.test");
  EXPECT_EQ(ForwardsOf(4), "same@x.test");
}

// A failed read of the addresses is a list's failure: the driver's text alone
// in an exclamation box, and the rest of the page is filled.
TEST_F(ForwardSheetsTest, AFailedReadOfTheAddressesShowsItsTextAndTheDomainsAreListed) {
  // Renaming the table makes only the address read fail, with the driver's "no such table" text.
  db.RunScript("ALTER TABLE [Forwards] RENAME TO [ForwardsGone];");
  CAddForwards sheet;
  sheet.input.m_strID = "4";
  sheet.input.m_strDomainID = "2";
  ui.AnswerModal([](QDialog& dialog) {
    CAddForwardPage& page = static_cast<CAddForwards&>(dialog).Page();
    // Both domains, the selected domain and the user name are still filled after the failed read.
    EXPECT_EQ(page.domain->count(), 2);
    EXPECT_EQ(page.domain->currentText(), "other.test");
    EXPECT_EQ(page.userName->text(), "fwd");
    EXPECT_EQ(page.forwards->count(), 0);
    dialog.reject();
  });
  ui.AnswerMessageBox(IDOK);
  gui::Ui().RunModal(sheet);
  ExpectOnlyListFailureBox("no such table");
}

// The limits typing keeps and the check at OK count characters as the stored
// column does: accented text typed up to the limit saves, a character more
// cannot be typed.
TEST_F(ForwardSheetsTest, AccentedIntroductionAndSubjectTypedToTheirLimitsSave) {
  const QString subject = QString(99, QChar(0x00E9)) + "a";        // 100 characters, 200 bytes
  const QString introduction = QString(254, QChar(0x00FC)) + "b";  // 255 characters, 509 bytes
  CAutoResponderSheet sheet;
  sheet.input.m_strDomainID = "1";
  ui.AnswerModal([&](QDialog& dialog) {
    CAutoResponderPage& page = static_cast<CAutoResponderSheet&>(dialog).Page();
    page.userName->setText("accents");
    // One accented character past the limit is typed and must not appear, so the field stays at
    // exactly its limit.
    Type(*page.subject, subject + QString(QChar(0x00E8)));
    EXPECT_EQ(page.subject->text(), subject);
    // The text past 255 characters, an accented one and then plain ones, is all refused.
    Type(*page.introduction, introduction + QString(QChar(0x00F6)) + "more");
    EXPECT_EQ(page.introduction->toPlainText(), introduction);
    dialog.accept();
  });
  ASSERT_EQ(gui::Ui().RunModal(sheet), IDOK);
  AddedAccount added = AddAccount(*g_pDatabase, 1, sheet.Result());
  ASSERT_TRUE(added.Added()) << added.refusal;
  // length() counts characters here, so the subject in City and the introduction in Address 1 give
  // 100 and 255.
  EXPECT_EQ(QueryText("SELECT length([City]) || '|' || length([Address 1]) FROM [Users] WHERE [ID] = " +
                      std::to_string(added.id)),
            "100|255");
  // Exactly 255 characters passes the check; one more gives its message.
  EXPECT_EQ(CheckTextLength(introduction.toStdString(), 255), std::nullopt);
  EXPECT_EQ(CheckTextLength((introduction + "x").toStdString(), 255),
            std::optional<std::string>("Please enter no more than 255 characters."));
}

TEST_F(ForwardSheetsTest, AutoResponderValuesAreStoredInTheirColumns) {
  const std::string away = (db.MailDir("example.test") / "away.txt").string();
  std::ofstream(away) << "Back soon.\n";
  CAutoResponderSheet sheet;
  sheet.input.m_strDomainID = "1";
  ui.AnswerModal([](QDialog& dialog) {
    CAutoResponderPage& page = static_cast<CAutoResponderSheet&>(dialog).Page();
    page.userName->setText("away");
    page.subject->setText("Out of office");
    page.introduction->setPlainText("Hello,");
    // File... takes the path queued by AnswerFile below, which is used when the button is clicked
    // inside the modal run.
    page.file->click();
    dialog.accept();
  });
  ui.AnswerFile(QString::fromStdString(away));
  ASSERT_EQ(gui::Ui().RunModal(sheet), IDOK);
  AddedAccount added = AddAccount(*g_pDatabase, 1, sheet.Result());
  ASSERT_TRUE(added.Added()) << added.refusal;
  const std::string id = std::to_string(added.id);
  // Address 2 holds the file path; Type 2, Disable 0, and an unset StoreToDisk read as 0 give
  // "200".
  EXPECT_EQ(QueryText("SELECT [UserName] || '|' || [City] || '|' || [Address 1] || '|' || [Address 2] || '|' || "
                      "[Type] || [Disable] || ifnull([StoreToDisk], 0) FROM [Users] WHERE [ID] = " +
                      id),
            "away|Out of office|Hello,|" + away + "|200");

  // Reopened on the account, the page shows the stored values; an edit writes them back.
  CAutoResponderSheet edit;
  edit.input.m_strID = QString::fromStdString(id);
  edit.input.m_strDomainID = "1";
  ui.AnswerModal([&](QDialog& dialog) {
    CAutoResponderPage& page = static_cast<CAutoResponderSheet&>(dialog).Page();
    // Reopened on the account, the message field shows the stored path, and the domain cannot be
    // changed.
    EXPECT_EQ(page.message->text().toStdString(), away);
    EXPECT_FALSE(page.domain->isEnabled());
    page.subject->setText("Back soon");
    dialog.accept();
  });
  ASSERT_EQ(gui::Ui().RunModal(edit), IDOK);
  // No refusal is returned, so the update was written; only the subject changed.
  ASSERT_FALSE(UpdateAccount(*g_pDatabase, added.id, 1, edit.Result()));
  EXPECT_EQ(QueryText("SELECT [City] || '|' || [Address 2] FROM [Users] WHERE [ID] = " + id), "Back soon|" + away);
}

// The SMTP server sends only a text file inside the domain's directory: one
// elsewhere is refused where it is chosen (File...), at OK, and when the rows
// are written, instead of being left out of every reply without a word.
TEST_F(ForwardSheetsTest, AMessageFileOutsideTheDomainsDirectoryIsRefused) {
  const std::filesystem::path dir = db.MailDir("example.test");
  // The refusal names the domain's directory, so both the page and the row checks give the same
  // text.
  const QString refusal = QString::fromStdString(
      "The auto-responder's text file must be an existing file inside "
      "the domain's directory (" +
      dir.string() + ").");
  CAutoResponderSheet sheet;
  sheet.input.m_strDomainID = "1";
  bool stayedOpen = false;
  ui.AnswerModal([&](QDialog& dialog) {
    CAutoResponderPage& page = static_cast<CAutoResponderSheet&>(dialog).Page();
    page.userName->setText("away");
    page.file->click();
    EXPECT_EQ(page.message->text(), "/etc/passwd");
    // The refused OK leaves the dialog open; stayedOpen records that, then reject closes it.
    dialog.accept();
    stayedOpen = dialog.isVisible();
    dialog.reject();
  });
  ui.AnswerFile("/etc/passwd");
  ui.AnswerMessageBox(IDOK);
  ui.AnswerMessageBox(IDOK);
  EXPECT_EQ(gui::Ui().RunModal(sheet), IDCANCEL);
  EXPECT_TRUE(stayedOpen);
  // Two refusals, one when the file is chosen and one at OK, so two queued OK answers are used.
  EXPECT_EQ(ui.MessageTexts(), QStringList(2, refusal));

  // The rows are refused too, for a new account and for an edit alike.
  AccountRows rows;
  rows.fields.type = AccountAutoResponder;
  rows.fields.userName = "away";
  // A path that goes up out of the directory through ".." is refused like one elsewhere.
  rows.fields.address2 = (dir / ".." / "secret.txt").string();
  const AddedAccount added = AddAccount(*g_pDatabase, 1, rows);
  EXPECT_FALSE(added.Added());
  EXPECT_EQ(added.refusal, refusal.toStdString());
  // Account 2 is only the target of the refused update, which writes nothing; no account named
  // away exists afterward.
  EXPECT_EQ(UpdateAccount(*g_pDatabase, 2, 1, rows), std::optional<std::string>(refusal.toStdString()));
  EXPECT_EQ(QueryText("SELECT count(*) FROM [Users] WHERE [UserName] = 'away'"), "0");
}

TEST_F(ForwardSheetsTest, AMessagePathOver255CharactersWarnsAndIsRefusedAtOk) {
  // A file of the domain's directory whose path is 255 characters long.
  const std::string dir = db.MailDir("example.test").string() + "/";
  // The padding makes the whole path exactly 255 characters, and the file is written so that it
  // exists.
  const QString fits = QString::fromStdString(dir + std::string(255 - dir.size(), 'p'));
  std::ofstream(fits.toStdString()) << "text\n";
  const QString tooLong = fits + "q";
  CAutoResponderSheet sheet;
  sheet.input.m_strDomainID = "1";
  bool stayedOpen = false;
  ui.AnswerModal([&](QDialog& dialog) {
    CAutoResponderPage& page = static_cast<CAutoResponderSheet&>(dialog).Page();
    page.userName->setText("away");
    // The first choice fits, with no message; the second, one character longer, warns yet stays in
    // the field.
    page.file->click();  // 255: no warning
    page.file->click();  // 256: the warning, the path stays
    EXPECT_EQ(page.message->text(), tooLong);
    dialog.accept();
    stayedOpen = dialog.isVisible();
    dialog.reject();
  });
  ui.AnswerFile(fits);
  ui.AnswerFile(tooLong);
  ui.AnswerMessageBox(IDOK);
  ui.AnswerMessageBox(IDOK);
  EXPECT_EQ(gui::Ui().RunModal(sheet), IDCANCEL);
  EXPECT_TRUE(stayedOpen);
  // The warning at the 256-character choice and the refusal at OK use the same text, with its
  // spelling as shown.
  EXPECT_EQ(ui.MessageTexts(), QStringList(2, "Path to auto-message MUST be LESS that 255 characers."));
}

}  // namespace
}  // namespace ostrane::console
