// The site-bans pattern check, the bans and blocks sheets against a real database.

#include "console/BannPattern.h"
#include "console/BannSheet.h"
#include "console/BlockUserSheet.h"
#include "console/tests/ConsoleTestFixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <string>

namespace ostrane::console {
namespace {

using testsupport::ConsoleTest;

// Each of four dot-separated fields must be "*", a decimal number up to 255 (any number of leading
// zeros allowed), or "lo-hi" with lo strictly below hi. So "5-5" and "9-3" fail, as do spaces, a
// fifth field, a missing field and a number too big such as 99999999999.
TEST(BannPatternTest, AcceptsStarsNumbersAndRisingRangesInFourFields) {
  struct Case {
    const char* pattern;
    bool accepted;
  };
  const Case cases[] = {
      {"*.*.*.*", true},         {"10.0.0-15.*", true},   {"007.1.2.3", true},     {"0.0.0.0", true},
      {"255.255.0-255.254-255", true},
      {"5-5", false},            {"-5", false},           {"5-", false},           {"5-*", false},
      {"*5", false},             {"1.2.3", false},        {"1.2.3.99999999999", false},
      {"", false},               {" ", false},            {"1.2.3.4 ", false},     {"1.2.3.4.5", false},
      {"5-5.1.1.1", false},      {"9-3.1.1.1", false},    {"-5.1.1.1", false},     {"5-.1.1.1", false},
      {"5-*.1.1.1", false},      {"*5.1.1.1", false},     {"**.1.1.1", false},     {"1..2.3", false},
      {"256.1.1.1", false},      {"1-256.1.1.1", false},  {"1-2-3.1.1.1", false},  {"a.b.c.d", false},
      {"00000000000000000000000001.1.1.1", true},
  };
  // The pattern is printed in quotes on failure so that the empty and space-only cases stay
  // visible.
  for (const Case& c : cases) EXPECT_EQ(IsValidBannPattern(c.pattern), c.accepted) << '"' << c.pattern << '"';
}

TEST(BannPatternTest, RangesAndTheirDisplay) {
  auto range = ParseBannPattern("10.0.0-15.*");
  ASSERT_TRUE(range);
  // A star becomes the pair 0–255 and a single number n becomes n–n, so "10.0.0-15.*" gives
  // {10,10},{0,0},{0,15},{0,255}.
  EXPECT_EQ(*range, (AddressRange{{{10, 10}, {0, 0}, {0, 15}, {0, 255}}}));
  EXPECT_EQ(FormatBannRule({false, *range}), "Block\t10.0.0-15.*");
  // Display drops leading zeros and shows a full 0–255 range as "*", whether it was typed as a
  // star or as numbers.
  EXPECT_EQ(FormatAddressRange(*ParseBannPattern("007.0-255.1-2.*")), "7.*.1-2.*");
}

class BannSheetTest : public ConsoleTest {
 protected:
  BannSheetTest() {
    MakeSheet();
    domainId = std::stol(QueryText("SELECT ID FROM Domain"));
  }

  std::string Rows(const std::string& sql) const {
    // Every row of a one-column query, joined by "|".
    std::string all;
    // Pages through the result one row at a time with LIMIT/OFFSET and stops at the first empty
    // text, which it takes as the end.
    for (int offset = 0;; ++offset) {
      std::string row = QueryText(sql + " LIMIT 1 OFFSET " + std::to_string(offset));
      if (row.empty()) return all;
      all += (all.empty() ? "" : "|") + row;
    }
  }

  std::string StoredRules() const {
    // Each stored rule reads as Allow:Sequence followed by lo-hi for the four fields, ordered by
    // Sequence; a block of 10.0.0-15.* stored second reads "0:2:10-10.0-0.0-15.0-255".
    return Rows("SELECT [Allow] || ':' || [Sequence] || ':' || [IP1 Lo] || '-' || [IP1 Hi] || '.' || [IP2 Lo] || '-' || "
                "[IP2 Hi] || '.' || [IP3 Lo] || '-' || [IP3 Hi] || '.' || [IP4 Lo] || '-' || [IP4 Hi] FROM Banns "
                "WHERE DomainID = " + std::to_string(domainId) + " ORDER BY [Sequence]");
  }

