/*
 * Tests of account searching: the filter text BuildKeywordFilter makes and the rows
 * CFastUserLookup finds with it, the CSearchUser results list, what CAdvancedQuery hands back or
 * reports for a bad condition, its read-only connection, and loading and saving statement files.
 * The fixture adds a second domain and two accounts to the test database before building the
 * sheet. Answers queued on `ui` beforehand stand in for the user; they are used in the order the
 * dialogs, message boxes and file pickers appear.
 */
#include "console/AdvancedQuery.h"
#include "console/ConsoleDatabase.h"
#include "console/KeywordFilter.h"
#include "console/SearchUser.h"
#include "console/tests/ConsoleTestFixture.h"
#include "records/DBException.h"
#include "records/Database.h"
#include "records/FastUserLookup.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

namespace ostrane::console {
namespace {

using gui::IDCANCEL;
using gui::IDOK;
using testsupport::ConsoleTest;

// example.test (1): postmaster 1, root 2, o'neil 3 (Ann Lee); other.test (2): root 4.
class AccountSearchTest : public ConsoleTest {
 protected:
  AccountSearchTest() {
    // The doubled quote is SQL escaping for o'neil. The IDs in the class comment hold only because
    // these rows follow the fixture's two accounts: o'neil becomes 3 (Type 2, example.test) and
    // root becomes 4 (Type 1, other.test).
    db.RunScript(
        "INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('other.test', '127.0.0.2', '/tmp/other');\n"
        "INSERT INTO [Users] ([UserName], [First Name], [Last Name], [Type]) VALUES ('o''neil', 'Ann', 'Lee', 2);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (3, 1);\n"
        "INSERT INTO [Users] ([UserName], [Type]) VALUES ('root', 1);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (4, 2);\n");
    // The sheet is built after the script so that it reads these rows.
    MakeSheet();
  }

