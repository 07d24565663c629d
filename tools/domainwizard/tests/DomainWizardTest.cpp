// The domain wizard on a configured database: the directory and the rows it
// adds, what it does when either fails, and how it tells the console.

#include "platform/gui/ScriptedUi.h"
#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/ServerMessages.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"
#include "tools/common/AbsolutePath.h"
#include "tools/common/tests/ToolTestSupport.h"
#include "tools/domainwizard/MyPropertySheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace ostrane::tools::testsupport {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// These must match the wizard's texts exactly, because Boxes() is compared with ElementsAre and
// equality.
constexpr char kDirectoryError[] = "Error creating the directory. Please check your setting(s) and try again.";
constexpr char kRowsError[] =
    "Error while inserting Domain info into the database. Please check your setting(s) and try again.";
constexpr char kPostError[] =
    "Couldn't Update Domain list in Vyn Server Admin. You will have to manually shut it down and restart it to see "
    "your new Domain";

// Every test starts from a seeded first installation, which holds the domain example.test, with
// the sheet already shown. The ScriptedUi supplies queued folder and message-box answers and
// records each call.
class DomainWizardTest : public ::testing::Test {
 protected:
  DomainWizardTest() {
    db.SeedFirstInstallation();
    sheet.show();
  }

  // Pages 2 and 3 as a user fills them; stops on page 4.
  void FillPages(const QString& base, const QString& dirName) {
    EXPECT_EQ(sheet.windowTitle(), "Domain Wizard (Page 1 of 4)");
    sheet.ClickNext();
    sheet.page2->name->setText("second.test");
    sheet.page2->ip->setText("127.0.0.2");
    sheet.ClickNext();
    sheet.page3->base->setText(base);
    // With only the base filled, Next must not be clickable yet.
    EXPECT_FALSE(sheet.CanClick(QWizard::NextButton));
    sheet.page3->dirName->setText(dirName);
    sheet.ClickNext();
    EXPECT_EQ(sheet.windowTitle(), "Domain Wizard (Page 4 of 4)");
  }

  fs::path Mailbox() const { return dirs.path() / "second"; }
  QStringList Boxes() const { return ui.MessageTexts(); }
  std::vector<std::string> NewDomainRows() const {
    // Each row comes back as its four fields joined by '|'. EmailLimit is 0, as
    // AddDomainToDatabase writes it.
    return QueryRows("SELECT Name, IP, Dir, EmailLimit FROM Domain WHERE Name = 'second.test'", 4);
  }
  // Finish returns false, and the sheet hides only after the delayed NotifyAndClose. The test
  // therefore polls for up to 5000 ms.
  bool Closed() { return QTest::qWaitFor([&] { return !sheet.isVisible(); }, 5000); }

  testing::TestDatabase db;
  testing::IsolatedRunEnvironment run;
  testing::ScopedTempDir dirs;
  gui::ScriptedUi ui;
  gui::ScopedDurations durations{ShortDurations()};
  // Declared last, so the sheet is built after the scripted UI and the short durations are in
  // place, and is destroyed before them.
  CMyPropertySheet sheet;
};

