// The System page: its [System] fields and the registry value, the domain list,
// and adding, editing and deleting domains through the domain dialog.

#include "console/InsertDomain.h"
#include "console/MailSheet.h"
#include "console/ServerControl.h"
#include "console/SystemPage.h"
#include "console/ShownValues.h"
#include "console/UsersPage.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/diag/Registry.h"
#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/ServerMessages.h"
#include "testing/TestEnvironment.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ostrane::console {
namespace {

using testsupport::ConsoleTest;

// Fixture for the System page tests. It makes the property sheet lazily and gives helpers that
// read the domain list widget and count rows in the test database. Each test queues its dialog and
// message-box answers on ui before the click that needs them, then compares what the page shows
// and what the tables hold.
class SystemPageTest : public ConsoleTest {
 protected:
  // Makes the sheet only while sheetOwner is unset, so every later call in a test returns the same
  // page and keeps what earlier steps typed or selected.
  System& Page() {
    if (!sheetOwner) MakeSheet();
    return Sheet().SystemPage();
  }

  // Reads the item texts of the list widget in display order rather than the Domain table, so
  // assertions check what the page shows. For example, after one add it yields the seeded
  // example.test followed by the new name.
  QStringList Domains() {
    QStringList names;
    for (int i = 0; i < Page().DomainList().count(); ++i) names << Page().DomainList().item(i)->text();
    return names;
  }

  // Edit and delete act on the current item, so the item is found by its exact text and made
  // current.
  void Select(const QString& name) {
    auto items = Page().DomainList().findItems(name, Qt::MatchExactly);
    // An ASSERT inside this void helper returns from the helper only. The test goes on with
    // whatever item was current before.
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    Page().DomainList().setCurrentItem(items[0]);
  }

  // Builds "SELECT COUNT(*) FROM [table] WHERE where" and returns the count as text, e.g. "2". The
  // default condition "1" is always true, so Count("Domain") counts every row.
  std::string Count(const std::string& table, const std::string& where = "1") const {
    return QueryText("SELECT COUNT(*) FROM [" + table + "] WHERE " + where);
  }