  QStringList Lines(const QListWidget& list) const {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
    return lines;
  }

  // Fills the pattern edit and presses Admit for an allow rule or Block otherwise, the same path a
  // user takes.
  void Type(CBannPage& page, const QString& pattern, bool allow) {
    page.PatternEdit().setText(pattern);
    (allow ? page.AdmitButton() : page.BlockButton()).click();
  }

  long domainId = 0;
};

TEST_F(BannSheetTest, OkStoresRulesInListOrderAndReopeningShowsThem) {
  // A rule stored earlier with another numbering is replaced.
  db.RunScript("INSERT INTO Banns ([Allow], DomainID, [Sequence]) VALUES (1, " + std::to_string(domainId) + ", 7);");
  {
    CBannSheet sheet(domainId);
    sheet.Load();
    EXPECT_EQ(sheet.windowTitle(), "Ban(s) for Domain: example.test");
    CBannPage& page = sheet.Page();
    // The row inserted with no address columns shows as 0.0.0.0.
    EXPECT_EQ(Lines(page.Rules()), QStringList{"Allow\t0.0.0.0"});
    page.Rules().setCurrentRow(0);
    page.DeleteButton().click();

    Type(page, "10.0.0-15.*", false);
    Type(page, "007.1.2.0-255", true);
    // Queued for the refusal message that the next, invalid pattern raises.
    ui.AnswerMessageBox(gui::IDOK);
    Type(page, "5-5.1.1.1", true);  // refused: stays in the edit
    EXPECT_EQ(ui.MessageTexts(), QStringList{"Invalid filter format."});
    EXPECT_EQ(page.PatternEdit().text(), "5-5.1.1.1");
    Type(page, "*.*.*.*", false);
    // An accepted pattern empties the edit, and new rules are appended at the end of the list.
    EXPECT_TRUE(page.PatternEdit().text().isEmpty());

    // Up on the first line beeps and changes nothing; Down moves the line and keeps it selected.
    page.Rules().setCurrentRow(0);
    page.UpButton().click();
    ASSERT_EQ(ui.CallsOf(gui::UiCallKind::Beep).size(), 1u);
    page.DownButton().click();
    EXPECT_EQ(page.Rules().currentRow(), 1);
    page.Rules().setCurrentRow(2);
    // Row 2 is the last row, so Down beeps here.
    page.DownButton().click();
    EXPECT_EQ(ui.CallsOf(gui::UiCallKind::Beep).size(), 2u);
    // Trace: the rules were added as Block 10..., Allow 7.1.2.*, Block *; Down on row 0 swapped
    // the first two.
    EXPECT_EQ(Lines(page.Rules()), (QStringList{"Allow\t7.1.2.*", "Block\t10.0.0-15.*", "Block\t*.*.*.*"}));
    sheet.ClickOK();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
  }
  // Sequences are renumbered 1 to 3 in list order, and the typed 007 and 0-255 are stored as 7 and
  // as the range 0–255.
  EXPECT_EQ(StoredRules(), "1:1:7-7.1-1.2-2.0-255|0:2:10-10.0-0.0-15.0-255|0:3:0-255.0-255.0-255.0-255");

  CBannSheet again(domainId);
  again.Load();
  EXPECT_EQ(Lines(again.Page().Rules()), (QStringList{"Allow\t7.1.2.*", "Block\t10.0.0-15.*", "Block\t*.*.*.*"}));
  // Cancel keeps the stored rules.
  again.Page().Rules().clear();
  again.reject();
  // The cleared list was never written.
  EXPECT_EQ(StoredRules(), "1:1:7-7.1-1.2-2.0-255|0:2:10-10.0-0.0-15.0-255|0:3:0-255.0-255.0-255.0-255");
}

TEST_F(BannSheetTest, EmptyListClearsTheDomainsRulesOnlyAndOtherDomainsStay) {
  db.RunScript("INSERT INTO Banns ([Allow], DomainID, [Sequence]) VALUES (0, " + std::to_string(domainId) +
               ", 1);\nINSERT INTO Banns ([Allow], DomainID, [Sequence]) VALUES (0, 999, 1);");
  CBannSheet sheet(domainId);
  sheet.Load();
  sheet.Page().Rules().clear();
  sheet.ClickOK();
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM Banns WHERE DomainID = " + std::to_string(domainId)), "0");
  // Only rows with the sheet's own DomainID are deleted.
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM Banns WHERE DomainID = 999"), "1");
}

TEST_F(BannSheetTest, FailedSaveKeepsStoredRulesAndTheSheetOpen) {
  db.RunScript("INSERT INTO Banns ([Allow], DomainID, [Sequence]) VALUES (1, " + std::to_string(domainId) + ", 1);");
  // The trigger aborts every insert into Banns with the given text, so the save fails even though
  // the pattern passed its checks.
  db.RunScript("CREATE TRIGGER refuse_bann BEFORE INSERT ON Banns BEGIN SELECT RAISE(ABORT, 'no new rules'); END;");
  CBannSheet sheet(domainId);
  sheet.Load();
  // The sheet is shown so that isVisible can tell whether the failed OK closed it.
  sheet.show();
  Type(sheet.Page(), "1.2.3.4", false);
  // Answers the box that reports the database error.
  ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickOK();
  EXPECT_TRUE(sheet.isVisible());
  ASSERT_EQ(ui.MessageTexts().size(), 1);
  EXPECT_TRUE(ui.MessageTexts()[0].contains("no new rules"));
  // The earlier row is still stored, so a failed insert does not leave the domain without its
  // rules.
  EXPECT_EQ(StoredRules(), "1:1:0-0.0-0.0-0.0-0");
  sheet.reject();
}

TEST_F(BannSheetTest, BlockedAddressesAreStoredInLowerCase) {
  db.RunScript("INSERT INTO Blocks (DomainID, [From]) VALUES (" + std::to_string(domainId) + ", 'old@x.test');");
  CBlockUserSheet sheet(domainId);
  sheet.Load();
  EXPECT_EQ(sheet.windowTitle(), "Block(s) for Domain: example.test");
  CBlockUserPage& page = sheet.Page();
  EXPECT_EQ(Lines(page.Addresses()), QStringList{"old@x.test"});
  page.AddressEdit().setText("Spammer@Example.COM");
  page.AddButton().click();
  // The typed address is accepted and the edit is emptied.
  EXPECT_TRUE(page.AddressEdit().text().isEmpty());
  // Longer than a column holds: refused at once, not at OK.
  page.AddressEdit().setText(QString(250, 'a') + "@b.test");
  ui.AnswerMessageBox(gui::IDOK);
  page.AddButton().click();
  EXPECT_EQ(ui.MessageTexts().size(), 1);
  // The refused address stays in the edit with all 257 characters.
  EXPECT_EQ(page.AddressEdit().text().size(), 257);
  page.Addresses().clearSelection();
  page.Addresses().setCurrentRow(-1);
  page.DeleteButton().click();  // nothing selected: a beep
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::Beep).size(), 1u);
  page.Addresses().setCurrentRow(0);
  page.DeleteButton().click();
  // The existing address was row 0; the new one was already lower case when it was added, before
  // OK.
  EXPECT_EQ(Lines(page.Addresses()), QStringList{"spammer@example.com"});
  sheet.ClickOK();
  EXPECT_EQ(Rows("SELECT [From] FROM Blocks WHERE DomainID = " + std::to_string(domainId)), "spammer@example.com");
}

}  // namespace
}  // namespace ostrane::console
