// The administration sheet against the real dunmere: the pages for full and
// domain administrators, the checks that send nothing, every account command
// through the dialogs with its rows checked in the database, the system
// settings and domains, the real SMTP server stopped and started, and the
// sheet closed while one of its dialogs is open.

#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "platform/ipc/Service.h"
#include "remoteadmin/control/UserPage.h"
#include "remoteadmin/control/tests/SheetSession.h"
#include "remoteadmin/server/tests/support/AdminClient.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"
#include "remoteadmin/server/tests/support/ManagedServerCleanup.h"
#include "serverhost/tests/support/LineClient.h"
#include "testing/TestEnvironment.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace ostrane::falkrin::testing {
namespace {

using gui::IDOK;
using gui::IDYES;
using gui::UiCallKind;
using ostrane::testing::IsListening;
using ostrane::testing::WaitUntil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The named child must exist, because findChild's result is dereferenced directly.
void Fill(QDialog& d, const char* name, const QString& text) { d.findChild<QLineEdit*>(name)->setText(text); }
void Click(QDialog& d, const char* name) { d.findChild<QAbstractButton*>(name)->click(); }

// True when the edit shows its whole text: put at the end, the cursor stands
// one text width right of where it stands at the start, so nothing scrolled.
bool ShowsWhole(QLineEdit& edit) {
  // Moves the cursor, then reads the x of its rectangle through the input method query.
  const auto cursorX = [&](int position) {
    edit.setCursorPosition(position);
    return edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
  };
  const int start = cursorX(0);
  const int end = cursorX(static_cast<int>(edit.text().size()));
  edit.setCursorPosition(0);
  // Example: text 80 pixels wide, cursor x 4 at the start and 84 at the end. The difference 80
  // equals the advance, and 84 lies inside the edit. Any scrolling changes the difference or
  // pushes the end out.
  return end - start == edit.fontMetrics().horizontalAdvance(edit.text()) && end < edit.width();
}

// A process stopped for the scope (it answers nothing meanwhile) and resumed
// at its end, whatever the test's outcome.
class HeldProcess {
 public:
  // stopped_ records whether SIGSTOP was delivered. The destructor sends SIGCONT either way, so a
  // failed assertion never leaves dunmere frozen.
  explicit HeldProcess(pid_t pid) : pid_(pid), stopped_(::kill(pid, SIGSTOP) == 0) {}
  ~HeldProcess() { ::kill(pid_, SIGCONT); }
  HeldProcess(const HeldProcess&) = delete;
  HeldProcess& operator=(const HeldProcess&) = delete;
  bool Stopped() const { return stopped_; }

 private:
  pid_t pid_;
  bool stopped_;
};

bool ShowsWhole(const QComboBox& combo) {
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  option.editable = combo.isEditable();
  option.frame = combo.hasFrame();
  // The text is measured against the edit field the style reserves, not the whole combo box,
  // because the arrow and frame take part of its width.
  const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
  return combo.fontMetrics().horizontalAdvance(combo.currentText()) <= field.width();
}

class SheetWithDunmereTest : public dunmere::testing::DunmereTest {
 protected:
  void SetUp() override {
    DunmereTest::SetUp();
    StartDunmere();
  }
  void TearDown() override { dunmere::testing::EndManagedServers(); }

  // Cuts the link's pauses to a millisecond each. durations_ keeps them in force for the whole
  // fixture's life.
  static gui::Durations ShortWaits() {
    gui::Durations durations;
    durations.linkStepPause = std::chrono::milliseconds(1);
    durations.linkConnectedPause = std::chrono::milliseconds(1);
    durations.linkQuitPause = std::chrono::milliseconds(1);
    return durations;
  }

  // A full administrator's sheet with the Users page shown and the first domain chosen.
  std::unique_ptr<SheetSession> UsersOfFirstDomain() {
    // EXPECT rather than ASSERT, since this helper returns a value. A failure here lets the test
    // go on to later, clearer failures.
    auto session = std::make_unique<SheetSession>("postmaster", "lorvex");
    EXPECT_NE(session->WaitForSheet(), nullptr);
    EXPECT_TRUE(session->WaitIdle());
    // Index 1 is the Users page. Showing it builds the page and asks for the domains, so the link
    // must be idle before a domain is chosen.
    session->Find<QTabWidget>("pages")->setCurrentIndex(1);
    EXPECT_TRUE(session->WaitIdle());
    session->ChooseDomain(0);
    EXPECT_TRUE(session->WaitIdle());
    return session;
  }

  // Answers the Add menu with `command`, its dialog with `fill` and the box of the result.
  void Add(SheetSession& s, int command, std::function<void(QDialog&)> fill) {
    // The answers are queued before the click because the menu, the dialog and the result box all
    // open inside the click, and they are consumed in that order.
    ui_.AnswerPopupMenu(command);
    ui_.AnswerModal(std::move(fill));
    ui_.AnswerMessageBox(IDOK);
    EXPECT_TRUE(s.Click("addUser"));
    EXPECT_TRUE(s.WaitIdle());
  }