  // Every table a domain deletion may touch, as counts.
  std::string Counts() const {
    std::string all;
    // Joins name=count pairs such as "Domain=1 Users=2 …". One string compared before and after an
    // action then shows a change in any of these eight tables.
    for (const char* table : {"Domain", "Users", "DomainList", "GroupList", "Forwards", "Banns", "Blocks", "AdminList"}) {
      all += std::string(table) + "=" + Count(table) + " ";
    }
    return all;
  }
};

// Adds a domain through the dialog. The dialog opens blank, refuses a non-integer limit with one
// message and stays open, then accepts 12. It writes one Domain row, makes the directory and
// creates postmaster then root with two distinct random 16-character passwords.
TEST_F(SystemPageTest, AddDomainWritesOneRowAndItsTwoAccountsInOrder) {
  // The apostrophe in the directory and domain names tests the quoting of stored text.
  const std::string dir = (run.root() / "o'neil").string();
  // The modal answer is queued before the click that opens the dialog. The callback runs inside
  // that click, so its EXPECTs are checked while the dialog is live.
  ui.AnswerModal([&dir](QDialog& dialog) {
    auto& page = static_cast<CInsertDomain&>(dialog).Page();
    // A new domain: every field empty, the limit 0.
    EXPECT_TRUE(page.NameEdit().text().isEmpty());
    EXPECT_TRUE(page.DirEdit().text().isEmpty());
    EXPECT_EQ(page.LimitEdit().text(), "0");
    page.NameEdit().setText("o'neil.test");
    page.IpEdit().setText("127.0.0.9");
    page.DirEdit().setText(QString::fromStdString(dir));
    page.LimitEdit().setText("abc");
    static_cast<CInsertDomain&>(dialog).ClickOK();  // refused: stays open
    EXPECT_TRUE(dialog.isVisible());
    page.LimitEdit().setText("12");
    static_cast<CInsertDomain&>(dialog).ClickOK();
  });
  // Answers the single "Please enter an integer." box raised by the refused first OK.
  ui.AnswerMessageBox(gui::IDOK);
  Page().AddButton().click();
  EXPECT_EQ(ui.MessageTexts(), QStringList{"Please enter an integer."});
  EXPECT_EQ(Domains(), (QStringList{"example.test", "o'neil.test"}));
  EXPECT_EQ(Count("Domain"), "2");
  // The apostrophe is doubled, as SQL text literals require.
  const std::string id = QueryText("SELECT ID FROM Domain WHERE Name = 'o''neil.test'");
  EXPECT_EQ(QueryText("SELECT IP || '|' || Dir || '|' || EmailLimit FROM Domain WHERE ID = " + id),
            "127.0.0.9|" + dir + "|12");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // The subquery orders Users by ID before the join. Getting "postmaster,root" therefore means
  // postmaster received the lower ID, that is, it was written first.
  EXPECT_EQ(QueryText("SELECT group_concat(u.UserName, ',') FROM (SELECT * FROM Users ORDER BY ID) u "
                      "JOIN DomainList l ON l.UserID = u.ID WHERE l.DomainID = " + id),
            "postmaster,root");
  // Each with its own password made at random, none the built-in default.
  EXPECT_EQ(QueryText("SELECT count(DISTINCT u.Password) FROM Users u JOIN DomainList l ON l.UserID = u.ID "
                      "WHERE l.DomainID = " + id + " AND u.Password <> 'lorvex' AND length(u.Password) = 16"),
            "2");

  // Cancel writes nothing.
  ui.AnswerModal([](QDialog& dialog) { dialog.reject(); });
  // Users stays at 4: the two seeded accounts plus the two made by the add above.
  Page().AddButton().click();
  EXPECT_EQ(Count("Domain"), "2");
  EXPECT_EQ(Count("Users"), "4");
}

// Tries to add a domain whose directory path runs through a regular file. The system error text
// appears in the refusal, the dialog stays open, and no row changes in any of the eight tables.
TEST_F(SystemPageTest, ADirectoryThatCannotBeMadeAddsNothingAndSaysWhy) {
  const auto file = run.root() / "a-file";
  // A plain file here makes "a-file/mail" impossible to create, with the error "Not a directory".
  std::ofstream(file) << "x";
  const std::string before = Counts();
  ui.AnswerModal([&](QDialog& dialog) {
    auto& sheet = static_cast<CInsertDomain&>(dialog);
    sheet.Page().NameEdit().setText("below.test");
    sheet.Page().IpEdit().setText("127.0.0.9");
    sheet.Page().DirEdit().setText(QString::fromStdString((file / "mail").string()));
    sheet.ClickOK();
    EXPECT_TRUE(dialog.isVisible());  // stays open, so the directory can be put right
    // Closes the dialog after the refusal so that the click returns and the test can go on.
    dialog.reject();
  });
  ui.AnswerMessageBox(gui::IDOK);
  Page().AddButton().click();
  ASSERT_EQ(ui.MessageTexts().size(), 1);
  EXPECT_EQ(ui.MessageTexts()[0], "The directory \"" + QString::fromStdString((file / "mail").string()) +
                                      "\" could not be made: Not a directory. Nothing was saved.");
  EXPECT_EQ(Counts(), before);
  EXPECT_EQ(Domains(), QStringList{"example.test"});
}

// Edits a stored domain. The dialog shows its stored values, two Browse clicks take two queued
// folder answers in order, and only the IP and Dir of that row change. A rename made through the
// dialog is then seen on the Users page.
TEST_F(SystemPageTest, EditShowsStoredValuesAndChangesOnlyThatRow) {
  const std::string stored = (run.root() / "b").string();
  const QString chosen = QString::fromStdString((run.root() / "srv-b").string());
  db.RunScript("INSERT INTO Domain (Name, IP, Dir, EmailLimit) VALUES ('b''s.test', '10.0.0.2', '" + stored +
               "', 3);");
  // Joins every column of every other Domain row, so any change to another domain shows up as a
  // different string after the edit.
  const std::string before = QueryText("SELECT group_concat(ID || Name || IP || Dir || EmailLimit) FROM Domain "
                                       "WHERE Name <> 'b''s.test'");
  Select("b's.test");
  ui.AnswerModal([&](QDialog& dialog) {
    auto& page = static_cast<CInsertDomain&>(dialog).Page();
    EXPECT_EQ(page.NameEdit().text(), "b's.test");
    EXPECT_EQ(page.IpEdit().text(), "10.0.0.2");
    EXPECT_EQ(page.DirEdit().text().toStdString(), stored);
    EXPECT_EQ(page.LimitEdit().text(), "3");
    page.BrowseButton().click();  // the chooser cancelled keeps the typed directory
    EXPECT_EQ(page.DirEdit().text().toStdString(), stored);
    // This second Browse takes the second queued answer, so the chosen path replaces the typed
    // directory.
    page.BrowseButton().click();
    page.IpEdit().setText("10.0.0.3");
    static_cast<CInsertDomain&>(dialog).ClickOK();
  });
  // Folder answers are taken in the order queued: nullopt acts as a cancelled chooser for the
  // first Browse, and chosen feeds the second.
  ui.AnswerFolder(std::nullopt);
  ui.AnswerFolder(chosen);
  // A double-click on the current item is what opens the edit dialog. Emitting the signal directly
  // needs no mouse position.
  emit Page().DomainList().itemDoubleClicked(Page().DomainList().currentItem());
  EXPECT_EQ(QueryText("SELECT IP || '|' || Dir || '|' || EmailLimit FROM Domain WHERE Name = 'b''s.test'"),
            "10.0.0.3|" + chosen.toStdString() + "|3");
  // The chosen directory did not exist before; saving the edit created it.
  EXPECT_TRUE(std::filesystem::is_directory(chosen.toStdString()));
  EXPECT_EQ(QueryText("SELECT group_concat(ID || Name || IP || Dir || EmailLimit) FROM Domain WHERE Name <> 'b''s.test'"),
            before);
  // The caption passed to the first folder-chooser call.
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::ChooseFolder).at(0).caption, "Select a directory");

  // A renamed domain shows under its new name on the Users page at once.
  Select("b's.test");
  ui.AnswerModal([](QDialog& dialog) {
    static_cast<CInsertDomain&>(dialog).Page().NameEdit().setText("renamed.test");
    static_cast<CInsertDomain&>(dialog).ClickOK();
  });
  emit Page().DomainList().itemDoubleClicked(Page().DomainList().currentItem());
  // Collects the top-level texts of the Users page tree. The new name must be there, and the old
  // one gone, without the sheet being remade.
  QStringList tree;
  for (int i = 0; i < Sheet().UsersPage().Tree().topLevelItemCount(); ++i) {
    tree << Sheet().UsersPage().Tree().topLevelItem(i)->text(0);
  }
  EXPECT_TRUE(tree.contains("renamed.test")) << tree.join(',').toStdString();
  EXPECT_FALSE(tree.contains("b's.test")) << tree.join(',').toStdString();
}

