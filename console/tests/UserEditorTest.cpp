/*
 * Tests the account editor dialog and the row functions fed by its result. CUserInfo collects
 * values from its pages into Result(). AddAccount, UpdateAccount and DeleteAccount then write or
 * remove rows in Users, DomainList, GroupList, AdminList and Forwards of the global database.
 * Dialog runs are driven by answers queued on ui before RunModal, and the outcome is checked with
 * SQL. Validation is tested both ways: a refusal at OK keeps the dialog open with a message, and
 * the same input given straight to AddAccount returns a refusal text and writes no row.
 */
#include "console/AccountRows.h"
#include "console/ConsoleDatabase.h"
#include "console/UserInfo.h"
#include "console/BillingInformationPage.h"
#include "console/PopInformationPage.h"
#include "console/UserAdminPage.h"
#include "console/UserInformationPage.h"
#include "console/tests/ConsoleTestFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace ostrane::console {
namespace {

using gui::IDCANCEL;
using gui::IDOK;
using testsupport::ConsoleTest;

// The seeded domain "example.test" (ID 1, accounts postmaster 1 and root 2), a
// second domain "other.test" (ID 2) and two post groups.
class UserEditorTest : public ConsoleTest {
 protected:
  // other.test becomes domain 2; staff and news become groups 1 and 2; two cards are added. The
  // sheet is made afterwards so that it reads these rows.
  UserEditorTest() {
    db.RunScript(
        "INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('other.test', '127.0.0.2', '/tmp/other');\n"
        "INSERT INTO [Groups] ([Name]) VALUES ('staff');\n"
        "INSERT INTO [Groups] ([Name]) VALUES ('news');\n"
        "INSERT INTO [Credit Card] ([Name]) VALUES ('Visa');\n"
        "INSERT INTO [Credit Card] ([Name]) VALUES ('Amex');\n");
    MakeSheet();
  }

  // Runs a user editor with the inputs; `fill` works on the live sheet and
  // leaves it to the test to accept or reject.
  int RunUserInfo(CUserInfo& sheet, std::function<void(CUserInfo&)> fill) {
    // The answer is queued before RunModal opens the dialog, and fill runs inside it. The return
    // value is RunModal's result, such as IDOK or IDCANCEL.
    ui.AnswerModal([fill](QDialog& dialog) { fill(static_cast<CUserInfo&>(dialog)); });
    return gui::Ui().RunModal(sheet);
  }

  // Parses the first value of the query as a long; std::stol throws if the text is not a number.
  long Count(const std::string& sql) { return std::stol(QueryText(sql)); }
};

// Creates a new account through the editor. Its Users row, its domain link, one group membership
// and one administered domain are written by AddAccount.
TEST_F(UserEditorTest, NewUserWritesItsRowLinkGroupsAndAdministeredDomains) {
  CUserInfo sheet;
  // The ID says domain 1 but the name says other.test. The combo shows the name, and the later
  // lookup by name gives 2, so the account is linked to domain 2.
  sheet.input.m_strDomainID = "1";
  sheet.input.m_strDomainName = "other.test";
  ASSERT_EQ(RunUserInfo(sheet,
                        [](CUserInfo& s) {
                          POPInformation& pop = s.PopInfo();
                          EXPECT_TRUE(pop.userName->isEnabled());
                          EXPECT_EQ(pop.domain->currentText(), "other.test");
                          EXPECT_EQ(s.Billing().card->currentText(), "Amex");  // sorted, first
                          pop.userName->setText("o'brien");
                          pop.password->setText("secret");
                          pop.diskLimit->setText("500");
                          pop.groupChooser->setCurrentText("staff");
                          pop.addGroup->click();
                          pop.addGroup->click();  // a second time: a beep, still one entry
                          s.Personal().first->setText("Olive");
                          s.Admin().remoteAdmin->setChecked(true);
                          s.Admin().chooser->setCurrentText("example.test");
                          s.Admin().add->click();
                          s.accept();
                        }),
            IDOK);
  // One beep, from the second click that added staff again.
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::Beep).size(), 1u);
  ASSERT_EQ(sheet.DomainName(), "other.test");
  EXPECT_EQ(sheet.Result().groups, std::vector<std::string>{"staff"});

  // The domain ID is resolved from the name the dialog returned.
  const long domainId = *DomainIdByName(*g_pDatabase, "other.test");
  AddedAccount added = AddAccount(*g_pDatabase, domainId, sheet.Result());
  ASSERT_TRUE(added.Added()) << added.refusal;
  const std::string id = std::to_string(added.id);
  EXPECT_EQ(QueryText("SELECT [UserName] || '|' || [Password] || '|' || [DiskLimit] || '|' || [First Name] || '|' || "
                      "[Type] || '|' || [RemoteAdmin] || '|' || [BillCard] FROM [Users] WHERE [ID] = " + id),
            "o'brien|secret|500|Olive|0|1|Amex");
  EXPECT_EQ(QueryText("SELECT [DomainID] FROM [DomainList] WHERE [UserID] = " + id), "2");
  // "1/2" means group staff (ID 1) in domain 2.
  EXPECT_EQ(QueryText("SELECT [GroupID] || '/' || [DomainID] FROM [GroupList] WHERE [UserID] = " + id), "1/2");
  // The administered domain is example.test (ID 1), taken from the admin chooser.
  EXPECT_EQ(QueryText("SELECT [DomainID] FROM [AdminList] WHERE [UserID] = " + id), "1");
}

