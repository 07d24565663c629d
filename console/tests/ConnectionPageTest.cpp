/*
 * Tests the sheet's Connection page against the seeded database: four port fields in the order
 * SMTP, POP3, Password, Admin, the reverse-lookup switch, and Save. Fields reads the edits and
 * PortRows reads the Ports table by name. Because PortRows uses group_concat, a duplicate row
 * would show as two numbers and a missing row as nothing after "=". Save checks every port first
 * and writes nothing if any is invalid. It writes only values changed since the page read them,
 * adds missing Password and System rows, and then shows the stored values again.
 */
#include "console/ConnectionPage.h"
#include "console/MailSheet.h"
#include "console/ShownValues.h"
#include "console/tests/ConsoleTestFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace ostrane::console {
namespace {

class ConnectionPageTest : public testsupport::ConsoleTest {
 protected:
  Connection& Page() { return Sheet().ConnectionPage(); }
  QStringList Fields() {
    QStringList texts;
    for (int i = 0; i < 4; ++i) texts << Page().PortField(i).text();
    return texts;
  }
  std::string PortRows() {
    std::string rows;
    for (const char* name : {"SMTP", "POP3", "Password", "Admin"}) {
      rows += std::string(name) + "=" +
              QueryText("SELECT group_concat([Num]) FROM [Ports] WHERE [Name] = '" + std::string(name) + "'") + " ";
    }
    return rows;
  }
};

TEST_F(ConnectionPageTest, SeededRowsShowByNameAndSaveAddsTheMissingPasswordRow) {
  MakeSheet();
  // The seeded table has no Password row, so its field is empty.
  EXPECT_EQ(Fields(), QStringList({"25", "110", "", "998"}));
  Page().PortField(2).setText("106");
  Page().PortField(0).setText("2525");
  ui.AnswerMessageBox(gui::IDOK);
  Page().SaveButton().click();
  EXPECT_EQ(ui.MessageTexts(),
            QStringList{"Ports and Resolver Info saved. These will take affect the next time the Mail services load up."});
  EXPECT_EQ(ui.Calls()[0].flags & gui::MB_ICONMASK, gui::MB_ICONINFORMATION);
  // The changed SMTP row is updated and a Password row is inserted, making four rows.
  EXPECT_EQ(PortRows(), "SMTP=2525 POP3=110 Password=106 Admin=998 ");
  EXPECT_EQ(QueryText("SELECT count(*) FROM [Ports]"), "4");
}

TEST_F(ConnectionPageTest, ReorderedRowsShowTheSameValues) {
  db.RunScript(
      "DELETE FROM [Ports];\n"
      "INSERT INTO [Ports] ([Name], [Num]) VALUES ('Admin', 998);\n"
      "INSERT INTO [Ports] ([Name], [Num]) VALUES ('Password', 106);\n"
      "INSERT INTO [Ports] ([Name], [Num]) VALUES ('pop3', 110);\n"
      "INSERT INTO [Ports] ([Name], [Num]) VALUES ('SMTP', 25);\n");
  MakeSheet();
  // Rows are matched by name, not position, and the lower-case 'pop3' row still fills the POP3
  // field.
  EXPECT_EQ(Fields(), QStringList({"25", "110", "106", "998"}));
}

TEST_F(ConnectionPageTest, InvalidPortTextWritesNothing) {
  MakeSheet();
  // Rejected inputs: empty, zero, above 65535, letters, trailing letters, a minus sign and
  // full-width digits.
  for (const char* text : {"", "0", "65536", "abc", "25x", "-25", "１１０"}) {
    SCOPED_TRACE(text);
    Page().PortField(1).setText(text);
    Page().PortField(0).setText("2525");
    Page().DisableReverseLookup().setChecked(true);
    ui.AnswerMessageBox(gui::IDOK);
    Page().OnSave();
    ASSERT_FALSE(ui.MessageTexts().isEmpty());
    EXPECT_TRUE(ui.MessageTexts().last().endsWith("Nothing was saved."));
    // Even SMTP's valid 2525 and the checked switch are left unwritten.
    EXPECT_EQ(PortRows(), "SMTP=25 POP3=110 Password= Admin=998 ");
    EXPECT_EQ(QueryText("SELECT ifnull([DisableReverseLookup], 0) FROM [System]"), "0");
  }
  // Accepted inputs run from 1 through 65535, and surrounding spaces are ignored.
  for (const char* text : {"1", "110", "65535", " 995 "}) EXPECT_TRUE(Connection::ParsePort(text)) << text;
}

TEST_F(ConnectionPageTest, TheSwitchIsWrittenAloneAndAMissingSystemRowIsAdded) {
  MakeSheet();
  // Another page or program changes the host after this page was loaded.
  db.RunScript("UPDATE [System] SET [Host] = 'changed.example.test';");
  Page().DisableReverseLookup().setChecked(true);
  ui.AnswerMessageBox(gui::IDOK);
  Page().OnSave();
  // The host written meanwhile survives because only the switch column is updated.
  EXPECT_EQ(QueryText("SELECT [DisableReverseLookup] || ' ' || [Host] FROM [System]"), "1 changed.example.test");

  db.RunScript("DELETE FROM [System];");
  ui.AnswerMessageBox(gui::IDOK);
  Page().OnSave();
  // With no System row left, Save inserts one holding the switch.
  EXPECT_EQ(QueryText("SELECT count(*) || ' ' || [DisableReverseLookup] FROM [System]"), "1 1");
}

// Ports and the switch stored meanwhile by another program are not written
// back with the page's old copies; shown again, the page shows them.
TEST_F(ConnectionPageTest, SaveWritesOnlyWhatWasChangedSinceThePageReadIt) {
  MakeSheet();
  db.RunScript("UPDATE [Ports] SET [Num] = 2525 WHERE [Name] = 'SMTP';\n"
               "UPDATE [System] SET [DisableReverseLookup] = 1;");
  ui.AnswerMessageBox(gui::IDOK);
  Page().OnSave();
  // Nothing was edited on the page, so the outside values stay and nothing is written.
  EXPECT_EQ(ui.MessageTexts().last(), kNothingChangedText);
  Page().PortField(3).setText("999");
  ui.AnswerMessageBox(gui::IDOK);
  Page().OnSave();
  EXPECT_TRUE(ui.MessageTexts().last().startsWith("Ports and Resolver Info saved."));
  EXPECT_EQ(PortRows(), "SMTP=2525 POP3=110 Password= Admin=999 ");
  EXPECT_EQ(QueryText("SELECT [DisableReverseLookup] FROM [System]"), "1");
  EXPECT_EQ(Fields(), QStringList({"2525", "110", "", "999"}));
  // After saving, the page reloads and shows the outside SMTP port and switch.
  EXPECT_TRUE(Page().DisableReverseLookup().isChecked());
}

TEST_F(ConnectionPageTest, KillButtonsLeaveTheListsAlone) {
  MakeSheet();
  // Adds one row each to the POP3 and SMTP session lists.
  Sheet().OnPop3SessionOpened(3, -1);
  Sheet().OnSmtpSessionOpened(2, 0x0100007F);
  for (QPushButton* button : Page().findChildren<QPushButton*>()) {
    if (button->text().startsWith("Kill")) button->click();
  }
  EXPECT_EQ(Page().SmtpSessions().topLevelItemCount(), 1);
  EXPECT_EQ(Page().Pop3Sessions().topLevelItemCount(), 1);
  // The Kill buttons neither remove a row nor show anything.
  EXPECT_TRUE(ui.Calls().empty());
}

}  // namespace
}  // namespace ostrane::console