// A second row of an existing name splits a domain's mail and makes a delete
// by name a guess; a relative directory is made wherever the console runs; a
// directory another domain uses hands its mailboxes to accounts of the same
// names. The dialog refuses each, says why and stays open; nothing is made.
TEST_F(SystemPageTest, DialogRefusesATakenNameAndARelativeOrTakenDirectory) {
  // Path of the seeded domain's mail directory, shared by the refusals below.
  const std::string exampleDir = db.MailDir("example.test").string();
  const QString taken = QString::fromStdString("The directory \"" + exampleDir +
                                               "\" already holds the mail of the domain \"example.test\".");
  const QString fresh = QString::fromStdString((run.root() / "fresh").string());
  struct Case {
    QString name;
    QString dir;
    QString refusal;
  };
  // The cases run in order and build on one another. The first adds EXAMPLE.org at fresh. The
  // second differs from it only in case and is refused. The next two reach exampleDir directly and
  // through "sub/..". Then comes a relative path. The last, fresh + "/.", is refused naming fresh
  // without "/.", so paths are compared after normalising.
  const std::vector<Case> cases{
      {"EXAMPLE.org", fresh, ""},  // accepted below, then taken
      {"example.ORG", fresh + "2", "A domain named \"EXAMPLE.org\" already exists."},
      {"other.test", QString::fromStdString(exampleDir), taken},
      {"other.test", QString::fromStdString(exampleDir + "/sub/../"), taken},
      {"other.test", "relmail", "Please enter the directory as an absolute path, beginning with '/'."},
      {"other.test", fresh + "/.",
       QString::fromStdString("The directory \"" + fresh.toStdString() +
                              "\" already holds the mail of the domain \"EXAMPLE.org\".")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString() + " " + c.dir.toStdString());
    const std::string before = Counts();
    bool stayedOpen = false;
    ui.AnswerModal([&](QDialog& dialog) {
      auto& sheet = static_cast<CInsertDomain&>(dialog);
      sheet.Page().NameEdit().setText(c.name);
      sheet.Page().IpEdit().setText("127.0.0.9");
      sheet.Page().DirEdit().setText(c.dir);
      sheet.ClickOK();
      stayedOpen = dialog.isVisible();
      if (stayedOpen) dialog.reject();
    });
    // Only refusals raise a box, so a box answer is queued only for those cases.
    if (!c.refusal.isEmpty()) ui.AnswerMessageBox(gui::IDOK);
    // Records the message count before the click so that each refused case can check that exactly
    // one more box appeared.
    const int boxes = ui.MessageTexts().size();
    Page().AddButton().click();
    // The accepted case closed the dialog on its own and added a row. The rest of the loop checks
    // refusals only.
    if (c.refusal.isEmpty()) {
      EXPECT_FALSE(stayedOpen);
      continue;
    }
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(ui.MessageTexts().size(), boxes + 1);
    EXPECT_EQ(ui.MessageTexts().last(), c.refusal);
    EXPECT_EQ(Counts(), before);
  }
  // Only the first case added a row; every later case left the list unchanged.
  EXPECT_EQ(Domains(), (QStringList{"example.test", "EXAMPLE.org"}));
  // Refused cases made no directory: neither fresh2 for the duplicate name nor the relative
  // "relmail", which would otherwise be created under the current directory.
  EXPECT_FALSE(std::filesystem::exists(fresh.toStdString() + "2"));
  EXPECT_FALSE(std::filesystem::exists("relmail"));

  // An edit keeps its own name and directory but cannot take another domain's.
  Select("EXAMPLE.org");
  // The edit dialog opens on EXAMPLE.org's own values. Its first OK, with the seeded domain's
  // directory, is refused and the dialog stays open. The second, with fresh + "/" and a new IP, is
  // accepted, and the row is stored with the slash removed.
  ui.AnswerModal([&](QDialog& dialog) {
    auto& sheet = static_cast<CInsertDomain&>(dialog);
    sheet.Page().DirEdit().setText(QString::fromStdString(exampleDir));
    sheet.ClickOK();
    EXPECT_TRUE(dialog.isVisible());
    sheet.Page().DirEdit().setText(fresh + "/");
    sheet.Page().IpEdit().setText("127.0.0.10");
    sheet.ClickOK();
  });
  // Answers the one box raised by the refused directory in the edit.
  ui.AnswerMessageBox(gui::IDOK);
  emit Page().DomainList().itemDoubleClicked(Page().DomainList().currentItem());
  EXPECT_EQ(ui.MessageTexts().last(), taken);
  EXPECT_EQ(QueryText("SELECT IP || '|' || Dir FROM Domain WHERE Name = 'EXAMPLE.org'"),
            "127.0.0.10|" + fresh.toStdString());
}