  // Runs the filter through a lookup that reads only ID and joins the matching IDs with commas in
  // the lookup's order, giving "" when nothing matches.
  std::string Found(const std::string& filter) {
    CFastUserLookup lookup(g_pDatabase, {"ID"});
    lookup.m_strFilter = filter;
    lookup.Open();
    std::string ids;
    for (; !lookup.IsEOF(); lookup.MoveNext()) ids += (ids.empty() ? "" : ",") + std::to_string(lookup.m_ID);
    return ids;
  }
};

TEST_F(AccountSearchTest, KeywordFiltersFindOnlyTheChosenDomainsAccounts) {
  struct Case {
    KeywordSearch search;
    long domainId;
    std::string found;
  };
  // The four flags after the keyword are, as the cases bear out, all fields, numeric ID, name and
  // user name. In the last two cases the quote stays inside the literal, and "2 OR 1=1" is not a
  // plain number so no ID comparison is added; neither filter widens the match.
  const Case cases[] = {
      {{"o'neil", false, false, false, true}, 1, "3"},
      {{"3", false, true, false, false}, 1, "3"},
      {{"3", false, true, false, false}, 2, ""},
      {{"root", false, true, false, false}, 1, ""},   // not a number: the ID part does not apply
      {{"root", true, false, false, false}, 2, "4"},  // never example.test's root
      {{"root", false, false, false, true}, 1, "2"},
      {{"lee", false, false, true, false}, 1, "3"},
      {{"x' OR 1=1 --", true, false, false, false}, 1, ""},
      {{"2 OR 1=1", false, true, false, true}, 1, ""},
  };
  for (const Case& c : cases) {
    // The filter text is printed when a case fails, so the built SQL can be read.
    const std::string filter = BuildKeywordFilter(c.search, c.domainId);
    EXPECT_EQ(Found(filter), c.found) << filter;
  }
  // Worked example: ID and user name are both chosen, so the two comparisons are ORed in
  // parentheses and then ANDed with the domain.
  EXPECT_EQ(BuildKeywordFilter({"12", false, true, false, true}, 3), "(ID = 12 OR UserName = '12') AND DOMAINID = 3");
  // With no field chosen the result is an empty filter rather than a domain-only one.
  EXPECT_EQ(BuildKeywordFilter({"12", false, false, false, false}, 3), "");
}

// Three accounts of example.test are listed newest first, so o'neil (ID 3) is the top row. Column
// 5 holds its Type 2 and column 6 its domain 1.
TEST_F(AccountSearchTest, ResultsListShowsRowsNewestFirstAndHandsBackTheChosenOne) {
  CSearchUser search;
  search.m_strFilter = "DOMAINID = 1";
  ui.AnswerModal([](QDialog& dialog) {
    auto& s = static_cast<CSearchUser&>(dialog);
    QTreeWidget& list = s.Results();
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "o'neil");
    EXPECT_EQ(list.topLevelItem(0)->text(5), "2");
    EXPECT_EQ(list.topLevelItem(0)->text(6), "1");
    // With nothing selected, OnGetUser shows a message and leaves the dialog open. The IDOK queued
    // below answers that message.
    s.OnGetUser();  // nothing selected: the message, still open
    EXPECT_TRUE(s.isVisible());
    list.topLevelItem(0)->setSelected(true);
    s.OnGetUser();
  });
  // This is queued before RunModal because the callback above runs inside RunModal.
  ui.AnswerMessageBox(IDOK);
  // After the second OnGetUser the dialog ends with IDOK, and the ID, Type and domain come from
  // the selected row.
  ASSERT_EQ(gui::Ui().RunModal(search), IDOK);
  EXPECT_EQ(ui.MessageTexts(), QStringList{"You must select a UserName from the list to retrieve their info!"});
  EXPECT_EQ(search.m_lID, 3);
  EXPECT_EQ(search.m_nType, 2);
  EXPECT_EQ(search.m_lDomainID, 1);
}

// Two modals are queued. The first is the query dialog, and executing it opens the results list
// that the second answer handles.
TEST_F(AccountSearchTest, AdvancedSearchHandsBackTheKindAndAMalformedConditionClosesOnlyTheResults) {
  Sheet().show();
  CAdvancedQuery query;
  ui.AnswerModal([](QDialog& dialog) {
    auto& q = static_cast<CAdvancedQuery&>(dialog);
    q.condition->setPlainText("UserName = 'o''neil'");
    q.execute->click();
  });
  ui.AnswerModal([](QDialog& dialog) {
    auto& s = static_cast<CSearchUser&>(dialog);
    s.Results().topLevelItem(0)->setSelected(true);
    s.OnGetUser();
  });
  ASSERT_EQ(gui::Ui().RunModal(query), IDOK);
  EXPECT_EQ(query.m_lID, 3);
  // The kind handed back for this Type 2 account is 3, not the Type itself.
  EXPECT_EQ(query.m_nKind, 3);
  EXPECT_EQ(query.m_lDomainID, 1);

  CAdvancedQuery broken;
  ui.AnswerModal([](QDialog& dialog) {
    auto& q = static_cast<CAdvancedQuery&>(dialog);
    q.condition->setPlainText("UserName = = 'x'");
    q.execute->click();
  });
  // The error is expected to close the results dialog, while the query dialog ends with IDCANCEL
  // and the main sheet stays visible.
  ui.AnswerModal([](QDialog& dialog) { EXPECT_FALSE(dialog.isVisible()); });
  ui.AnswerMessageBox(IDOK);
  EXPECT_EQ(gui::Ui().RunModal(broken), IDCANCEL);
  ASSERT_FALSE(ui.MessageTexts().isEmpty());
  EXPECT_TRUE(ui.MessageTexts().back().contains("syntax error")) << ui.MessageTexts().back().toStdString();
  EXPECT_TRUE(Sheet().isVisible());
}

TEST_F(AccountSearchTest, TheSearchConnectionRefusesWrites) {
  // The second statement tries to turn query_only off before deleting and must still throw. The
  // count of 4 shows that no row went.
  auto readOnly = CAdvancedQuery::OpenReadOnlyConnection();
  EXPECT_THROW(readOnly->ExecuteSQL("DELETE FROM [Users]"), CDBException);
  EXPECT_THROW(readOnly->ExecuteSQL("PRAGMA query_only = OFF; DELETE FROM [Users]"), CDBException);
  EXPECT_EQ(QueryText("SELECT count(*) FROM [Users]"), "4");
}

TEST_F(AccountSearchTest, StatementFilesLoadUpTo5000BytesAndSaveUnderANewName) {
  testing::ScopedTempDir dir;
  // Writes a file of `size` bytes into the temporary folder and returns its path as a QString.
  const auto write = [&](const char* name, std::size_t size) {
    std::ofstream(dir.path() / name, std::ios::binary) << std::string(size, 'x');
    return QString::fromStdString((dir.path() / name).string());
  };
  CAdvancedQuery query;
  // Exactly 5000 bytes load whole; the 5001-byte file below is refused with a message and the
  // condition is left unchanged.
  ui.AnswerFile(write("fits.sql", 5000));
  query.OnLoad();
  EXPECT_EQ(query.condition->toPlainText().size(), 5000);
  query.condition->setPlainText("ID = 1");
  ui.AnswerFile(write("big.sql", 5001));
  ui.AnswerMessageBox(IDOK);
  query.OnLoad();
  EXPECT_EQ(ui.MessageTexts().back(), "SQL Statement file size is to large to parse.");
  EXPECT_EQ(query.condition->toPlainText(), "ID = 1");

  const QString base = QString::fromStdString((dir.path() / "saved").string());
  // A name without an extension is saved with ".sql" added; one given with ".txt" is kept as it
  // is.
  ui.AnswerFile(base);
  query.OnSave();
  QFile saved(base + ".sql");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "ID = 1");
  ui.AnswerFile(base + ".txt");
  query.OnSave();
  EXPECT_TRUE(QFile::exists(base + ".txt"));
  // A dot in the folder's name is no extension of the file's.
  std::filesystem::create_directory(dir.path() / "j.doe");
  const QString inFolder = QString::fromStdString((dir.path() / "j.doe" / "query").string());
  ui.AnswerFile(inFolder);
  query.OnSave();
  EXPECT_TRUE(QFile::exists(inFolder + ".sql"));
  EXPECT_FALSE(QFile::exists(inFolder));
  // The five pickers are the two loads and the three saves.
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::ChooseFile).size(), 5u);
}