  void CloseSheet(SheetSession& s) {
    s.Sheet()->close();
    EXPECT_TRUE(s.WaitForEnd());
    EXPECT_EQ(s.DoneCount(), 1);
  }

  QString LastBox() const {
    auto boxes = ui_.CallsOf(UiCallKind::MessageBox);
    // Caption and text of the latest box, or an empty string when none has been shown.
    return boxes.empty() ? QString() : boxes.back().caption + ": " + boxes.back().text;
  }

  std::string UserRow(const char* name) const {
    // Type, password and disable flag joined by spaces, or an empty string when there is no such
    // account.
    return Value(std::string("SELECT [Type] || ' ' || [Password] || ' ' || [Disable] FROM [Users] WHERE [UserName] = '") +
                 name + "'");
  }

  std::string DomainOfAccount(const char* user) const {
    // The domain is reached through DomainList, which links an account to its domain.
    return Value(std::string("SELECT [Domain].[Name] FROM [Users] JOIN [DomainList] ON [DomainList].[UserID] = "
                             "[Users].[ID] JOIN [Domain] ON [Domain].[ID] = [DomainList].[DomainID] WHERE "
                             "[Users].[UserName] = '") +
                 user + "'");
  }

  void AddUser(SheetSession& s, const QString& name) {
    Add(s, UserPage::kAddNewUser, [name](QDialog& d) {
      Fill(d, "userName", name);
      Fill(d, "password", "pw");
      Click(d, "ok");
    });
  }

  gui::ScriptedUi ui_;
  gui::ScopedDurations durations_{ShortWaits()};
};

TEST_F(SheetWithDunmereTest, AFullAdministratorGetsBothPagesADomainAdministratorTheUsersPage) {
  Sql("UPDATE [System] SET [NameServer] = '127.0.0.53';\n"
      "INSERT INTO [Users] ([ID], [UserName], [Password], [RemoteAdmin]) VALUES (30, 'alice', 'wonder', 1);\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (30, 1);\n"
      "INSERT INTO [AdminList] ([UserID], [DomainID]) VALUES (30, 1);\n");
  // A real SMTP server is started, so the System page reports ESMTP as running.
  ASSERT_NE(StartProgram(ostrane::testing::BinDir() / "corvane"), 0);
  ASSERT_TRUE(WaitUntil([] { return IsListening(25); }));
  {
    SheetSession s("postmaster", "lorvex");
    QWidget* sheet = s.WaitForSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Falkrin Administration");
    EXPECT_EQ(sheet->parentWidget(), nullptr);
    auto* tabs = s.Find<QTabWidget>("pages");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "System");
    EXPECT_EQ(tabs->tabText(1), "Users");
    // All six buttons are disabled as the sheet opens. They are enabled only once WaitIdle has let
    // the link finish, as the loop below checks.
    EXPECT_THAT(s.ButtonsAtOpening(), ElementsAre(false, false, false, false, false, false));
    ASSERT_TRUE(s.WaitIdle());
    for (const char* name : kSystemButtons) {
      auto* button = s.Find<QAbstractButton>(name);
      ASSERT_NE(button, nullptr) << name;
      EXPECT_TRUE(button->isEnabled()) << name;
    }
    EXPECT_EQ(s.Text("nameServer"), "127.0.0.53");
    EXPECT_EQ(s.Text("administrator"), "postmaster");
    for (const char* field : {"nameServer", "administrator"}) EXPECT_TRUE(ShowsWhole(*s.Find<QLineEdit>(field))) << field;
    EXPECT_EQ(s.Text("esmtpService"), "Stop");
    EXPECT_EQ(s.Text("esmtpState"), "Running...");
    EXPECT_EQ(s.Text("popService"), "Start");
    EXPECT_EQ(s.Text("popState"), "Not Started");
    // The Users page is built, and asks for the domains, only when it is first shown.
    EXPECT_THAT(s.Domains(), IsEmpty());
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_THAT(s.Domains(), ElementsAre("example.test"));
    // The combo box shows no domain until one is chosen.
    EXPECT_EQ(s.Find<QComboBox>("currentDomain")->currentText(), "");
    CloseSheet(s);
  }
  {
    // A domain administrator's login names the account with its domain, and the sheet then has
    // only the Users tab.
    SheetSession s("alice@example.test", "wonder");
    ASSERT_NE(s.WaitForSheet(), nullptr);
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_EQ(s.Find<QTabWidget>("pages")->count(), 1);
    EXPECT_EQ(s.Find("SystemPage"), nullptr);
    EXPECT_EQ(s.Find("nameServer"), nullptr);
    EXPECT_THAT(s.Domains(), ElementsAre("example.test"));
    CloseSheet(s);
  }
  // Neither session opened a menu, dialog or message box.
  EXPECT_THAT(ui_.Calls(), IsEmpty());
}