// A blank name or address names no domain (yet postmaster and root would be
// made for it); a directory inside another domain's, or holding one, or nested
// with the queue directory, also through a link, reaches that mail. Adding and
// editing refuse each alike: the dialog says why and stays open, nothing is
// made or written.
TEST_F(SystemPageTest, DialogRefusesBlankValuesAndNestedDirectoriesWhenAddingAndEditing) {
  // The link is made to point at the seeded domain's directory. Paths through it resolve inside
  // that directory although their text does not begin with it.
  const std::filesystem::path example = db.MailDir("example.test");
  const std::filesystem::path link = run.root() / "to-example";
  std::filesystem::create_directory_symlink(example, link);
  const QString mine = QString::fromStdString((run.root() / "mine").string());
  // mine.test is added first so that the edit pass below has a domain of its own to open.
  ui.AnswerModal([&](QDialog& dialog) {
    auto& sheet = static_cast<CInsertDomain&>(dialog);
    sheet.Page().NameEdit().setText("mine.test");
    sheet.Page().IpEdit().setText("127.0.0.9");
    sheet.Page().DirEdit().setText(mine);
    sheet.ClickOK();
  });
  Page().AddButton().click();
  ASSERT_EQ(Domains(), (QStringList{"example.test", "mine.test"}));
  // Snapshot of every Domain row, checked at the end to show that neither the adds nor the edits
  // wrote anything.
  const std::string rows = QueryText("SELECT group_concat(ID || Name || IP || Dir, ',') FROM Domain");

  // Builds a refusal text from the path as typed. For a path through the link, the message
  // therefore names the link path, not the path it resolves to.
  const auto text = [](const std::filesystem::path& dir, const std::string& rest) {
    return QString::fromStdString("The directory \"" + dir.string() + "\" " + rest);
  };
  const std::string queue = db.QueueDir().string();
  struct Case {
    QString name;
    QString ip;
    std::filesystem::path dir;
    QString refusal;
  };
  // Two blank names (empty, and spaces only, which also counts as blank) and a blank IP. Then a
  // path inside the seeded directory, one inside it through the link, a parent holding it
  // (db.Root() / "mail"), and a directory below the queue directory.
  const std::vector<Case> cases{
      {"", "127.0.0.9", run.root() / "fresh", "Please enter the domain's name."},
      {"  ", "127.0.0.9", run.root() / "fresh", "Please enter the domain's name."},
      {"new.test", "", run.root() / "fresh", "Please enter the domain's IP address."},
      {"new.test", "127.0.0.9", example / "kid.box",
       text(example / "kid.box", "lies inside the directory of the domain \"example.test\".")},
      {"new.test", "127.0.0.9", link / "kid",
       text(link / "kid", "lies inside the directory of the domain \"example.test\".")},
      {"new.test", "127.0.0.9", db.Root() / "mail",
       text(db.Root() / "mail", "holds the directory of the domain \"example.test\".")},
      {"new.test", "127.0.0.9", db.QueueDir() / "new",
       text(db.QueueDir() / "new", "is, holds or lies inside the queue directory \"" + queue + "\".")},
  };
  // Each case runs twice: as an add from the button, and as an edit of mine.test opened by
  // double-click. In the edit, every field is overwritten with the case's values.
  for (const bool edit : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((edit ? "edit " : "add ") + c.name.toStdString() + "|" + c.ip.toStdString() + "|" + c.dir.string());
      const std::string before = Counts();
      // Records whether the path existed before, so the test checks that a refusal neither creates
      // nor removes it.
      const bool existed = std::filesystem::exists(c.dir);
      bool stayedOpen = false;
      ui.AnswerModal([&](QDialog& dialog) {
        auto& sheet = static_cast<CInsertDomain&>(dialog);
        sheet.Page().NameEdit().setText(c.name);
        sheet.Page().IpEdit().setText(c.ip);
        sheet.Page().DirEdit().setText(QString::fromStdString(c.dir.string()));
        sheet.ClickOK();
        stayedOpen = dialog.isVisible();
        if (stayedOpen) dialog.reject();
      });
      // Every case is a refusal, so each run queues exactly one box answer.
      ui.AnswerMessageBox(gui::IDOK);
      const int boxes = ui.MessageTexts().size();
      if (edit) {
        // The selection is set again on each pass because the edit opens on the current item.
        Select("mine.test");
        emit Page().DomainList().itemDoubleClicked(Page().DomainList().currentItem());
      } else {
        Page().AddButton().click();
      }
      EXPECT_TRUE(stayedOpen);
      ASSERT_EQ(ui.MessageTexts().size(), boxes + 1);
      EXPECT_EQ(ui.MessageTexts().last(), c.refusal);
      EXPECT_EQ(Counts(), before);
      EXPECT_EQ(std::filesystem::exists(c.dir), existed);
    }
  }
  // No add or edit in either pass changed any Domain row.
  EXPECT_EQ(QueryText("SELECT group_concat(ID || Name || IP || Dir, ',') FROM Domain"), rows);
}

