// The database patch on a database of the older release: both columns added
// after the three confirmations, rows already there read as off; a second run
// and each refusal change nothing; a database that cannot be reached is named
// with the driver's text; About from the context menu.

#include "platform/gui/ScriptedUi.h"
#include "records/OsMailProps.h"
#include "records/OsUserProps.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"
#include "tools/common/tests/ToolTestSupport.h"
#include "tools/patch/PatchDlg.h"
#include "tools/patch/PatchStatements.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ostrane::tools::testsupport {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Exact copies of the texts in CPatchDlg; a wording change there must be mirrored here.
constexpr char kQuestion1[] =
    "NOTE: This patch is NOT accumlative. if you are patching this from a database EARLIER that 1.5, you must use "
    "Patch 1.0 FIRST. If you have a newer version than 1.5, you may proceed. Do you wish to continue now?";
constexpr char kQuestion2[] = "Are you sure you wish to apply the patch?? This can not be undone.";
constexpr char kQuestion3[] = "Have you backed up your database [ostrane.mdb]??";
constexpr char kSuccess[] =
    "Patch Successfully applied. You may now restart all Mail Services and the Admin Tool.";

// The column names of a table, in order.
std::string Columns(const std::string& table) {
  // Each name is followed by a comma, so a table with columns a and b gives "a,b,". A newly added
  // column then shows as the old string plus "Name,".
  std::string names;
  for (const auto& row : QueryRows("SELECT name FROM pragma_table_info('" + table + "')", 1)) names += row + ",";
  return names;
}

// The members are built in order: the older-schema database, then the scripted UI, the short
// durations and finally the dialog, which is shown in the constructor after the seed.
class PatchTest : public ::testing::Test {
 protected:
  PatchTest() {
    db.SeedFirstInstallation();
    dialog.show();
  }

  // Presses Patch with the three answers (and whatever the refusal box needs),
  // then waits until the dialog has closed.
  void Patch(std::initializer_list<int> answers) {
    // Confirmed runs synchronously inside click(), so every answer must be queued before the
    // button is pressed.
    for (int answer : answers) ui.AnswerMessageBox(answer);
    dialog.PatchButton().click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000)) << "Patch did not close the dialog";
  }

  // Schema::Older lacks both columns, which the first test checks before patching.
  testing::TestDatabase db{testing::TestDatabase::Schema::Older};
  gui::ScriptedUi ui;
  gui::ScopedDurations durations{ShortDurations()};
  CPatchDlg dialog;
};

TEST_F(PatchTest, ConfirmedPatchAddsBothColumnsAndOldRowsReadOff) {
  const std::string system = Columns("System");
  const std::string users = Columns("Users");
  ASSERT_THAT(system, ::testing::Not(HasSubstr("DisableReverseLookup")));
  // Three Yes answers for the questions, then OK for the success box.
  Patch({gui::IDYES, gui::IDYES, gui::IDYES, gui::IDOK});
  EXPECT_THAT(ui.MessageTexts(), ElementsAre(kQuestion1, kQuestion2, kQuestion3, kSuccess));
  EXPECT_EQ(ui.Calls()[0].flags, gui::MB_YESNO | gui::MB_ICONQUESTION);
  // Only the icon bits are compared, since Inform also ORs in the button flags.
  EXPECT_EQ(ui.Calls()[3].flags & gui::MB_ICONMASK, gui::MB_ICONINFORMATION);
  EXPECT_EQ(dialog.Progress().value(), 3);
  EXPECT_EQ(Columns("System"), system + "DisableReverseLookup,");
  EXPECT_EQ(Columns("Users"), users + "StoreToDisk,");

  // The record classes read the patched tables whole; the rows already there are off.
  OsMailProps settings;
  settings.Open();
  ASSERT_FALSE(settings.IsEOF());
  // The new column reads as false for the row that existed before the patch.
  EXPECT_FALSE(settings.m_DisableReverseLookup);
  OsUserProps accounts;
  accounts.Open();
  int seen = 0;
  for (; !accounts.IsEOF(); accounts.MoveNext(), ++seen) EXPECT_FALSE(accounts.m_StoreToDisk);
  // Two Users rows come from SeedFirstInstallation, and each one reads StoreToDisk as false.
  EXPECT_EQ(seen, 2);
}