TEST_F(DomainWizardTest, FinishMakesTheDirectoryAddsTheRowsAndTellsTheConsole) {
  // A window with the console's title, so FindOwnWindow finds it and the posted message can be
  // read back here.
  WindowEndpoint console(kConsoleWindowTitle);
  ui.AnswerFolder(QString::fromStdString(dirs.path().string()));
  sheet.ClickNext();
  sheet.ClickNext();
  // Calls the slot directly. The folder queued by AnswerFolder becomes the base, which FillPages
  // then passes back in unchanged.
  sheet.page3->OnBrowse();
  EXPECT_EQ(ui.Calls().back().caption, "Select a directory");
  EXPECT_EQ(sheet.page3->base->text().toStdString(), dirs.path().string());
  sheet.ClickBack();
  sheet.ClickBack();
  FillPages(sheet.page3->base->text(), "second");
  // The page 4 label shows the joined directory, as read from the shared answers.
  EXPECT_EQ(sheet.page4->dir->text().toStdString(), Mailbox().string());
  EXPECT_EQ(sheet.page4->name->text(), "second.test");

  sheet.ClickFinish();
  EXPECT_TRUE(fs::is_directory(Mailbox()));
  EXPECT_THAT(NewDomainRows(), ElementsAre("second.test|127.0.0.2|" + Mailbox().string() + "|0"));
  EXPECT_THAT(QueryRows("SELECT UserName FROM Users JOIN DomainList ON UserID = Users.ID WHERE DomainID = "
                        "(SELECT ID FROM Domain WHERE Name = 'second.test') ORDER BY Users.ID",
                        1),
              ElementsAre("postmaster", "root"));

  // The console hears of it only after the wait, then the wizard closes.
  Msg message;
  // Right after Finish, no message has been posted yet, and Cancel is disabled.
  EXPECT_FALSE(console.Receive(message)) << "told before the wait";
  EXPECT_FALSE(sheet.CanClick(QWizard::CancelButton));
  // Rejecting while the notice is pending must not close the sheet. Only the delayed
  // NotifyAndClose does that.
  sheet.reject();  // Escape or the window's close button
  EXPECT_TRUE(sheet.isVisible()) << "the wizard cannot be left while it waits";
  ASSERT_TRUE(Closed());
  ASSERT_TRUE(console.Receive(message));
  EXPECT_EQ(message.message, WM_DOMAIN_LIST_CHANGED);
  EXPECT_EQ(message.wParam, 0u);
  EXPECT_EQ(message.lParam, 0);
  EXPECT_TRUE(Boxes().isEmpty());
}

// With no console window, the notice gives NoConsole, no box is shown, and the sheet still closes.
TEST_F(DomainWizardTest, WithoutAConsoleNothingIsShown) {
  FillPages(QString::fromStdString(dirs.path().string()), "second");
  sheet.ClickFinish();
  ASSERT_TRUE(Closed());
  EXPECT_TRUE(Boxes().isEmpty());
  EXPECT_EQ(NewDomainRows().size(), 1u);
}

TEST_F(DomainWizardTest, AConsoleThatCannotTakeTheMessageIsNamed) {
  WindowEndpoint console(kConsoleWindowTitle);
  const auto window = FindWindow(kConsoleWindowTitle);
  ASSERT_TRUE(window);
  int queued = 0;
  while (PostMessage(*window, WM_USER, 0, 0) && queued < 10000) ++queued;
  ASSERT_LT(queued, 10000) << "the console's queue never filled";

  FillPages(QString::fromStdString(dirs.path().string()), "second");
  // Queues the OK that answers the post-failure box.
  ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickFinish();
  ASSERT_TRUE(Closed());
  EXPECT_THAT(Boxes(), ElementsAre(kPostError));
  EXPECT_EQ(NewDomainRows().size(), 1u) << "the domain is added all the same";
}

// A relative base would be stored as typed and resolved against each server's
// own working directory; it is refused on its page, as the installation does.
TEST_F(DomainWizardTest, RelativeBaseDirectoryIsRefusedOnItsPage) {
  sheet.ClickNext();
  sheet.page2->name->setText("rel.test");
  sheet.page2->ip->setText("127.0.0.2");
  sheet.ClickNext();
  // Each relative base must keep page 3 active and show the absolute-path box with the exclamation
  // icon.
  for (const char* relative : {".", "mail", "./mail"}) {
    SCOPED_TRACE(relative);
    sheet.page3->base->setText(relative);
    sheet.page3->dirName->setText("rel.test");
    ui.AnswerMessageBox(gui::IDOK);
    sheet.ClickNext();
    EXPECT_EQ(sheet.ActivePage(), sheet.page3);
    const auto box = ui.CallsOf(gui::UiCallKind::MessageBox).back();
    EXPECT_EQ(box.text, kAbsolutePathText);
    EXPECT_EQ(box.flags & gui::MB_ICONMASK, gui::MB_ICONEXCLAMATION);
  }
  // Nothing may have been made relative to the working directory.
  EXPECT_FALSE(fs::exists("rel.test"));

  // The directory name "rel.test" from the loop stays, so the stored Dir becomes the absolute base
  // joined with it.
  sheet.page3->base->setText(QString::fromStdString(dirs.path().string()));
  sheet.ClickNext();
  ASSERT_EQ(sheet.ActivePage(), sheet.page4);
  sheet.ClickFinish();
  ASSERT_TRUE(Closed());
  EXPECT_THAT(QueryRows("SELECT Dir FROM Domain WHERE Name = 'rel.test'", 1),
              ElementsAre((dirs.path() / "rel.test").string()));
}