// A database written before names were checked holds two rows of one name: the
// row the administrator selects is the one edited and deleted, by its ID.
TEST_F(SystemPageTest, EditAndDeleteActOnTheSelectedRowWhereTwoShareAName) {
  // The second row is written straight to the table, so the dialog's name check never runs. It
  // takes ID 2 after the seeded ID 1, which is why the DomainList row names DomainID 2. That link
  // gets the new account through last_insert_rowid().
  db.RunScript(
      "INSERT INTO Domain (Name, IP, Dir) VALUES ('EXAMPLE.test', '127.0.0.8', '/srv/second');\n"
      "INSERT INTO Users (UserName) VALUES ('second-user');\n"
      "INSERT INTO DomainList (UserID, DomainID) VALUES (last_insert_rowid(), 2);\n");
  // Row index 1 is the second list item, the inserted domain. The dialog must show that row's IP
  // and directory, not those of the seeded example.test.
  Page().DomainList().setCurrentRow(1);
  ui.AnswerModal([](QDialog& dialog) {
    auto& page = static_cast<CInsertDomain&>(dialog).Page();
    EXPECT_EQ(page.IpEdit().text(), "127.0.0.8");
    EXPECT_EQ(page.DirEdit().text(), "/srv/second");
    dialog.reject();
  });
  emit Page().DomainList().itemDoubleClicked(Page().DomainList().currentItem());

  Page().DomainList().setCurrentRow(1);
  // IDYES confirms the deletion warning.
  ui.AnswerMessageBox(gui::IDYES);
  Page().DeleteButton().click();
  EXPECT_TRUE(ui.MessageTexts().last().startsWith(" WARNING:"));
  // Only ID 1 survives. The account linked to ID 2 is gone, and the seeded accounts keep their two
  // links to ID 1.
  EXPECT_EQ(QueryText("SELECT group_concat(ID || Name) FROM Domain"), "1example.test");
  EXPECT_EQ(QueryText("SELECT group_concat(UserName) FROM (SELECT UserName FROM Users ORDER BY ID)"),
            "postmaster,root");
  EXPECT_EQ(Count("DomainList", "DomainID = 1"), "2");
  EXPECT_EQ(Domains(), QStringList{"example.test"});
}