TEST_F(SheetWithDunmereTest, WithoutADomainNothingIsSentAndABusyLinkRefusesADomain) {
  SheetSession s("postmaster", "lorvex");
  ASSERT_NE(s.WaitForSheet(), nullptr);
  s.Find<QTabWidget>("pages")->setCurrentIndex(1);
  ASSERT_TRUE(s.WaitIdle());
  const QString noDomain = "Falkrin - No Domain: You must first select a domain to work with.";
  // Each Add command still shows the menu, then refuses locally with the warning box.
  for (int command : {UserPage::kAddNewUser, UserPage::kAddNewForward, UserPage::kAddNewAutoResponder}) {
    ui_.AnswerPopupMenu(command);
    ui_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(s.Click("addUser"));
    EXPECT_EQ(LastBox(), noDomain) << command;
  }
  EXPECT_THAT(ui_.CallsOf(UiCallKind::PopupMenu)[0].items,
              ElementsAre("Add New &User", "Add New &Forward", "Add New &AutoResponder"));
  for (const char* button : {"deleteUser", "listUsers", "lookupUser", "editUser"}) {
    ui_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(s.Click(button));
    EXPECT_EQ(LastBox(), noDomain) << button;
  }
  EXPECT_EQ(ui_.CallsOf(UiCallKind::MessageBox).back().flags, gui::MB_ICONWARNING);
  // Every refusal above was local: no command is waiting for a reply.
  EXPECT_FALSE(s.Link().AwaitingReply());

  s.ChooseDomain(0);
  ASSERT_TRUE(s.WaitIdle());
  // The LIST is still in flight when the domain is chosen again, so that choice is refused with
  // Socket Busy.
  ASSERT_TRUE(s.Click("listUsers"));  // LIST in flight
  ui_.AnswerMessageBox(IDOK);
  s.ChooseDomain(0);
  EXPECT_EQ(LastBox(), "Socket Busy: Socket not available for output. Please try again");
  ASSERT_TRUE(s.WaitIdle());

  ui_.AnswerMessageBox(IDOK);
  ASSERT_TRUE(s.Click("lookupUser"));
  EXPECT_EQ(LastBox(), "Falkrin - Not Implimented: This function not yet available.");
  ui_.AnswerMessageBox(IDOK);
  // No row has this name, so nothing is selected and Edit refuses.
  s.SelectRow("nobody");
  ASSERT_TRUE(s.Click("editUser"));
  EXPECT_EQ(LastBox(), "Falkrin - No User selected: You must first select a user to work with.");
  CloseSheet(s);
}

TEST_F(SheetWithDunmereTest, TheDomainShownIsTheDomainTheAccountCommandsActOn) {
  const char* longName = "the-domain-with-a-rather-long-name.example.test";  // listed after example.test
  Sql(std::string("INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('") + longName + "', '127.0.0.3', '" +
      (env_.root() / "long").string() + "');");
  auto session = UsersOfFirstDomain();
  SheetSession& s = *session;
  ASSERT_THAT(s.Domains(), ElementsAre("example.test", longName));
  auto* combo = s.Find<QComboBox>("currentDomain");
  ASSERT_TRUE(s.Click("listUsers"));
  ASSERT_TRUE(s.WaitIdle());
  const QStringList rows = s.Rows();
  ASSERT_FALSE(rows.isEmpty());

  // dunmere held: the LIST stays pending while the other domain is chosen.
  {
    // SIGSTOP keeps dunmere from answering, so the LIST stays awaited while the other domain is
    // chosen. Leaving the scope resumes it.
    HeldProcess held(dunmere_->Pid());
    ASSERT_TRUE(held.Stopped());
    ASSERT_TRUE(s.Click("listUsers"));
    ui_.AnswerMessageBox(IDOK);
    s.ChooseDomain(1);
  }
  EXPECT_EQ(LastBox(), "Socket Busy: Socket not available for output. Please try again");
  // The refused choice leaves the combo box on the locked domain.
  EXPECT_EQ(combo->currentText().toStdString(), "example.test");
  ASSERT_TRUE(s.WaitIdle());
  // The LIST that was held completes with the same rows as before.
  EXPECT_EQ(s.Rows().join(", ").toStdString(), rows.join(", ").toStdString());
  AddUser(s, "carol");
  EXPECT_EQ(DomainOfAccount("carol"), "example.test");
  EXPECT_EQ(combo->currentText().toStdString(), "example.test");

  // Chosen while the link is idle, the other domain is locked, and the rows
  // of the one before go.
  s.ChooseDomain(1);
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(combo->currentText().toStdString(), longName);
  EXPECT_TRUE(ShowsWhole(*combo));
  // Choosing another domain clears the rows listed for the previous one.
  EXPECT_EQ(s.Rows().join(", ").toStdString(), "");
  AddUser(s, "dave");
  EXPECT_EQ(DomainOfAccount("dave"), longName);

  // A choice the server has not answered yet holds the account commands back ...
  {
    // Here the DOMAIN command itself is held, so the LIST is refused while it waits.
    HeldProcess held(dunmere_->Pid());
    ASSERT_TRUE(held.Stopped());
    s.ChooseDomain(0);
    ui_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(s.Click("listUsers"));
    EXPECT_EQ(LastBox(), "Socket Busy: Socket not available for output. Please try again");
  }
  ASSERT_TRUE(s.WaitIdle());
  // Once dunmere resumes, the held choice is answered and shown.
  EXPECT_EQ(combo->currentText().toStdString(), "example.test");

  // ... and a choice the server refuses (the domain went meanwhile) puts the
  // combo box back to the domain the server works on.
  Sql(std::string("DELETE FROM [Domain] WHERE [Name] = '") + longName + "';");
  // The domain row is deleted straight from the database, so the page's list is out of date and
  // DOMAIN for index 1 is out of range.
  ui_.AnswerMessageBox(IDOK);
  s.ChooseDomain(1);
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(LastBox(), "Falkrin - Domain NOT Selected: Sorry, could not select the domain. Server returned: - Domain "
                       "# is out of range.");
  EXPECT_EQ(combo->currentText().toStdString(), "example.test");
  AddUser(s, "erin");
  EXPECT_EQ(DomainOfAccount("erin"), "example.test");
  CloseSheet(s);
}