// A name another domain has (any letter case) would split its mail and make a
// later delete by name a guess: Finish refuses it and makes nothing. A
// directory typed with ".." parts is made and stored resolved.
TEST_F(DomainWizardTest, ATakenNameIsRefusedAndDotsInTheDirectoryAreResolved) {
  sheet.ClickNext();
  // Differs from the seeded example.test only in letter case. The refusal text names the stored
  // lowercase form.
  sheet.page2->name->setText("EXAMPLE.Test");
  sheet.page2->ip->setText("127.0.0.2");
  sheet.ClickNext();
  // The base ".../sub/.." and the name "./second" resolve to Mailbox() even though "sub" does not
  // exist, and page 4 already shows the resolved form.
  sheet.page3->base->setText(QString::fromStdString((dirs.path() / "sub" / "..").string()));
  sheet.page3->dirName->setText("./second");
  sheet.ClickNext();
  ASSERT_EQ(sheet.ActivePage(), sheet.page4);
  EXPECT_EQ(sheet.page4->dir->text().toStdString(), Mailbox().string());
  ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickFinish();
  EXPECT_EQ(sheet.ActivePage(), sheet.page4);
  EXPECT_THAT(Boxes(), ElementsAre("A domain named \"example.test\" already exists."));
  EXPECT_FALSE(fs::exists(Mailbox()));
  EXPECT_THAT(QueryRows("SELECT Name FROM Domain", 1), ElementsAre("example.test"));

  // Only the name is changed. The answers keep the resolved directory from before.
  sheet.ClickBack();
  sheet.ClickBack();
  sheet.page2->name->setText("second.test");
  sheet.ClickNext();
  sheet.ClickNext();
  sheet.ClickFinish();
  ASSERT_TRUE(Closed());
  EXPECT_THAT(NewDomainRows(), ElementsAre("second.test|127.0.0.2|" + Mailbox().string() + "|0"));
}

TEST_F(DomainWizardTest, ADirectoryAnotherDomainUsesIsRefused) {
  // The seeded domain stored (as an older row may be) with a trailing '/' the
  // directory the wizard is asked to make: compared normalised, it is taken.
  db.RunScript("UPDATE Domain SET Dir = '" + Mailbox().string() + "/' WHERE Name = 'example.test';\n");
  FillPages(QString::fromStdString(dirs.path().string()), "second");
  ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickFinish();
  EXPECT_EQ(sheet.ActivePage(), sheet.page4);
  EXPECT_THAT(Boxes(), ElementsAre("The directory \"" + QString::fromStdString(Mailbox().string()) +
                                   "\" already holds the mail of the domain \"example.test\"."));
  EXPECT_FALSE(fs::exists(Mailbox()));
  EXPECT_TRUE(NewDomainRows().empty());
}