// Fixture for domain deletion. It fills every table a deletion may touch for two domains with
// mirrored rows. gone is the domain to delete and kept must stay whole.
class DomainDeleteTest : public SystemPageTest {
 protected:
  // Keys of [Users] and [DomainList] out of step; the domain to delete has a
  // quote in its name, a plain and a forward account with groups and forwards;
  // a second domain has the same kinds of rows, which must all stay.
  DomainDeleteTest() {
    // These three links to a domain 900 that does not exist are inserted first. Later DomainList
    // IDs then no longer equal the matching Users IDs, so a deletion that mixed up the two keys
    // would hit the wrong rows.
    db.RunScript(
        "INSERT INTO DomainList (UserID, DomainID) VALUES (900, 900);\n"
        "INSERT INTO DomainList (UserID, DomainID) VALUES (901, 900);\n"
        "INSERT INTO DomainList (UserID, DomainID) VALUES (902, 900);\n"
        "INSERT INTO Domain (Name) VALUES ('d''arcy.test');\n"
        "INSERT INTO Domain (Name) VALUES ('keep.test');\n");
    // The IDs depend on the seeded rows, so they are read back rather than assumed.
    gone = QueryText("SELECT ID FROM Domain WHERE Name = 'd''arcy.test'");
    kept = QueryText("SELECT ID FROM Domain WHERE Name = 'keep.test'");
    // For each domain, prefix g or k: a plain account (Type 0) and a forward account (Type 1).
    // Each has one DomainList, one GroupList (group 1) and one AdminList row. The forward has two
    // Forwards rows, and the domain gets one Banns and one Blocks row.
    for (const auto& [domain, prefix] : {std::pair{gone, std::string("g")}, std::pair{kept, std::string("k")}}) {
      db.RunScript("INSERT INTO Users (UserName, Type) VALUES ('" + prefix + "plain', 0);\n"
                   "INSERT INTO Users (UserName, Type) VALUES ('" + prefix + "fwd', 1);\n");
      for (const char* name : {"plain", "fwd"}) {
        const std::string user = QueryText("SELECT ID FROM Users WHERE UserName = '" + prefix + name + "'");
        db.RunScript("INSERT INTO DomainList (UserID, DomainID) VALUES (" + user + ", " + domain + ");\n"
                     "INSERT INTO GroupList (UserID, GroupID, DomainID) VALUES (" + user + ", 1, " + domain + ");\n"
                     "INSERT INTO AdminList (UserID, DomainID) VALUES (" + user + ", " + domain + ");\n");
      }
      const std::string forward = QueryText("SELECT ID FROM Users WHERE UserName = '" + prefix + "fwd'");
      db.RunScript("INSERT INTO Forwards (ID, EmailAddr) VALUES (" + forward + ", 'a@x.test');\n"
                   "INSERT INTO Forwards (ID, EmailAddr) VALUES (" + forward + ", 'b@x.test');\n"
                   "INSERT INTO Banns (DomainID, [Sequence]) VALUES (" + domain + ", 1);\n"
                   "INSERT INTO Blocks (DomainID, [From]) VALUES (" + domain + ", 'x@y.test');\n");
    }
    // Confirms that the keys are out of step: the link ID of gplain differs from its account ID.
    EXPECT_NE(QueryText("SELECT ID FROM DomainList WHERE UserID = (SELECT ID FROM Users WHERE UserName = 'gplain')"),
              QueryText("SELECT ID FROM Users WHERE UserName = 'gplain'"));
  }
  // Domain IDs kept as text so they can be spliced into SQL.
  std::string gone, kept;
};

TEST_F(DomainDeleteTest, RemovesTheDomainAndItsAccountsRowsOnly) {
  // The three counts joined as text. With two k accounts, two kept links and two kept group rows
  // this reads "222".
  const std::string keptRows = QueryText(
      "SELECT (SELECT COUNT(*) FROM Users WHERE UserName LIKE 'k%') || (SELECT COUNT(*) FROM DomainList WHERE DomainID = " +
      kept + ") || (SELECT COUNT(*) FROM GroupList WHERE DomainID = " + kept + ")");
  Select("d'arcy.test");
  ui.AnswerMessageBox(gui::IDYES);
  Page().DeleteButton().click();
  EXPECT_TRUE(ui.MessageTexts().at(0).startsWith(" WARNING: You are about to delete an entire domain"));
  // The first UI call is the confirmation, shown as a Yes/No box with a question icon.
  EXPECT_EQ(ui.Calls().at(0).flags, gui::MB_YESNO | gui::MB_ICONQUESTION);
  EXPECT_EQ(Domains(), (QStringList{"example.test", "keep.test"}));
  EXPECT_EQ(Count("Domain", "ID = " + gone), "0");
  EXPECT_EQ(Count("Users", "UserName LIKE 'g%'"), "0");
  EXPECT_EQ(Count("DomainList", "DomainID = " + gone), "0");
  EXPECT_EQ(Count("GroupList", "DomainID = " + gone), "0");
  EXPECT_EQ(Count("Forwards"), "2");  // the kept forward account's
  // The deleted domain's bans, blocks and admin rows stay, as do the unrelated links.
  EXPECT_EQ(Count("Banns"), "2");
  EXPECT_EQ(Count("Blocks"), "2");
  // Four rows: two for each domain. The deleted domain's admin rows are kept along with kept's.
  EXPECT_EQ(Count("AdminList"), "4");
  // The three links to the nonexistent domain 900 are untouched.
  EXPECT_EQ(Count("DomainList", "DomainID = 900"), "3");
  EXPECT_EQ(QueryText("SELECT (SELECT COUNT(*) FROM Users WHERE UserName LIKE 'k%') || (SELECT COUNT(*) FROM DomainList "
                      "WHERE DomainID = " + kept + ") || (SELECT COUNT(*) FROM GroupList WHERE DomainID = " + kept + ")"),
            keptRows);
  // The seeded postmaster and root accounts survive.
  EXPECT_EQ(QueryText("SELECT group_concat(UserName) FROM Users WHERE UserName IN ('postmaster', 'root')"),
            "postmaster,root");
}