// "POSTMASTER" clashes with the seeded postmaster in domain 1 regardless of case, yet is accepted
// in domain 2. Users therefore ends with 2 seeded accounts plus 1.
TEST_F(UserEditorTest, DuplicateNamesAreRefusedWithinADomainInAnyCaseOnly) {
  AccountRows rows;
  rows.fields.userName = "POSTMASTER";
  AddedAccount same = AddAccount(*g_pDatabase, 1, rows);
  EXPECT_FALSE(same.Added());
  EXPECT_EQ(same.refusal, kDuplicateAccountText);
  EXPECT_TRUE(AddAccount(*g_pDatabase, 2, rows).Added());
  EXPECT_EQ(Count("SELECT count(*) FROM [Users]"), 3);
}

TEST_F(UserEditorTest, NamesTheServersCannotServeAndOverlongTextsAreRefused) {
  // The empty name, the dot names and names holding either path separator are refused.
  for (const char* name : {"", ".", "..", "a/b", "a\\b"}) {
    AccountRows rows;
    rows.fields.userName = name;
    EXPECT_EQ(AddAccount(*g_pDatabase, 1, rows).refusal, kInvalidAccountNameText) << name;
  }
  AccountRows longText;
  longText.fields.userName = "long";
  // 256 characters, one more than the limit in the refusal text.
  longText.fields.city = std::string(256, 'c');
  EXPECT_EQ(AddAccount(*g_pDatabase, 1, longText).refusal, "Please enter no more than 255 characters.");
  EXPECT_EQ(Count("SELECT count(*) FROM [Users]"), 2);

  // The editor refuses "." at OK and stays open.
  CUserInfo sheet;
  sheet.input.m_strDomainID = "1";
  bool stayedOpen = false;
  ui.AnswerModal([&](QDialog& dialog) {
    auto& s = static_cast<CUserInfo&>(dialog);
    s.PopInfo().userName->setText(".");
    // accept() runs the OK checks. A refusal leaves the dialog visible, and reject() then closes
    // it so that RunModal returns IDCANCEL.
    s.accept();
    stayedOpen = s.isVisible();
    s.reject();
  });
  ui.AnswerMessageBox(IDOK);
  EXPECT_EQ(gui::Ui().RunModal(sheet), IDCANCEL);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(ui.MessageTexts().back(), kInvalidAccountNameText);
}