// A directory inside another domain's, or holding one, or nested with the
// queue directory, also through a link, reaches that mail: Finish refuses it
// and makes nothing.
TEST_F(DomainWizardTest, ADirectoryNestedWithAnotherDomainsOrTheQueueIsRefused) {
  const fs::path example = db.MailDir("example.test");
  // The link lets the second case reach example.test's directory through another path.
  fs::create_directory_symlink(example, dirs.path() / "to-example");
  struct Case {
    fs::path base;
    QString dirName;
    QString box;
  };
  const auto inside = [](const fs::path& dir) {
    return QString::fromStdString("The directory \"" + dir.string() +
                                  "\" lies inside the directory of the domain \"example.test\".");
  };
  const auto queue = [&](const fs::path& dir) {
    return QString::fromStdString("The directory \"" + dir.string() +
                                  "\" is, holds or lies inside the queue directory \"" + db.QueueDir().string() +
                                  "\".");
  };
  for (const Case& c : std::vector<Case>{
           {example, "kid.box", inside(example / "kid.box")},
           {dirs.path() / "to-example", "kid", inside(dirs.path() / "to-example" / "kid")},
           {db.Root(), "mail",
            QString::fromStdString("The directory \"" + (db.Root() / "mail").string() +
                                   "\" holds the directory of the domain \"example.test\".")},
           {db.QueueDir(), "second", queue(db.QueueDir() / "second")},
       }) {
    SCOPED_TRACE(c.base.string() + " " + c.dirName.toStdString());
    while (sheet.ActivePage() != sheet.page1) sheet.ClickBack();
    sheet.page3->dirName->clear();
    FillPages(QString::fromStdString(c.base.string()), c.dirName);
    const fs::path target = c.base / c.dirName.toStdString();
    // Some targets, such as the root's "mail", may exist already. The check is only that Finish
    // leaves their existence unchanged.
    const bool existed = fs::exists(target);
    const int boxes = Boxes().size();
    ui.AnswerMessageBox(gui::IDOK);
    sheet.ClickFinish();
    EXPECT_EQ(sheet.ActivePage(), sheet.page4);
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(Boxes().last(), c.box);
    EXPECT_EQ(fs::exists(target), existed);
    EXPECT_TRUE(NewDomainRows().empty());
  }
}

TEST_F(DomainWizardTest, AnExistingOrUnreachableDirectoryKeepsTheLastPage) {
  // The directory exists beforehand, so mkdir fails and the directory error is shown.
  fs::create_directories(Mailbox());
  FillPages(QString::fromStdString(dirs.path().string()), "second");
  ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickFinish();
  EXPECT_EQ(sheet.ActivePage(), sheet.page4);
  EXPECT_THAT(Boxes(), ElementsAre(kDirectoryError));

  // Only the last level is made.
  sheet.ClickBack();
  // The parent "missing" does not exist. Finish must fail without making it, because only one
  // level is made.
  sheet.page3->base->setText(QString::fromStdString((dirs.path() / "missing").string()));
  sheet.ClickNext();
  ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickFinish();
  EXPECT_EQ(sheet.ActivePage(), sheet.page4);
  EXPECT_EQ(Boxes().size(), 2);
  EXPECT_FALSE(fs::exists(dirs.path() / "missing"));
  EXPECT_TRUE(NewDomainRows().empty());
}

TEST_F(DomainWizardTest, FailingRowsLeaveNoRowsAndNoDirectory) {
  // The second account's link is refused, inside the wizard's transaction.
  db.RunScript(
      "CREATE TRIGGER refuse_second_link BEFORE INSERT ON DomainList\n"
      "WHEN (SELECT count(*) FROM DomainList WHERE DomainID = NEW.DomainID) >= 1\n"
      "BEGIN SELECT RAISE(ABORT, 'second link refused'); END;\n");
  const auto domainsBefore = QueryRows("SELECT ID FROM Domain", 1);
  const auto usersBefore = QueryRows("SELECT ID FROM Users", 1);
  FillPages(QString::fromStdString(dirs.path().string()), "second");
  ui.AnswerMessageBox(gui::IDOK);
  // Two boxes follow: the database's text, then the generic rows message.
  ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickFinish();
  EXPECT_EQ(sheet.ActivePage(), sheet.page4);
  ASSERT_EQ(Boxes().size(), 2);
  EXPECT_TRUE(Boxes()[0].contains("second link refused")) << Boxes()[0].toStdString();
  EXPECT_EQ(Boxes()[1], kRowsError);
  EXPECT_EQ(QueryRows("SELECT ID FROM Domain", 1), domainsBefore);
  EXPECT_EQ(QueryRows("SELECT ID FROM Users", 1), usersBefore);
  EXPECT_FALSE(fs::exists(Mailbox()));

  // With the cause gone, Finish works again.
  db.RunScript("DROP TRIGGER refuse_second_link;\n");
  // Finish is pressed again on the same page. It succeeds because the failed run removed its
  // directory.
  sheet.ClickFinish();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(NewDomainRows().size(), 1u);
  EXPECT_TRUE(fs::is_directory(Mailbox()));
}

}  // namespace
}  // namespace ostrane::tools::testsupport