// DOMAIN <n> locks the domain at position n of the server's list as it is
// when the command arrives. Another administrator deleting a domain while the
// sheet is open shifts the positions: choosing "example.test" then makes the
// server lock second.test. The page says so, loads the list again and sends
// no account command until the domain it shows is the one locked.
TEST_F(SheetWithDunmereTest, AnOutOfDateDomainListNeverActsOnAnotherDomain) {
  // Two accounts share one name, one in each domain, so a command that reached the wrong domain
  // would show in the database.
  Sql("INSERT INTO [Domain] ([ID], [Name], [IP], [Dir]) VALUES (2, 'second.test', '127.0.0.3', '" +
      (env_.root() / "second").string() +
      "');\n"
      "INSERT INTO [Users] ([ID], [UserName], [Password]) VALUES (40, 'info', 'pw'), (41, 'info', 'pw');\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (40, 1), (41, 2);\n");
  auto session = UsersOfFirstDomain();
  SheetSession& s = *session;
  ASSERT_THAT(s.Domains(), ElementsAre("example.test", "second.test"));
  auto* combo = s.Find<QComboBox>("currentDomain");
  ASSERT_EQ(combo->currentText(), "example.test");

  {
    // A second administrator connection deletes the first domain. At the server, position 0 now
    // names second.test.
    dunmere::testing::AdminClient other;
    other.Greeting();
    other.Login();
    EXPECT_THAT(other.Command("DELDOMAIN example.test", 1), ElementsAre("+ Domain deleted successfully."));
  }
  // The second domain's account is counted again after the refused commands, to prove none of them
  // touched it.
  const std::string secondsInfo = "SELECT count(*) FROM [DomainList] WHERE [UserID] = 41 AND [DomainID] = 2";
  ASSERT_EQ(Value(secondsInfo), "1");

  ui_.AnswerMessageBox(IDOK);
  s.ChooseDomain(0);  // "example.test", the first of the list the page still shows
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(LastBox(), "Falkrin - Domain NOT Selected: The server selected the domain \"second.test\", not "
                       "\"example.test\": the list of domains has changed. It is loaded again; please choose the "
                       "domain once more.");
  EXPECT_THAT(s.Domains(), ElementsAre("second.test"));
  // The list is reloaded and the choice cleared, so no domain counts as chosen.
  EXPECT_EQ(combo->currentText(), "");
  EXPECT_THAT(s.Rows(), IsEmpty());

  // Nothing reaches second.test's accounts until second.test is chosen.
  const QString noDomain = "Falkrin - No Domain: You must first select a domain to work with.";
  for (const char* button : {"deleteUser", "listUsers", "editUser"}) {
    ui_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(s.Click(button));
    EXPECT_EQ(LastBox(), noDomain) << button;
    EXPECT_FALSE(s.Link().AwaitingReply()) << button;
  }
  ui_.AnswerPopupMenu(UserPage::kAddNewUser);
  ui_.AnswerMessageBox(IDOK);
  ASSERT_TRUE(s.Click("addUser"));
  EXPECT_EQ(LastBox(), noDomain);
  // The account in second.test is still there after every refused command.
  EXPECT_EQ(Value(secondsInfo), "1");

  // Index 0 of the reloaded list is second.test, and this time the server's answer matches the
  // name shown.
  s.ChooseDomain(0);
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(combo->currentText(), "second.test");
  ASSERT_TRUE(s.Click("listUsers"));
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_TRUE(s.Rows().join(",").contains("info|"));
  CloseSheet(s);
}