TEST_F(UserEditorTest, AnUnknownAdministeredDomainIsRefusedAtOkAndWhenWritten) {
  CUserInfo sheet;
  sheet.input.m_strDomainID = "1";
  bool stayedOpen = false;
  ui.AnswerModal([&](QDialog& dialog) {
    auto& s = static_cast<CUserInfo&>(dialog);
    s.PopInfo().userName->setText("carol");
    // An administered domain that no row names is refused at OK.
    s.Admin().chooser->setCurrentText("nowhere.test");
    s.Admin().add->click();
    s.accept();
    stayedOpen = s.isVisible();
    s.reject();
  });
  ui.AnswerMessageBox(IDOK);
  EXPECT_EQ(gui::Ui().RunModal(sheet), IDCANCEL);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(ui.MessageTexts().back(), QString::fromStdString(UnknownAdminDomainText("nowhere.test")));

  AccountRows rows;
  rows.fields.userName = "carol";
  // One known and one unknown domain: neither the account nor the valid admin row is written.
  rows.adminDomains = {"example.test", "nowhere.test"};
  EXPECT_FALSE(AddAccount(*g_pDatabase, 1, rows).Added());
  EXPECT_EQ(Count("SELECT count(*) FROM [Users] WHERE [UserName] = 'carol'"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM [AdminList]"), 0);
}

TEST_F(UserEditorTest, EditingWithoutVisitingThePagesKeepsTheStoredValues) {
  db.RunScript(
      "UPDATE [Users] SET [Title] = 'Dr', [Country] = 'NZ', [BillCard] = 'visa', [BillComment] = 'two\nlines', "
      "[BillMonthly] = 1, [RemoteAdmin] = 1, [Birthdate] = '1970-01-02 03:04:05' WHERE [ID] = 2;\n"
      "INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (2, 2, 1);\n"
      "INSERT INTO [AdminList] ([UserID], [DomainID]) VALUES (2, 2);\n");
  const std::string before = QueryText(
      "SELECT [UserName] || [Password] || [Title] || [Country] || [BillCard] || [BillComment] || [BillMonthly] || "
      "[RemoteAdmin] || [Birthdate] FROM [Users] WHERE [ID] = 2");
  CUserInfo sheet;
  // Setting m_strID opens the editor on the stored account 2 (root), so its name and domain cannot
  // be changed.
  sheet.input.m_strID = "2";
  sheet.input.m_strDomainID = "1";
  ASSERT_EQ(RunUserInfo(sheet,
                        [](CUserInfo& s) {
                          EXPECT_FALSE(s.PopInfo().userName->isEnabled());
                          EXPECT_FALSE(s.PopInfo().domain->isEnabled());
                          // The birthdate field is empty even though a value is stored. The value
                          // still survives the update, since no page was visited.
                          EXPECT_TRUE(s.Personal().birthdate->text().isEmpty());
                          s.accept();
                        }),
            IDOK);
  ASSERT_FALSE(UpdateAccount(*g_pDatabase, 2, 1, sheet.Result()));
  EXPECT_EQ(QueryText("SELECT [UserName] || [Password] || [Title] || [Country] || [BillCard] || [BillComment] || "
                      "[BillMonthly] || [RemoteAdmin] || [Birthdate] FROM [Users] WHERE [ID] = 2"),
            // The card is stored as the list spells it.
            std::string(before).replace(before.find("visa"), 4, "Visa"));
  // The group membership and the administered domain added above are kept.
  EXPECT_EQ(QueryText("SELECT [GroupID] FROM [GroupList] WHERE [UserID] = 2"), "2");
  EXPECT_EQ(QueryText("SELECT [DomainID] FROM [AdminList] WHERE [UserID] = 2"), "2");
}

// A failed read of the memberships shows the driver's text alone; the
// account's values and the domains are still shown.
TEST_F(UserEditorTest, AFailedReadOfTheMembershipsShowsItsTextAndTheRestIsFilled) {
  // Renaming the table makes the membership read fail with "no such table".
  db.RunScript("ALTER TABLE [GroupList] RENAME TO [GroupListGone];");
  CUserInfo sheet;
  sheet.input.m_strID = "2";
  sheet.input.m_strDomainID = "1";
  ui.AnswerModal([](QDialog& dialog) {
    auto& s = static_cast<CUserInfo&>(dialog);
    EXPECT_EQ(s.PopInfo().userName->text(), "root");
    EXPECT_EQ(s.PopInfo().domain->currentText(), "example.test");
    s.reject();
  });
  ui.AnswerMessageBox(IDOK);
  gui::Ui().RunModal(sheet);
  ExpectOnlyListFailureBox("no such table");
}

// Deletes one account whose IDs overlap others. Only the rows of user 3 in Users, DomainList,
// Forwards, GroupList and AdminList go; user 4, a forward of the same name in domain 2, keeps its
// rows.
TEST_F(UserEditorTest, DeletingAnAccountRemovesExactlyItsRows) {
  // Out-of-step keys: the link keys no longer follow the account keys, and a
  // forward of the same name lives in the other domain.
  db.RunScript(
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (999, 2);\n"
      "INSERT INTO [Users] ([UserName], [Type]) VALUES ('alias', 1);\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (3, 1);\n"
      "INSERT INTO [Users] ([UserName], [Type]) VALUES ('alias', 1);\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (4, 2);\n"
      "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (3, 'a@x.test');\n"
      "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (4, 'a@x.test');\n"
      "INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (3, 1, 1);\n"
      "INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (4, 1, 2);\n"
      "INSERT INTO [AdminList] ([UserID], [DomainID]) VALUES (3, 1);\n"
      "INSERT INTO [AdminList] ([UserID], [DomainID]) VALUES (4, 1);\n");
  // User 3 is the first alias. Its DomainList row is found by UserID, since the 999 link has moved
  // the link IDs out of step.
  ASSERT_TRUE(DeleteAccount(*g_pDatabase, 3));
  EXPECT_EQ(QueryText("SELECT group_concat(k) FROM (SELECT [ID] AS k FROM [Users] ORDER BY k)"), "1,2,4");
  // The link with UserID 999, which belongs to no account, is kept.
  EXPECT_EQ(QueryText("SELECT group_concat(k) FROM (SELECT [UserID] AS k FROM [DomainList] ORDER BY k)"), "1,2,4,999");
  EXPECT_EQ(QueryText("SELECT group_concat(k) FROM (SELECT [ID] AS k FROM [Forwards] ORDER BY k)"), "4");
  EXPECT_EQ(QueryText("SELECT group_concat(k) FROM (SELECT [UserID] AS k FROM [GroupList] ORDER BY k)"), "4");
  EXPECT_EQ(QueryText("SELECT group_concat(k) FROM (SELECT [UserID] AS k FROM [AdminList] ORDER BY k)"), "4");
  // A second delete of the same ID finds nothing and returns false.
  EXPECT_FALSE(DeleteAccount(*g_pDatabase, 3));
}

}  // namespace
}  // namespace ostrane::console