// Escape and the window's close, sent as real events at every step of the
// patch, are ignored: the patch runs to its end and says so. Before Patch is
// pressed, Escape closes the dialog as Cancel does.
TEST_F(PatchTest, EscapeAndCloseAreIgnoredWhileThePatchRuns) {
  // close() returns false when the close event is ignored, so the check catches a close that was
  // accepted.
  auto escapeAndClose = [this] {
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.close()) << "the close was taken";
    EXPECT_TRUE(dialog.isVisible()) << "at step " << dialog.Progress().value();
  };
  int tried = 0;
  // Fires at bar values 1, 2 and 3, so the events arrive at every step. Zero is skipped because
  // that is the reset before the chain starts.
  QObject::connect(&dialog.Progress(), &QProgressBar::valueChanged, &dialog, [&](int value) {
    if (value == 0) return;
    escapeAndClose();
    ++tried;
  });
  for (int answer : {gui::IDYES, gui::IDYES, gui::IDYES, gui::IDOK}) ui.AnswerMessageBox(answer);
  dialog.PatchButton().click();
  // This runs once more straight after the click, before the first step.
  escapeAndClose();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000)) << "Patch did not close the dialog";
  // One try for each of the three bar increments; the try right after the click is not counted.
  EXPECT_EQ(tried, 3);
  EXPECT_THAT(ui.MessageTexts(), ElementsAre(kQuestion1, kQuestion2, kQuestion3, kSuccess));
  EXPECT_THAT(Columns("System"), HasSubstr("DisableReverseLookup"));
  EXPECT_THAT(Columns("Users"), HasSubstr("StoreToDisk"));

  const std::string system = Columns("System");
  // A dialog that was never patched shows that Escape rejects while no chain is running.
  CPatchDlg idle;
  idle.show();
  QTest::keyClick(&idle, Qt::Key_Escape);
  EXPECT_FALSE(idle.isVisible());
  EXPECT_EQ(idle.result(), QDialog::Rejected);
  // Still only the four texts from the patched dialog: the idle one asked nothing.
  EXPECT_EQ(ui.MessageTexts().size(), 4) << "nothing asked";
}

TEST_F(PatchTest, SecondRunFailsAtTheFirstColumnAndChangesNothing) {
  // With the first column already present, the first ALTER fails and the chain stops at that step.
  db.RunScript(std::string(kAddDisableReverseLookup) + ";\n");
  const std::string users = Columns("Users");
  Patch({gui::IDYES, gui::IDYES, gui::IDYES, gui::IDOK});
  EXPECT_EQ(ui.MessageTexts().back(), "Could not add field DisableReverseLookup in System Table!");
  EXPECT_EQ(ui.Calls().back().flags & gui::MB_ICONMASK, gui::MB_ICONSTOP);
  EXPECT_EQ(Columns("Users"), users) << "the second statement never ran";
  // The bar ends at 1, because the increment after the first statement never runs.
  EXPECT_LT(dialog.Progress().value(), 3);
}

TEST_F(PatchTest, FailingSecondColumnTakesTheFirstBack) {
  // With the second column already present, the first ALTER succeeds inside the transaction and is
  // then rolled back when the chain ends.
  db.RunScript(std::string(kAddStoreToDisk) + ";\n");
  const std::string system = Columns("System");
  Patch({gui::IDYES, gui::IDYES, gui::IDYES, gui::IDOK});
  EXPECT_EQ(ui.MessageTexts().back(), "Could not add field StoreToDisk in User Table!");
  EXPECT_EQ(Columns("System"), system) << "one transaction: the first column is not left behind";
}