// Another administrator deletes the domain the page works on: Add New
// Forward shows the server's refusal, and no account is left behind.
TEST_F(SheetWithDunmereTest, AddNewForwardInADomainAnotherAdministratorDeletedIsRefused) {
  auto session = UsersOfFirstDomain();
  SheetSession& s = *session;
  {
    dunmere::testing::AdminClient other;
    other.Greeting();
    other.Login();
    // The page still holds the domain it locked before the deletion, so only the server can
    // refuse.
    EXPECT_THAT(other.Command("DELDOMAIN example.test", 1), ElementsAre("+ Domain deleted successfully."));
  }
  Add(s, UserPage::kAddNewForward, [](QDialog& d) {
    Fill(d, "userName", "zf");
    Fill(d, "password", "zfpw");
    Fill(d, "forwardAddress", "a@one.test");
    Click(d, "addIt");
    Click(d, "ok");
  });
  EXPECT_EQ(LastBox(), "Falkrin - Forward NOT Added: Sorry, could not add the Forward. Server returned: - Domain "
                       "\"example.test\" no longer exists: nothing was done. Lock a domain again; try HELP DOMAIN.");
  // This counts every account. The deletion left none, so zero also proves the forward created
  // none.
  EXPECT_EQ(Value("SELECT count(*) FROM [Users]"), "0");
  EXPECT_EQ(Value("SELECT count(*) FROM [Forwards]"), "0");
  CloseSheet(s);
}