// "saved" names saved.sql only once the extension is added, after the picker's
// own check: the console asks; No shows the picker again and Cancel there
// keeps the file, Yes replaces it. A name given whole was the picker's to ask about.
TEST_F(AccountSearchTest, SaveAsksBeforeReplacingAStatementFileTheExtensionNames) {
  testing::ScopedTempDir dir;
  const QString base = QString::fromStdString((dir.path() / "saved").string());
  // Prepares an existing saved.sql holding "ID = 1" that a save of "saved" would replace.
  std::ofstream(dir.path() / "saved.sql", std::ios::binary) << "ID = 1";
  const auto content = [&] {
    QFile file(base + ".sql");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QString question = "saved.sql already exists.\nDo you want to replace it?";
  CAdvancedQuery query;
  query.condition->setPlainText("ID = 2");

  // The picker returns the bare name, the console's replace question is answered No, and the
  // picker shown again is cancelled, so nothing is written.
  ui.AnswerFile(base);
  ui.AnswerMessageBox(gui::IDNO);
  ui.AnswerFile(std::nullopt);
  query.OnSave();
  EXPECT_EQ(ui.MessageTexts(), QStringList{question});
  const auto asked = ui.CallsOf(gui::UiCallKind::MessageBox);
  // The masks keep only the button and icon bits, which must be Yes/No with an exclamation icon.
  EXPECT_EQ(asked[0].flags & (gui::MB_TYPEMASK | gui::MB_ICONMASK), gui::MB_YESNO | gui::MB_ICONEXCLAMATION);
  const auto pickers = ui.CallsOf(gui::UiCallKind::ChooseFile);
  ASSERT_EQ(pickers.size(), 2u);
  // The picker shown again starts from the name given the first time.
  EXPECT_EQ(pickers[1].text, base);
  EXPECT_EQ(content(), "ID = 1");

  ui.AnswerFile(base);
  ui.AnswerMessageBox(gui::IDYES);
  query.OnSave();
  EXPECT_EQ(content(), "ID = 2");

  query.condition->setPlainText("ID = 3");
  // A full name with ".sql" is written without a question from the console; the count of two
  // questions below proves that no third was asked.
  ui.AnswerFile(base + ".sql");
  query.OnSave();
  EXPECT_EQ(content(), "ID = 3");
  EXPECT_EQ(ui.MessageTexts(), (QStringList{question, question}));
}

}  // namespace
}  // namespace ostrane::console
