// The group-posting wizard on a seeded database with a second domain: who gets
// a copy, what is stored, and what the administrator is told.

#include "mailstore/MailIndexRecord.h"
#include "mailstore/MailboxFile.h"
#include "mailstore/MailboxLock.h"
#include "platform/gui/ScriptedUi.h"
#include "platform/loop/Clock.h"
#include "tools/grouppost/tests/PostWizardFixture.h"

#include <QComboBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace ostrane::tools::testsupport {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kFirst[] = "example.test";
constexpr char kSecond[] = "second.test";

std::string FileBytes(const fs::path& path) {
  // Binary mode keeps CR LF exactly as stored.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class PostWizardTest : public ::testing::Test {
 protected:
  // Setup: the seeded install plus a second domain holding alice and bob. "staff" has root in
  // kFirst and alice and bob in kSecond.
  PostWizardTest() {
    db.SeedFirstInstallation();
    AddDomain(db, kSecond, SecondDir());
    AddAccount(db, "alice", kSecond);
    AddAccount(db, "bob", kSecond);
    AddGroup(db, "staff");
    AddMember(db, "root", "staff", kFirst);
    AddMember(db, "alice", "staff", kSecond);
    AddMember(db, "bob", "staff", kSecond);
  }

  fs::path SecondDir() const { return db.Root() / "mail" / kSecond; }
  MailboxFile Mailbox(const std::string& user, const char* domain) const {
    return *MailboxFile::For(db.MailDir(domain).string(), user);
  }
  std::string Box(const std::string& user, const char* domain) const {
    return FileBytes(Mailbox(user, domain).TextPath());
  }
  // Post through a new wizard (shown, as the program shows it).
  void Post(const QString& group, const QString& body = "a\n.b", LockWait wait = LockWait::Once()) {
    // Assigning a new sheet destroys any earlier one, whose destructor waits for its worker.
    sheet = std::make_unique<CPostSheet>("DSN=Ostrane", std::move(wait));
    sheet->show();
    PostThroughWizard(*sheet, group, "Hello", body);
  }

  testing::TestDatabase db;
  testing::IsolatedRunEnvironment run;
  gui::ScriptedUi ui;
  std::unique_ptr<CPostSheet> sheet;
};