TEST_F(SheetWithDunmereTest, AccountsAreAddedEditedListedAndDeletedThroughTheDialogs) {
  auto session = UsersOfFirstDomain();
  SheetSession& s = *session;

  Add(s, UserPage::kAddNewUser, [](QDialog& d) {
    Fill(d, "userName", "bob");
    Fill(d, "password", "builder");
    Click(d, "ok");
  });
  EXPECT_EQ(LastBox(), "User Added: User 'bob' was added successfully. Their account has been enabled.");
  // Type 0, the password, and disable flag 0.
  EXPECT_EQ(UserRow("bob"), "0 builder 0");
  // The row reads name, disabled state and the image value, in the format Rows builds.
  EXPECT_THAT(s.Rows(), ElementsAre("bob|No|1"));

  // A duplicate: dunmere's refusal in its box, no row.
  ui_.AnswerPopupMenu(UserPage::kAddNewUser);
  ui_.AnswerModal([](QDialog& d) {
    Fill(d, "userName", "bob");
    Fill(d, "password", "other");
    Click(d, "ok");
  });
  ui_.AnswerMessageBox(IDOK);
  ASSERT_TRUE(s.Click("addUser"));
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(LastBox(), "Falkrin - Add User: Sorry, could not add user at this time. Server returned: - Duplicate "
                       "user. Within each domain a user MUST be unique.");
  // The refused duplicate left the first account's password unchanged.
  EXPECT_EQ(UserRow("bob"), "0 builder 0");

  // Edit: GETINFO fills the dialog, whose name cannot change.
  ui_.AnswerModal([](QDialog& d) {
    EXPECT_FALSE(d.findChild<QLineEdit*>("userName")->isEnabled());
    EXPECT_EQ(d.findChild<QLineEdit*>("password")->text(), "builder");
    Fill(d, "password", "mason");
    d.findChild<QCheckBox*>("disableAccount")->setChecked(true);
    Click(d, "ok");
  });
  ui_.AnswerMessageBox(IDOK);
  s.SelectRow("bob");
  ASSERT_TRUE(s.Click("editUser"));
  // The dialog opens only after GETINFO's reply, and the update follows it. The wait therefore
  // covers both the queued answers and the last reply.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui_.PendingAnswers() == 0 && !s.Link().AwaitingReply(); }, 10000));
  EXPECT_EQ(LastBox(), "User Updated: User 'bob' was updated successfully. Their account has been disabled.");
  EXPECT_EQ(UserRow("bob"), "0 mason 1");
  EXPECT_THAT(s.Rows(), ElementsAre("bob|Yes|1"));

  Add(s, UserPage::kAddNewForward, [](QDialog& d) {
    Fill(d, "userName", "fwd");
    Fill(d, "password", "pw");
    for (const char* address : {"a@one.test", "b@two.test", "c@three.test"}) {
      Fill(d, "forwardAddress", address);
      Click(d, "addIt");
    }
    Click(d, "ok");
  });
  EXPECT_EQ(LastBox(), "Forward Added: Forward 'fwd' was added successfully.");
  EXPECT_THAT(Rows("SELECT [EmailAddr] FROM [Forwards] WHERE [ID] = (SELECT [ID] FROM [Users] WHERE [UserName] = "
                   "'fwd') ORDER BY rowid"),
              ElementsAre("c@three.test", "b@two.test", "a@one.test"));

  // The text file is the domain's own: one elsewhere is refused.
  std::ofstream(db_.MailDir("example.test") / "away.txt") << "text\n";
  Add(s, UserPage::kAddNewAutoResponder, [](QDialog& d) {
    Fill(d, "userName", "away");
    Fill(d, "subject", "Away");
    Fill(d, "introduction", "I am away until Monday");
    Fill(d, "messagePath", "away.txt");
    Click(d, "ok");
  });
  EXPECT_EQ(LastBox(), "Auto Responder Added: Autoresponder 'away' was added successfully.");
  // The subject, introduction and file path are stored in City, Address 1 and Address 2, with Type
  // 2.
  EXPECT_EQ(Value("SELECT [Type] || '|' || [City] || '|' || [Address 1] || '|' || [Address 2] FROM [Users] WHERE "
                  "[UserName] = 'away'"),
            "2|Away|I am away until Monday|away.txt");
  // Each newly added account goes to the top of the list.
  EXPECT_THAT(s.Rows(), ElementsAre("away|No|3", "fwd|No|6", "bob|Yes|1"));

  // The auto responder's edit dialog shows its three lines.
  ui_.AnswerModal([](QDialog& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>("introduction")->text(), "I am away until Monday");
    Fill(d, "subject", "Back");
    Click(d, "ok");
  });
  ui_.AnswerMessageBox(IDOK);
  s.SelectRow("away");
  auto* list = s.Find<QTreeWidget>("users");
  // Emitting the double-click signal directly runs the same edit path as the Edit button.
  emit list->itemDoubleClicked(list->selectedItems().front(), 0);  // a double click edits too
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui_.PendingAnswers() == 0 && !s.Link().AwaitingReply(); }, 10000));
  EXPECT_EQ(LastBox(),
            "AutoResponder Updated: Auto Responder 'away' was updated successfully. Their account has been enabled.");
  EXPECT_EQ(Value("SELECT [City] FROM [Users] WHERE [UserName] = 'away'"), "Back");

  // LIST: newest first, the server's first account at the bottom.
  ASSERT_TRUE(s.Click("listUsers"));
  ASSERT_TRUE(s.WaitIdle());
  // LIST reloads every account of the domain, including those the setup created, oldest at the
  // bottom.
  EXPECT_THAT(s.Rows(), ElementsAre("away|No|3", "fwd|No|6", "bob|Yes|1", "root|No|1", "postmaster|No|1"));

  // Two answers are queued: Yes for the confirmation, then OK for the result box.
  ui_.AnswerMessageBox(IDYES);
  ui_.AnswerMessageBox(IDOK);
  s.SelectRow("bob");
  ASSERT_TRUE(s.Click("deleteUser"));
  ASSERT_TRUE(s.WaitIdle());
  const auto boxes = ui_.CallsOf(UiCallKind::MessageBox);
  // The second-to-last box is the confirmation, shown before DELUSER is sent.
  EXPECT_EQ(boxes[boxes.size() - 2].caption, "Falkrin - Confirm Delete");
  EXPECT_EQ(boxes[boxes.size() - 2].flags, gui::MB_YESNO | gui::MB_ICONEXCLAMATION);
  EXPECT_EQ(LastBox(), "User Deleted: User 'bob' was deleted successfully. ");
  EXPECT_EQ(UserRow("bob"), "");
  EXPECT_THAT(s.Rows(), ElementsAre("away|No|3", "fwd|No|6", "root|No|1", "postmaster|No|1"));
  CloseSheet(s);
}

TEST_F(SheetWithDunmereTest, ValuesTheServerWouldChangeAreRefusedAndNothingIsSent) {
  auto session = UsersOfFirstDomain();
  SheetSession& s = *session;
  const std::string users = "SELECT count(*) FROM [Users]";
  const std::string before = Value(users);
  struct Case {
    int command;
    std::function<void(QDialog&)> fill;
    const char* refusal;
  };
  const Case cases[] = {
      {UserPage::kAddNewUser,
       [](QDialog& d) {
         // 245 characters in the name alone already exceed the limit of 244.
         Fill(d, "userName", QString(245, 'u'));
         Fill(d, "password", "pw");
       },
       "The values are too long: the server takes at most 244 characters after the command word."},
      {UserPage::kAddNewUser,
       [](QDialog& d) {
         Fill(d, "userName", "bob");
         Fill(d, "password", "caf\u00e9");
       },
       "Password may hold only plain printable ASCII characters."},
      {UserPage::kAddNewAutoResponder,
       [](QDialog& d) {
         Fill(d, "userName", "away");
         Fill(d, "introduction", "intro");
         Fill(d, "messagePath", "/m");
       },
       "Subject must not be empty."},
      {UserPage::kAddNewForward,
       [](QDialog& d) {
         Fill(d, "userName", "fwd");
         Fill(d, "password", "pw");
       },
       "Please add at least one address to the forward list."},
  };
  for (const Case& c : cases) {
    ui_.AnswerPopupMenu(c.command);
    ui_.AnswerModal([&](QDialog& d) {
      c.fill(d);
      Click(d, "ok");
      // The dialog still being visible shows that OK was refused.
      EXPECT_TRUE(d.isVisible()) << c.refusal;
      Click(d, "cancel");
    });
    ui_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(s.Click("addUser"));
    // The refusal's message box is answered by the queued IDOK.
    EXPECT_EQ(ui_.MessageTexts().back(), c.refusal);
    EXPECT_FALSE(s.Link().AwaitingReply()) << c.refusal;
  }
  // The account count is unchanged: no case sent anything.
  EXPECT_EQ(Value(users), before);
  CloseSheet(s);
}