// Answering No changes nothing. A deletion that fails partway also changes nothing, and its error
// text is shown.
TEST_F(DomainDeleteTest, NoOrAFailingDeleteLeavesEveryRow) {
  const std::string before = Counts();
  Select("d'arcy.test");
  ui.AnswerMessageBox(gui::IDNO);
  Page().DeleteButton().click();
  EXPECT_EQ(Counts(), before);

  // The trigger aborts any DomainList delete. Counts matching afterwards shows that no table keeps
  // part of the deletion.
  db.RunScript("CREATE TRIGGER refuse_unlink BEFORE DELETE ON DomainList BEGIN SELECT RAISE(ABORT, 'links stay'); END;");
  ui.AnswerMessageBox(gui::IDYES);
  ui.AnswerMessageBox(gui::IDOK);
  Page().DeleteButton().click();
  // Three boxes: the first confirmation answered No, the second answered Yes, then the error
  // carrying the trigger's text.
  ASSERT_EQ(ui.MessageTexts().size(), 3);
  EXPECT_TRUE(ui.MessageTexts()[2].contains("links stay")) << ui.MessageTexts()[2].toStdString();
  EXPECT_EQ(Counts(), before);
  EXPECT_TRUE(Domains().contains("d'arcy.test"));
}

TEST_F(SystemPageTest, DeleteNeedsASelectionAndAGoneNameDeletesNothing) {
  // Row -1 clears the current item, which the delete button requires.
  Page().DomainList().setCurrentRow(-1);
  ui.AnswerMessageBox(gui::IDOK);
  Page().DeleteButton().click();
  EXPECT_EQ(ui.MessageTexts(), QStringList{"You must select a domain from the list before you can delete anything."});

  // Another program deleted the domain meanwhile; accounts linked to no domain stay.
  db.RunScript("INSERT INTO DomainList (UserID, DomainID) VALUES (1, 0);");
  Select("example.test");
  // The domain disappears from the table while the list still shows it as selected.
  db.RunScript("DELETE FROM Domain;");
  const std::string users = Count("Users");
  ui.AnswerMessageBox(gui::IDYES);
  ui.AnswerMessageBox(gui::IDOK);
  Page().DeleteButton().click();
  // Three boxes: the selection message from the first click, the confirmation, and the "Nothing
  // was deleted" report. The list reloads empty afterwards.
  ASSERT_EQ(ui.MessageTexts().size(), 3);
  EXPECT_TRUE(ui.MessageTexts()[2].contains("Nothing was deleted"));
  EXPECT_EQ(Count("Users"), users);
  EXPECT_EQ(Count("DomainList", "DomainID = 0"), "1");
  EXPECT_TRUE(Domains().isEmpty());
}

// Saves the page. The [System] row takes the typed values, unchecking the service box writes 0 to
// the registry value, and columns the page does not show keep their stored values.
TEST_F(SystemPageTest, SaveWritesSystemRowAndServiceValue) {
  // Both columns are preset to 1 so that the saved row shows the page left them alone.
  db.RunScript("UPDATE [System] SET DisableReverseLookup = 1, LogSMTP = 1;");
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 1));
  System& page = Page();
  EXPECT_TRUE(page.ServiceBox().isChecked());
  EXPECT_TRUE(page.ServiceBox().isEnabled());
  EXPECT_EQ(page.HostEdit().text(), "mail.example.test");
  page.HostEdit().setText("mx.o'neil.test");
  page.DomainIpEdit().setText("10.1.1.1");
  page.NameServerEdit().setText("10.1.1.53");
  page.Servers().StartupBox(ServerKind::Pop3).setChecked(true);
  page.TrayBox().setChecked(true);
  page.ServiceBox().setChecked(false);
  ui.AnswerMessageBox(gui::IDOK);
  page.SaveButton().click();
  EXPECT_EQ(ui.MessageTexts(), QStringList{kSystemSavedText});
  // "100111" reads as AutoPOP3 1 (checked here), AutoSMTP 0, AutoAdmin 0, Tray 1 (checked here),
  // then DisableReverseLookup and LogSMTP still at their preset 1.
  EXPECT_EQ(QueryText("SELECT Host || '|' || Domain || '|' || NameServer || '|' || AutoPOP3 || AutoSMTP || AutoAdmin || "
                      "Tray || DisableReverseLookup || LogSMTP FROM System"),
            "mx.o'neil.test|10.1.1.1|10.1.1.53|100111");
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Service"), 0u);
}

