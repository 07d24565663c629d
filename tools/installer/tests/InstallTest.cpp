// The installation wizard on a database without rows and on a configured one:
// the rows it writes, the directories it makes, its status texts and its
// errors; the step pages that refuse to go on.

#include "tools/common/AbsolutePath.h"
#include "tools/installer/InstallSheet.h"
#include "tools/installer/tests/KestrinFixture.h"

#include <QLineEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

namespace ostrane::tools::testsupport {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// On empty tables every row is appended, both directories are made, and all 19 status texts
// appear, two of them repeated.
TEST_F(KestrinTest, EmptyDatabaseGetsTheInstallationsRowsInOrder) {
  const InstallValues v = Typed();
  const Outcome outcome = Install(v);
  EXPECT_TRUE(outcome.wizardClosed);
  EXPECT_TRUE(ui.MessageTexts().isEmpty()) << ui.MessageTexts().join("\n").toStdString();

  // A new row gets the database's defaults for every other column.
  EXPECT_THAT(QueryRows("SELECT Host, Domain, NameServer, Tray, AutoSMTP, LogConnect FROM System", 6),
              ElementsAre("mail.example.test|127.0.0.1|127.0.0.53|0|0|0"));
  // Admin gets the typed name and password, while CheckQue and Remote keep the database's
  // defaults.
  EXPECT_THAT(QueryRows("SELECT Name, Password, QueDir, CheckQue, Remote FROM Admin", 5),
              ElementsAre("admin|s3cret|" + v.queueDir + "|0|0"));
  // Three port rows are added because the Ports table was empty.
  EXPECT_THAT(QueryRows("SELECT Name, Num FROM Ports ORDER BY ID", 2), ElementsAre("SMTP|25", "POP3|110", "Admin|998"));
  // EmailLimit 0 is AccountLimit of the typed count.
  EXPECT_THAT(QueryRows("SELECT ID, Name, IP, Dir, EmailLimit FROM Domain", 5),
              ElementsAre("1|example.test|127.0.0.1|" + v.domainDir + "|0"));
  // RootFirst gives root user ID 1 and postmaster user ID 2, both of Type 0, and each is linked to
  // domain 1 below.
  EXPECT_THAT(QueryRows("SELECT ID, UserName, Type FROM Users ORDER BY ID", 3), ElementsAre("1|root|0", "2|postmaster|0"));
  EXPECT_THAT(QueryRows("SELECT UserID, DomainID FROM DomainList ORDER BY ID", 2), ElementsAre("1|1", "2|1"));
  EXPECT_TRUE(fs::is_directory(v.queueDir));
  EXPECT_TRUE(fs::is_directory(v.domainDir));

  EXPECT_THAT(outcome.statuses,
              ElementsAre("Checking for ODBC Installation...", "Checking for existance of QUE directory...",
                          "Creating Que Directory...", "Checking for existance of Domain directory...",
                          "Creating Domain Directory...", "Adding Server Host Name...",
                          "Adding Server Host IP Address...", "Adding Domain Name Server Address...",
                          "Adding Volitile Que Directory...", "Adding Volitile Que Directory...",
                          "Adding Administator Aliases...", "Adding Administrator Password...",
                          "Adding Domain Name to database...", "Adding Domain IP to database...",
                          "Adding Domain directory to database...", "Adding Domain directory to database...",
                          "Adding Domain Number to database...", "Adding user \"root\" to new domain...",
                          "Adding user \"postmaster\" to new domain..."));
  // Both directories were made, so StepIt ran 19 times and the bar stopped at its top, 18.
  EXPECT_EQ(outcome.bar, 18);
}

TEST_F(KestrinTest, ConfiguredDatabaseIsEditedInPlaceAndGetsASecondDomain) {
  // With seeded rows, the System and Admin rows are edited rather than appended, and the new
  // domain becomes ID 2.
  db.SeedFirstInstallation();
  InstallValues v = Typed();
  v.hostName = "new.example.test";
  v.domainName = "second.test";
  v.domainIp = "127.0.0.2";
  fs::create_directories(v.queueDir);  // existing directories are simply used
  const Outcome outcome = Install(v);
  EXPECT_TRUE(outcome.wizardClosed);
  EXPECT_TRUE(ui.MessageTexts().isEmpty()) << ui.MessageTexts().join("\n").toStdString();
  // The queue existed, so MakeQueueDirectory skipped its status and its bar step.
  EXPECT_THAT(outcome.statuses, ::testing::Not(::testing::Contains("Creating Que Directory...")));

  // The seeded switches and queue interval stay; only the installation's columns change.
  EXPECT_THAT(QueryRows("SELECT Host, Domain, NameServer, LogConnect, AutoSMTP FROM System", 5),
              ElementsAre("new.example.test|127.0.0.1|127.0.0.53|1|1"));
  EXPECT_THAT(QueryRows("SELECT Name, Password, QueDir, CheckQue, Remote FROM Admin", 5),
              ElementsAre("admin|s3cret|" + v.queueDir + "|1|1"));
  EXPECT_THAT(QueryRows("SELECT Name, Num FROM Ports ORDER BY ID", 2), ElementsAre("SMTP|25", "POP3|110", "Admin|998"));
  // The seeded domain keeps ID 1 and the new one is 2.
  EXPECT_THAT(QueryRows("SELECT ID, Name, IP FROM Domain ORDER BY ID", 3),
              ElementsAre("1|example.test|127.0.0.1", "2|second.test|127.0.0.2"));
  // Both built-in accounts are linked to the new domain, root first.
  EXPECT_THAT(QueryRows("SELECT UserName, DomainID FROM Users JOIN DomainList ON UserID = Users.ID WHERE DomainID = 2 "
                        "ORDER BY Users.ID",
                        2),
              ElementsAre("root|2", "postmaster|2"));
}

// Run on a configured database, kestrin adds a domain like every other path:
// a name another domain has (any letter case), a directory another uses, one
// that holds or lies inside another's (also through a link), or one nested
// with the stored queue directory or the one typed in this run, is refused
// before anything is made or written; ".." parts are stored resolved.
TEST_F(KestrinTest, ATakenOrNestedDomainNameOrDirectoryIsRefusedBeforeAnythingIsWritten) {
  db.SeedFirstInstallation();
  const std::string exampleDir = db.MailDir("example.test").string();
  const std::string link = (dirs.path() / "to-example").string();
  // A link to the seeded domain's directory, for the case that reaches inside that directory
  // through the link.
  fs::create_directory_symlink(exampleDir, link);
  const std::string typedQueue = Typed().queueDir;
  const std::string storedQueue = db.QueueDir().string();
  // Host and QueDir are read before any run. Each run types a new host name, so an unchanged
  // result shows that nothing was written to System or Admin.
  const auto before = QueryRows("SELECT Host, QueDir FROM System, Admin", 2);
  struct Refused {
    std::string name;
    std::string dir;
    std::string box;
  };
  // Each case gives the domain name, the typed directory and the exact text of the refusal box.
  for (const Refused& r : std::vector<Refused>{
           {"EXAMPLE.test", (dirs.path() / "d").string(), "A domain named \"example.test\" already exists."},
           {"second.test", exampleDir + "/",
            "The directory \"" + exampleDir + "\" already holds the mail of the domain \"example.test\"."},
           {"kid.test", exampleDir + "/kid.box",
            "The directory \"" + exampleDir + "/kid.box\" lies inside the directory of the domain \"example.test\"."},
           {"kid.test", link + "/kid",
            "The directory \"" + link + "/kid\" lies inside the directory of the domain \"example.test\"."},
           {"parent.test", (db.Root() / "mail").string(),
            "The directory \"" + (db.Root() / "mail").string() +
                "\" holds the directory of the domain \"example.test\"."},
           {"second.test", typedQueue + "/mail",
            "The directory \"" + typedQueue + "/mail\" is, holds or lies inside the queue directory \"" + typedQueue +
                "\"."},
           {"second.test", storedQueue + "/mail",
            "The directory \"" + storedQueue + "/mail\" is, holds or lies inside the queue directory \"" +
                storedQueue + "\"."},
       }) {
    SCOPED_TRACE(r.name);
    InstallValues v = Typed();
    v.hostName = "changed.example.test";
    v.domainName = r.name;
    v.domainDir = r.dir;
    // The third argument is 1 here, as in the table test wherever a box is expected.
    const Outcome outcome = Install(v, InstallProgressDialog::kCheckConnect, 1);
    EXPECT_TRUE(outcome.wizardClosed);
    ASSERT_FALSE(ui.MessageTexts().isEmpty());
    EXPECT_EQ(ui.MessageTexts().last().toStdString(), r.box);
    EXPECT_EQ(QueryRows("SELECT Host, QueDir FROM System, Admin", 2), before);
    EXPECT_THAT(QueryRows("SELECT Name FROM Domain", 1), ElementsAre("example.test"));
    // CheckDomainIsFree runs before the queue step, so the typed queue directory is never made.
    EXPECT_FALSE(fs::exists(v.queueDir));
  }

  InstallValues v = Typed();
  v.domainName = "second.test";
  // ".." is resolved before storing, so the row holds dirs/second.test, which is also the
  // directory made.
  v.domainDir = (dirs.path() / "mail" / ".." / "second.test").string();
  EXPECT_TRUE(Install(v).wizardClosed);
  EXPECT_THAT(QueryRows("SELECT Dir FROM Domain WHERE Name = 'second.test'", 1),
              ElementsAre((dirs.path() / "second.test").string()));
  EXPECT_TRUE(fs::is_directory(dirs.path() / "second.test"));
}

// A refused directory leaves every table of the installation as it was: empty.
void ExpectNoRows() {
  // These are the five tables the case loop empties; Ports, which that loop keeps, is not checked.
  for (const char* table : {"System", "Admin", "Domain", "Users", "DomainList"}) {
    EXPECT_THAT(QueryRows(std::string("SELECT * FROM ") + table, 1), IsEmpty()) << table;
  }
}

// Cases that change one typed value; each checks what it stored or the error it showed.
struct Case {
  const char* name;
  std::function<void(InstallValues&, const fs::path& root)> type;
  // Cases write {} here, which gives an empty string; the loop maps an empty string back to
  // kCheckConnect.
  std::string checkConnect = InstallProgressDialog::kCheckConnect;
  // The one box expected (its start), or "" for none.
  std::function<std::string(const fs::path& root)> message = [](const fs::path&) { return std::string(); };
  // Runs after the install, with the case's temporary directory.
  std::function<void(const fs::path& root)> check = [](const fs::path&) {};
};

TEST_F(KestrinTest, TypedValuesAndTheirFailures) {
  const Case cases[] = {
      {"no data source", [](InstallValues&, const fs::path&) {}, "DSN=NoSuchSource;UID=;PWD=;",
       [](const fs::path&) {
         // Only the start is compared, so the rest of the 10001 text is not pinned here.
         return std::string(
             "VYNERROR 10001 - Could not find the Ostrane data source. You may have either installed the ODBC "
             "source incorrectly, have incompatible drivers, or have not installed them at all. Run "
             "scripts/setup-datasource.sh");
       },
       [](const fs::path&) { EXPECT_THAT(QueryRows("SELECT Host FROM System", 1), IsEmpty()); }},
      {"one trailing separator dropped",
       [](InstallValues& v, const fs::path& root) {
         // One separator comes off each: "q//" is stored as "q/", and the backslash after d is
         // dropped.
         v.queueDir = (root / "q").string() + "//";
         v.domainDir = (root / "d").string() + "\\";
       },
       {}, [](const fs::path&) { return std::string(); },
       [](const fs::path& root) {
         EXPECT_THAT(QueryRows("SELECT QueDir FROM Admin", 1), ElementsAre((root / "q").string() + "/"));
         EXPECT_THAT(QueryRows("SELECT Dir FROM Domain", 1), ElementsAre((root / "d").string()));
         // MakePath skips the empty part after "q/" and makes q itself.
         EXPECT_TRUE(fs::is_directory(root / "q"));
       }},
      {"every missing level made", [](InstallValues& v, const fs::path& root) { v.domainDir = (root / "a/b/c").string(); },
       {}, [](const fs::path&) { return std::string(); },
       [](const fs::path& root) { EXPECT_TRUE(fs::is_directory(root / "a/b/c")); }},
      {"queue below a regular file",
       [](InstallValues& v, const fs::path& root) {
         std::ofstream(root / "file") << "x";
         // mkdir of root/file passes with EEXIST, so the failure comes at root/file/queue with
         // ENOTDIR, before any row is written.
         v.queueDir = (root / "file/queue/more").string();
       },
       {},
       [](const fs::path& root) {
         return "VYNERROR 10005 - Could not create Path " + (root / "file/queue").string() +
                ". Error Code: " + std::to_string(ENOTDIR);
       },
       [](const fs::path&) { ExpectNoRows(); }},
      {"domain directory is a regular file",
       [](InstallValues& v, const fs::path& root) {
         std::ofstream(root / "plain") << "x";
         v.queueDir = (root / "queue").string();
         // MakePath gets EEXIST on root/plain and ends its loop; the final directory test then
         // fails with the whole path and ENOTDIR.
         v.domainDir = (root / "plain").string();
       },
       {},
       [](const fs::path& root) {
         return "VYNERROR 10011 - Could not create Path " + (root / "plain").string() +
                ". Error Code: " + std::to_string(ENOTDIR);
       },
       [](const fs::path& root) {
         // The queue step runs before the domain directory step, so the queue exists even though
         // no row does.
         ExpectNoRows();
         EXPECT_TRUE(fs::is_directory(root / "queue")) << "made before the domain directory was refused";
       }},
      {"the root as the queue holds every domain's directory",
       [](InstallValues& v, const fs::path& root) {
         // DropTrailingSeparator keeps "/", and CheckInstalledDomain refuses the domain before any
         // directory is made.
         v.queueDir = "/";
         v.domainDir = (root / "d").string();
       },
       {},
       [](const fs::path& root) {
         return "The directory \"" + (root / "d").string() + "\" is, holds or lies inside the queue directory \"/\".";
       },
       [](const fs::path& root) {
         ExpectNoRows();
         EXPECT_FALSE(fs::exists(root / "d"));
       }},
      {"accounts read as a number", [](InstallValues& v, const fs::path&) { v.accounts = "25 accounts"; }, {},
       [](const fs::path&) { return std::string(); },
       [](const fs::path&) { EXPECT_THAT(QueryRows("SELECT EmailLimit FROM Domain", 1), ElementsAre("25")); }},
      {"accounts without digits", [](InstallValues& v, const fs::path&) { v.accounts = "none"; }, {},
       [](const fs::path&) { return std::string(); },
       [](const fs::path&) { EXPECT_THAT(QueryRows("SELECT EmailLimit FROM Domain", 1), ElementsAre("0")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh temporary directory, so directories and files it made do not carry
    // over.
    testing::ScopedTempDir caseDirs;
    // Empties every table the install writes except Ports, which AddDefaultPortsIfNone leaves
    // alone once it is filled.
    db.RunScript("DELETE FROM System;\nDELETE FROM Admin;\nDELETE FROM Domain;\nDELETE FROM Users;\nDELETE FROM DomainList;\n");
    InstallValues v = Typed();
    c.type(v, caseDirs.path());
    const std::string message = c.message(caseDirs.path());
    // Counts the UI calls so far, to tell whether the install added anything beyond the progress
    // dialog.
    const std::size_t before = ui.Calls().size();
    const Outcome outcome = Install(v, c.checkConnect.empty() ? InstallProgressDialog::kCheckConnect : c.checkConnect,
                                    message.empty() ? 0 : 1);
    EXPECT_TRUE(outcome.wizardClosed);
    const auto boxes = ui.CallsOf(gui::UiCallKind::MessageBox);
    if (message.empty()) {
      EXPECT_EQ(ui.Calls().size(), before + 1) << "only the progress dialog";
    } else {
      ASSERT_FALSE(boxes.empty());
      // Prefix match, since some expected texts give only the start.
      EXPECT_THAT(boxes.back().text.toStdString(), StartsWith(message));
      // Fail shows its boxes with the exclamation icon.
      EXPECT_EQ(boxes.back().flags & gui::MB_ICONMASK, gui::MB_ICONEXCLAMATION);
    }
    c.check(caseDirs.path());
  }
}

// Walks the steps on the sheet itself. A relative queue path and a mismatched confirmation each
// keep the page and show a box, and Cancel on the last step writes nothing.
TEST_F(KestrinTest, StepsRefuseRelativeDirectoriesAndUnconfirmedPasswords) {
  CInstallSheet sheet;
  sheet.show();
  sheet.ClickNext();
  sheet.hostInfo->hostName->setText("h");
  sheet.hostInfo->hostIp->setText("127.0.0.1");
  sheet.ClickNext();
  sheet.dnsServer->nameServer->setText("127.0.0.1");
  sheet.ClickNext();
  sheet.systemQue->queueDir->setText("var/queue");
  // Set before the click whose box it answers.
  ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickNext();
  // Still on step 4, with the absolute-path text shown.
  EXPECT_EQ(sheet.ActivePage(), sheet.systemQue);
  EXPECT_EQ(ui.MessageTexts().back(), kAbsolutePathText);
  sheet.systemQue->queueDir->setText("/var/queue");
  sheet.ClickNext();
  sheet.domainName->domainName->setText("d");
  sheet.domainName->domainIp->setText("127.0.0.1");
  sheet.ClickNext();
  sheet.domainDir->domainDir->setText("/var/mail/d");
  // Next stays disabled while any edit of step 6 is empty.
  EXPECT_FALSE(sheet.CanClick(QWizard::NextButton)) << "the number of accounts is still empty";
  sheet.domainDir->accounts->setText("0");
  sheet.ClickNext();
  ASSERT_EQ(sheet.ActivePage(), sheet.adminInfo);
  EXPECT_EQ(sheet.windowTitle(), "Corvane install Wizard ( Step 7 of 8 )");

  sheet.adminInfo->adminName->setText("admin");
  sheet.adminInfo->password->setText("Secret");
  // Differs from the password only by letter case, which counts as a mismatch.
  sheet.adminInfo->confirmation->setText("secret");
  ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickNext();
  EXPECT_EQ(sheet.ActivePage(), sheet.adminInfo);
  const auto box = ui.CallsOf(gui::UiCallKind::MessageBox).back();
  EXPECT_EQ(box.text, "Passwords do not match. Please ensure that the Password is properly confirmed.");
  // This refusal uses the information icon, unlike the installation's errors.
  EXPECT_EQ(box.flags & gui::MB_ICONMASK, gui::MB_ICONINFORMATION);

  sheet.adminInfo->confirmation->setText("Secret");
  sheet.ClickNext();
  EXPECT_EQ(sheet.ActivePage(), sheet.installEnd);
  EXPECT_EQ(sheet.windowTitle(), "Corvane Install Wizard ( Step 8 of 8 )");
  // Cancel closes the wizard at step 8 without Finish, so no progress dialog runs.
  sheet.ClickCancel();
  EXPECT_THAT(QueryRows("SELECT Host FROM System", 1), IsEmpty()) << "Cancel writes nothing";
}

}  // namespace
}  // namespace ostrane::tools::testsupport