TEST_F(PatchTest, EachRefusalHasItsTextAndChangesNothing) {
  struct Refusal {
    std::initializer_list<int> answers;
    const char* text;
    unsigned buttons;
  };
  // Each answers list has exactly one entry per box shown. The third refusal's IDNO answers its
  // MB_YESNO box, whose answer Confirmed ignores.
  const Refusal refusals[] = {
      {{gui::IDNO, gui::IDOK},
       "Aborted the patch. It was NOT completed. Please Runn Patch 1.0 if your version is LESS that 1.5",
       gui::MB_OK},
      {{gui::IDYES, gui::IDNO, gui::IDOK}, "Aborted the patch. It was NOT completed.", gui::MB_OK},
      {{gui::IDYES, gui::IDYES, gui::IDNO, gui::IDNO},
       "Please back up your database first. If you insist on NOT doing it.. hit YES next time you are asked if you "
       "backed it up.",
       gui::MB_YESNO},
  };
  const std::string system = Columns("System");
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.text);
    // A new dialog for each case, because each refusal closes the dialog.
    CPatchDlg fresh;
    fresh.show();
    const std::size_t before = ui.Calls().size();
    for (int answer : refusal.answers) ui.AnswerMessageBox(answer);
    fresh.PatchButton().click();
    EXPECT_FALSE(fresh.isVisible());
    // Exactly the queued answers were used, so no further box appeared.
    ASSERT_EQ(ui.Calls().size(), before + refusal.answers.size());
    EXPECT_EQ(ui.Calls().back().text, refusal.text);
    EXPECT_EQ(ui.Calls().back().flags, refusal.buttons | gui::MB_ICONINFORMATION);
    // Zero: ApplyPatch never started.
    EXPECT_EQ(fresh.Progress().value(), 0);
  }
  EXPECT_EQ(Columns("System"), system);
  // Closes the fixture's unused dialog.
  dialog.reject();
}

TEST_F(PatchTest, UnreachableDatabaseIsNamedWithTheDriversText) {
  // Without the file the open step throws, and its message carries the driver's text.
  std::filesystem::remove(db.DatabaseFile());
  Patch({gui::IDYES, gui::IDYES, gui::IDYES, gui::IDOK});
  // Three questions plus the open error; no success box follows.
  ASSERT_EQ(ui.MessageTexts().size(), 4);
  EXPECT_THAT(ui.MessageTexts().back().toStdString(), HasSubstr("[SQLite]"));
  EXPECT_EQ(ui.Calls().back().flags & gui::MB_ICONMASK, gui::MB_ICONSTOP);
}

TEST_F(PatchTest, AboutComesFromTheContextMenu) {
  // The menu choice and the About handler are queued before OnContextMenu, which runs both
  // synchronously.
  ui.AnswerPopupMenu(CPatchDlg::IDM_ABOUTBOX);
  QString version;
  ui.AnswerModal([&](QDialog& about) {
    for (const QLabel* label : about.findChildren<QLabel*>()) version += label->text();
    about.accept();
  });
  dialog.OnContextMenu(QPoint(10, 10));
  EXPECT_THAT(ui.CallsOf(gui::UiCallKind::PopupMenu)[0].items, ElementsAre("&About Patch..."));
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::Modal)[0].caption, "About Patch");
  EXPECT_EQ(version, "Patch Version 1.9");
  // Closing About leaves the patch dialog open.
  EXPECT_TRUE(dialog.isVisible());
  dialog.reject();
}

TEST(PatchStatementsTest, AreTheStatementsThatEndTheSchema) {
  std::ifstream in(testing::SourceDir() / "records" / "schema.sql");
  std::stringstream text;
  text << in.rdbuf();
  const std::string schema = text.str();
  // The file must end with exactly these two statements, each followed by ";\n", in this order.
  EXPECT_TRUE(schema.ends_with(std::string(kAddDisableReverseLookup) + ";\n" + kAddStoreToDisk + ";\n"));
}

}  // namespace
}  // namespace ostrane::tools::testsupport