TEST_F(PostWizardTest, EachMemberInEachDomainGetsOneCopyWithItsHeaderAndStoredBody) {
  // A fixed zone and clock make the date line "Tue Jan 02 04:04:05 2024", as traced in the date
  // test.
  ScopedTimeZone zone("EST5");
  ManualClock clock;
  clock.SetTime(1704186245);
  ScopedClock useClock(clock);

  Post("staff");
  // The worker may finish before this check, so either state passes.
  EXPECT_TRUE(sheet->finish->Posting() || !sheet->isVisible());
  ASSERT_TRUE(WaitClosed(*sheet));
  EXPECT_THAT(ui.MessageTexts(), IsEmpty());

  const std::string date = "Tue Jan 02 04:04:05 2024";
  for (const auto& [user, domain] : {std::pair{"root", kFirst}, {"alice", kSecond}, {"bob", kSecond}}) {
    SCOPED_TRACE(user);
    const std::string box = Box(user, domain);
    EXPECT_EQ(box, "From ???@??? " + date +
                       "\r\n"
                       "Received: from MAIL-DAEMON by Corvane Post Server with ESMTP id 0 for PostGroup(" +
                       user + ");" + date +
                       "\r\n"
                       "To: " + user +
                       "\r\n"
                       "From: MAIL-DAEMON\r\n"
                       "Subject: Hello\r\n"
                       "\r\n"
                       "a\r\n"
                       "..b\r\n");
    // The first copy made both files: one record {1, size, size, 1} and the counter 1.
    const std::string index = FileBytes(Mailbox(user, domain).IndexPath());
    // 20 bytes here is one 16-byte record followed by the 4-byte counter read at offset 16.
    ASSERT_EQ(index.size(), 20u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(index.data());
    const auto size = static_cast<std::int32_t>(box.size());
    EXPECT_EQ(MailIndexRecord::Decode(bytes), (MailIndexRecord{1, size, size, 1}));
    EXPECT_EQ(DecodeInt32(bytes + 16), 1);
  }
  // postmaster exists in the seeded domain but is not in "staff", so no mailbox is made for it.
  EXPECT_FALSE(fs::exists(Mailbox("postmaster", kFirst).TextPath())) << "not a member";
}

// Rows read in the order staff, first, second, third. Each is inserted at index 0, so the list
// ends up reversed with "third" at index 0 and selected.
TEST_F(PostWizardTest, GroupsAreListedInReverseOfTheirRowsTheLastOneChosen) {
  AddGroup(db, "first");
  AddGroup(db, "second");
  AddGroup(db, "third");
  CPostSheet wizard("DSN=Ostrane");
  wizard.show();
  wizard.ClickNext();
  QStringList names;
  for (int i = 0; i < wizard.data->group->count(); ++i) names << wizard.data->group->itemText(i);
  EXPECT_EQ(names, (QStringList{"third", "second", "first", "staff"}));
  EXPECT_EQ(wizard.data->group->currentText(), "third");
  // Only the first time the page is shown.
  wizard.ClickBack();
  wizard.ClickNext();
  EXPECT_EQ(wizard.data->group->count(), 4);
}

TEST_F(PostWizardTest, GroupsThatCannotBeReadLeaveTheListEmpty) {
  // Without the table, Groups cannot be opened; the page clears its list and shows the database
  // error once.
  db.RunScript("DROP TABLE Groups;");
  ui.AnswerMessageBox(gui::IDOK);
  CPostSheet wizard("DSN=Ostrane");
  wizard.show();
  wizard.ClickNext();
  EXPECT_EQ(wizard.data->group->count(), 0);
  ASSERT_EQ(ui.Calls().size(), 1u);
  EXPECT_THAT(ui.Calls()[0].text.toStdString(), ::testing::HasSubstr("no such table"));
  EXPECT_EQ(ui.Calls()[0].flags, gui::MB_OK | gui::MB_ICONEXCLAMATION);
}

TEST_F(PostWizardTest, AGroupNameWithAnApostropheIsFound) {
  AddGroup(db, "o'brien's");
  AddMember(db, "postmaster", "o'brien's", kFirst);
  // The group name is posted with its quotes and still matched, as the copy for postmaster shows.
  Post("o'brien's");
  ASSERT_TRUE(WaitClosed(*sheet));
  EXPECT_THAT(Box("postmaster", kFirst), ::testing::HasSubstr("PostGroup(postmaster)"));
  EXPECT_THAT(ui.MessageTexts(), IsEmpty());
}

TEST_F(PostWizardTest, AMissingGroupOrOneWithoutMembersPostsNothing) {
  AddGroup(db, "empty");
  // A group with no members closes the wizard with no box.
  Post("empty");
  EXPECT_TRUE(WaitClosed(*sheet));
  EXPECT_THAT(ui.MessageTexts(), IsEmpty());

  // The group goes between page 2 and Finish.
  sheet = std::make_unique<CPostSheet>("DSN=Ostrane", LockWait::Once());
  sheet->show();
  sheet->ClickNext();
  sheet->data->group->setCurrentIndex(sheet->data->group->findText("staff"));
  sheet->ClickNext();
  // Deleting the group after page 2 makes Finish find no group. It shows the box, returns true and
  // closes the wizard.
  db.RunScript("DELETE FROM Groups WHERE Name = 'staff';");
  ui.AnswerMessageBox(gui::IDOK);
  sheet->ClickFinish();
  EXPECT_TRUE(WaitClosed(*sheet));
  EXPECT_THAT(ui.MessageTexts(), ElementsAre("Sorry, could not find Group IP for Post Group! Message Not Sent."));
  // Any entry in either domain's mail directory means something was written.
  for (const fs::path& dir : {db.MailDir(kFirst), SecondDir()}) {
    for (const auto& entry : fs::directory_iterator(dir)) ADD_FAILURE() << "written: " << entry.path();
  }
}

TEST_F(PostWizardTest, ATableThatCannotBeReadKeepsThePageAndFinishStartsOver) {
  // Without the view, reading the members fails on Finish. The page stays open with one box naming
  // the view, and no copy is written.
  db.RunScript("DROP VIEW QueryPostGroup;");
  ui.AnswerMessageBox(gui::IDOK);
  Post("staff");
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->ActivePage(), sheet->finish);
  ASSERT_EQ(ui.MessageTexts().size(), 1);
  EXPECT_THAT(ui.MessageTexts()[0].toStdString(), ::testing::HasSubstr("QueryPostGroup"));
  EXPECT_FALSE(fs::exists(Mailbox("root", kFirst).TextPath()));

  db.RunScript(
      "CREATE VIEW QueryPostGroup AS SELECT GroupList.UserID AS UserID, Users.UserName AS UserName, "
      "GroupList.GroupID AS GroupID, GroupList.DomainID AS ID "
      "FROM GroupList INNER JOIN Users ON Users.ID = GroupList.UserID;");
  // Once the view is back, the second Finish reads everything again and posts. The box count stays
  // 1 because this post fails for no member.
  sheet->ClickFinish();
  ASSERT_TRUE(WaitClosed(*sheet));
  EXPECT_TRUE(fs::exists(Mailbox("root", kFirst).TextPath()));
  EXPECT_EQ(ui.MessageTexts().size(), 1);
}