TEST_F(SheetWithDunmereTest, SystemSettingsAndDomainsChangeAndTheUsersPageReloadsItsDomains) {
  auto session = UsersOfFirstDomain();
  SheetSession& s = *session;
  // Index 0 is the System page, which holds the buttons clicked below.
  s.Find<QTabWidget>("pages")->setCurrentIndex(0);

  ui_.AnswerModal([](QDialog& d) {
    Fill(d, "nameServer", "127.0.0.53");
    Click(d, "ok");
  });
  ui_.AnswerMessageBox(IDOK);
  ASSERT_TRUE(s.Click("changeNameServer"));
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(LastBox(), "Name Server Changed: Name server has been changed to '127.0.0.53'. You MUST restart the "
                       "services for this to take effect.");
  EXPECT_EQ(s.Text("nameServer"), "127.0.0.53");
  EXPECT_EQ(Value("SELECT [NameServer] FROM [System]"), "127.0.0.53");

  ui_.AnswerModal([](QDialog& d) {
    Fill(d, "userName", "chief-administrator-of-every-mail-domain");
    Fill(d, "password", "secret");
    Click(d, "ok");
  });
  ui_.AnswerMessageBox(IDOK);
  ASSERT_TRUE(s.Click("changeAdministrator"));
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(LastBox(), "Admin Options Changed: Admin options has been changed. You MUST use the new settings to log "
                       "on next time.");
  EXPECT_EQ(s.Text("administrator"), "chief-administrator-of-every-mail-domain");
  // The long new name must fit the field without scrolling.
  EXPECT_TRUE(ShowsWhole(*s.Find<QLineEdit>("administrator")));
  EXPECT_EQ(Value("SELECT [Name] || ' ' || [Password] FROM [Admin]"), "chief-administrator-of-every-mail-domain secret");

  ui_.AnswerModal([](QDialog& d) {
    Fill(d, "domainName", "second.test");
    Fill(d, "domainAddress", "127.0.0.2");
    Fill(d, "domainDirectory", "/var/mail/second");
    Click(d, "ok");
  });
  // Yes confirms the new domain before it is sent.
  ui_.AnswerMessageBox(IDYES);
  ASSERT_TRUE(s.Click("addDomain"));
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(Value("SELECT [IP] || ' ' || [Dir] FROM [Domain] WHERE [Name] = 'second.test'"),
            "127.0.0.2 /var/mail/second");
  // Adding a domain reloads the Users page's list.
  EXPECT_THAT(s.Domains(), ElementsAre("example.test", "second.test"));
  // A name another domain has is refused by dunmere, and the control says why.
  ui_.AnswerModal([](QDialog& d) {
    // The name differs only in case, and dunmere still refuses it as taken.
    Fill(d, "domainName", "SECOND.test");
    Fill(d, "domainAddress", "127.0.0.4");
    Fill(d, "domainDirectory", "/var/mail/second-again");
    Click(d, "ok");
  });
  ui_.AnswerMessageBox(IDYES);
  ui_.AnswerMessageBox(IDOK);
  ASSERT_TRUE(s.Click("addDomain"));
  // The refusal box comes only after the server's reply, so the wait for the answers comes before
  // the idle wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui_.PendingAnswers() == 0; }, 10000));
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_THAT(LastBox().toStdString(), ::testing::HasSubstr("A domain named \"second.test\" already exists."));
  EXPECT_EQ(Value("SELECT count(*) FROM [Domain]"), "2");

  // Delete: the list of domains to choose from, then the reload; also a domain without accounts.
  // The accounts listed belonged to a domain no longer chosen: they go with the choice.
  s.Find<QTabWidget>("pages")->setCurrentIndex(1);
  s.ChooseDomain(0);
  ASSERT_TRUE(s.WaitIdle());
  ASSERT_TRUE(s.Click("listUsers"));
  ASSERT_TRUE(s.WaitIdle());
  // Rows are listed first, so the test can show they go when the choice is cleared.
  ASSERT_FALSE(s.Rows().isEmpty());
  s.Find<QTabWidget>("pages")->setCurrentIndex(0);
  // This domain is inserted behind the sheet's back. The delete dialog still lists it, so that
  // list comes from the server.
  Sql("INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('empty.test', '127.0.0.3', '/var/mail/empty');");
  for (const char* domain : {"second.test", "empty.test"}) {
    SCOPED_TRACE(domain);
    ui_.AnswerModal([&](QDialog& d) {
      auto* list = d.findChild<QListWidget*>("domains");
      auto found = list->findItems(domain, Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      list->setCurrentItem(found.front());
      Click(d, "ok");
    });
    ui_.AnswerMessageBox(IDYES);
    ASSERT_TRUE(s.Click("deleteDomain"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui_.PendingAnswers() == 0; }, 10000));
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_EQ(Value(std::string("SELECT count(*) FROM [Domain] WHERE [Name] = '") + domain + "'"), "0");
    EXPECT_FALSE(s.Domains().contains(domain));
    EXPECT_TRUE(s.Domains().contains("example.test"));
    // After each deletion the choice is cleared and the listed rows go with it.
    EXPECT_EQ(s.Find<QComboBox>("currentDomain")->currentText(), "");
    EXPECT_THAT(s.Rows(), IsEmpty());
  }
  CloseSheet(s);
}