TEST_F(SystemPageTest, SaveOnAnEmptySystemTableAddsTheRowWhateverItsValues) {
  // Typed values, and none at all: every field at its default still adds the row.
  for (const bool typed : {true, false}) {
    // Each pass destroys the sheet, empties [System] and makes a new sheet, so the page reads an
    // empty table. SAVE must then insert the row even when no field was typed.
    SCOPED_TRACE(typed);
    DestroySheet();  // its Event Log page writes the row as it closes
    db.RunScript("DELETE FROM [System];");
    // The new sheet reads the emptied table; its Service box reflects the registry value.
    MakeSheet();
    if (typed) {
      Page().HostEdit().setText("h.test");
      Page().ServiceBox().setChecked(true);
    }
    ui.AnswerMessageBox(gui::IDOK);
    Page().SaveButton().click();
    EXPECT_EQ(ui.MessageTexts().last(), kSystemSavedText);
    EXPECT_EQ(Count("System"), "1");
    EXPECT_EQ(QueryText("SELECT Host FROM System"), typed ? "h.test" : "");
  }
  // Ends at 1: the typed pass checked the box, and the untyped pass read 1 back from the registry
  // and wrote it again.
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Service"), 1u);
}

// Another connection (the administration server's NS, another console) changes
// the name server while the page is open: SAVE of another field keeps it, SAVE
// with no edit writes nothing and says so, and the page shows the new value when
// shown again (a field being edited keeps what was typed).
TEST_F(SystemPageTest, SaveWritesOnlyWhatWasChangedSinceThePageReadTheRow) {
  // Another connection changes the row after the page has read it. SAVE must compare against what
  // it read, not against the current table.
  System& page = Page();
  const std::string before = QueryText("SELECT NameServer FROM System");
  ASSERT_EQ(page.NameServerEdit().text().toStdString(), before);
  db.RunScript("UPDATE [System] SET NameServer = '10.9.9.9', Tray = 1;");

  ui.AnswerMessageBox(gui::IDOK);
  // Nothing was edited, so nothing is written and the values from the other connection stay.
  page.SaveButton().click();
  EXPECT_EQ(ui.MessageTexts().last(), kNothingChangedText);
  EXPECT_EQ(QueryText("SELECT NameServer || Tray FROM System"), "10.9.9.91");

  page.HostEdit().setText("edited.test");
  ui.AnswerMessageBox(gui::IDOK);
  page.SaveButton().click();
  EXPECT_EQ(ui.MessageTexts().last(), kSystemSavedText);
  EXPECT_EQ(QueryText("SELECT Host || '|' || NameServer || Tray FROM System"), "edited.test|10.9.9.91");
  // After SAVE the page shows the stored row.
  EXPECT_EQ(page.NameServerEdit().text(), "10.9.9.9");
  EXPECT_TRUE(page.TrayBox().isChecked());

  // Another outside change while Host is being typed. Switching pages away and back rereads the
  // row for the untouched fields but keeps the typed Host.
  db.RunScript("UPDATE [System] SET NameServer = '10.8.8.8', Host = 'other.test';");
  page.HostEdit().setText("typed.test");
  Sheet().SetActivePage(1);
  Sheet().SetActivePage(0);
  EXPECT_EQ(page.NameServerEdit().text(), "10.8.8.8");
  EXPECT_EQ(page.HostEdit().text(), "typed.test");
}

// The registry write fails but the [System] row is still saved. The only box shown is the registry
// failure text, not the saved text.
TEST_F(SystemPageTest, RegistryFailureSaysSoAndTheSystemRowIsSavedAllTheSame) {
  // The configuration directory lies below a regular file: the registry cannot
  // be written even by root.
  const auto blocker = run.root() / "not-a-directory";
  std::ofstream(blocker) << "x";
  // For this test's scope the configuration directory lies below a regular file, so it cannot be
  // created.
  testing::ScopedEnv config("OSTRANE_CONFIG_DIR", (blocker / "etc").string());
  Page().HostEdit().setText("after.test");
  Page().ServiceBox().setChecked(true);
  ui.AnswerMessageBox(gui::IDOK);
  Page().SaveButton().click();
  EXPECT_EQ(ui.MessageTexts(), QStringList{kRegistrySaveFailedText});
  EXPECT_EQ(QueryText("SELECT Host FROM System"), "after.test");
}

// Posting the domain-list message to the server window makes the page reload the list from the
// table.
TEST_F(SystemPageTest, DomainListChangedPostedToTheWindowRefreshesTheList) {
  // Makes the sheet, and with it the window that receives the message.
  Page();
  db.RunScript("INSERT INTO Domain (Name) VALUES ('posted.test');");
  // The window is found by its title; the test stops if it is absent.
  auto window = FindWindow("Vyn Server");
  ASSERT_TRUE(window);
  ASSERT_TRUE(PostMessage(*window, WM_DOMAIN_LIST_CHANGED, 0, 0));
  QElapsedTimer timer;
  timer.start();
  while (!Domains().contains("posted.test") && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(Domains(), (QStringList{"example.test", "posted.test"}));
}

}  // namespace
}  // namespace ostrane::console