TEST_F(PostWizardTest, MembersWithoutACopyAreNamedAfterTheOthersGotTheirs) {
  // carol's domain has an empty Dir, so she has no mailbox, while alice's mailbox is held
  // exclusively for the whole post.
  AddDomain(db, "nodir.test", {});
  AddAccount(db, "carol", "nodir.test");
  AddMember(db, "carol", "staff", "nodir.test");
  MailboxLock held;
  ASSERT_TRUE(held.Acquire(Mailbox("alice", kSecond), MailboxLock::Mode::kExclusive, LockWait::Once()).ok());

  ui.AnswerMessageBox(gui::IDOK);
  // Posting waits 50 ms for alice's mailbox and then counts her as busy. Members are in domain
  // order, so the box lists alice before carol, while root and bob still get copies.
  Post("staff", "body", LockWait::UpTo(std::chrono::milliseconds(50)));
  // The buttons stay disabled while the worker runs.
  EXPECT_FALSE(sheet->CanClick(QWizard::CancelButton)) << "the wizard cannot be left while it posts";
  EXPECT_TRUE(sheet->finish->busy->isVisible());
  ASSERT_TRUE(WaitClosed(*sheet));
  EXPECT_THAT(ui.MessageTexts(),
              ElementsAre(QString::fromStdString("The message could not be posted to these members:\n"
                                                 "alice in " + SecondDir().string() + ": mailbox busy\n"
                                                 "carol in : no mailbox")));
  EXPECT_FALSE(fs::exists(Mailbox("alice", kSecond).TextPath()));
  EXPECT_THAT(Box("root", kFirst), ::testing::HasSubstr("\r\nbody\r\n"));
  EXPECT_THAT(Box("bob", kSecond), ::testing::HasSubstr("\r\nbody\r\n"));
}

TEST_F(PostWizardTest, TheWizardKeepsAnsweringWhileACopyWaitsForAMailboxInUse) {
  auto held = std::make_unique<MailboxLock>();
  ASSERT_TRUE(held->Acquire(Mailbox("alice", kSecond), MailboxLock::Mode::kExclusive, LockWait::Once()).ok());
  // The 20-second wait keeps the worker blocked on alice's mailbox while the GUI thread is tested.
  Post("staff", "body", LockWait::UpTo(std::chrono::seconds(20)));
  bool timerRan = false;
  // The timer can fire only if the GUI thread's event loop keeps running during the wait.
  QTimer::singleShot(50, [&] { timerRan = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 5000)) << "the GUI thread is blocked";
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(sheet->finish->Posting());

  // Releasing the lock lets the waiting copy go through, and the wizard then closes with no box.
  held.reset();  // the other program lets the mailbox go
  ASSERT_TRUE(WaitClosed(*sheet));
  EXPECT_THAT(ui.MessageTexts(), IsEmpty());
  EXPECT_THAT(Box("alice", kSecond), ::testing::HasSubstr("\r\nbody\r\n"));
}

}  // namespace
}  // namespace ostrane::tools::testsupport