TEST_F(SheetWithDunmereTest, TheEsmtpButtonStopsAndStartsTheRealSmtpServer) {
  ASSERT_NE(StartProgram(ostrane::testing::BinDir() / "corvane"), 0);
  // A real SMTP server is listening before the sheet opens, so its button reads Stop.
  ASSERT_TRUE(WaitUntil([] { return IsListening(25); }));
  SheetSession s("postmaster", "lorvex");
  ASSERT_NE(s.WaitForSheet(), nullptr);
  ASSERT_TRUE(s.WaitIdle());
  ASSERT_EQ(s.Text("esmtpService"), "Stop");

  ASSERT_TRUE(s.Click("esmtpService"));
  EXPECT_EQ(s.Text("esmtpState"), "Running...");  // not before the final line
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(s.Text("esmtpService"), "Start");
  EXPECT_EQ(s.Text("esmtpState"), "Not Started");
  // The SMTP port stops listening once the stop is answered.
  EXPECT_TRUE(WaitUntil([] { return !IsListening(25); }));

  ASSERT_TRUE(s.Click("esmtpService"));
  // The label stays Start until the final line of the reply arrives.
  EXPECT_EQ(s.Text("esmtpService"), "Start");
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(s.Text("esmtpService"), "Stop");
  EXPECT_EQ(s.Text("esmtpState"), "Running...");
  // The SMTP server listens again after the restart.
  EXPECT_TRUE(WaitUntil([] { return IsListening(25); }));
  EXPECT_EQ(s.Text("popState"), "Not Started");
  EXPECT_THAT(ui_.Calls(), IsEmpty());
  CloseSheet(s);
}

TEST_F(SheetWithDunmereTest, ASheetEndingWithAnAccountDialogOpenEndsTheDialogAndSendsNothing) {
  struct Case {
    const char* how;
    std::function<void(SheetSession&, QWidget& sheet)> end;
  };
  const Case cases[] = {
      {"the user closes the sheet", [](SheetSession&, QWidget& sheet) { sheet.close(); }},
      {"the link ends", [](SheetSession& s, QWidget&) {
         s.Link().SendQuit();
         QTest::qWait(50);  // the quit wait, then the link lets go of the sheet
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto session = UsersOfFirstDomain();
    SheetSession& s = *session;
    // QPointer turns null when its widget is destroyed, so the checks below detect deletion.
    QPointer<QWidget> sheet = s.Sheet();
    QPointer<QDialog> open;
    ui_.AnswerPopupMenu(UserPage::kAddNewForward);
    ui_.AnswerModal([&](QDialog& d) {
      open = &d;
      Fill(d, "userName", "fwd");
      Fill(d, "password", "pw");
      d.findChild<QListWidget*>("forwards")->addItem("a@one.test");
      // The sheet is ended from inside the modal dialog's answer, while the dialog is open.
      c.end(s, *sheet);
      EXPECT_FALSE(d.isVisible());
      // The sheet is not deleted while the dialog's code is still running.
      EXPECT_FALSE(sheet.isNull());  // not while its code runs
      Click(d, "ok");                // a late OK sends nothing
    });
    ASSERT_TRUE(s.Click("addUser"));
    // The connection ends exactly once.
    EXPECT_TRUE(s.WaitForEnd());
    EXPECT_EQ(s.DoneCount(), 1);
    // Extra event-loop time lets deferred deletions run before the QPointers are checked.
    QTest::qWait(20);
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(open.isNull());
    // The late OK created no account.
    EXPECT_EQ(UserRow("fwd"), "");
  }
}

}  // namespace
}  // namespace ostrane::falkrin::testing
