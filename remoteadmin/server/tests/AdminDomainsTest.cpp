// The domain and system commands against the real server and database, and
// what a domain administrator may see and lock.

#include "platform/ipc/WindowEndpoint.h"
#include "remoteadmin/server/tests/support/AdminClient.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"
#include "serverhost/tests/support/LineClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace ostrane::dunmere::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using Lines = std::vector<std::string>;

const Lines kOutOfRange = {"- Domain # is out of range.", "- Type DOMAIN to see a current list of domains."};

// Domains 2 "other.test" and 3 "third.test" beside the seeded "example.test".
constexpr char kMoreDomains[] =
    "INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('other.test', '127.0.0.2', '/srv/other');\n"
    "INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('third.test', '127.0.0.3', '/srv/third');\n";

class AdminDomainsTest : public DunmereTest {
 protected:
  void StartLoggedIn(const std::string& user = "postmaster", const std::string& password = "lorvex") {
    StartDunmere();
    client_ = std::make_unique<AdminClient>();
    client_->Greeting();
    client_->Login(user, password);
  }
  Lines Command(const std::string& command, std::size_t count = 1) { return client_->Command(command, count); }

  std::unique_ptr<AdminClient> client_;
};

TEST_F(AdminDomainsTest, DomainListsEveryDomainAndLocksByNumber) {
  Sql(kMoreDomains);
  Sql("INSERT INTO [Users] ([UserName]) VALUES ('dave');\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), 2);\n");
  StartLoggedIn();
  EXPECT_THAT(Command("DOMAIN", 7), ElementsAre("+ Domains", "+ =======", "+ 0 example.test", "+ 1 other.test",
                                                "+ 2 third.test", "+ =======", "+ ."));
  EXPECT_THAT(Command("DOMAIN 2"), ElementsAre("+ Domain \"third.test\" locked and ready."));
  EXPECT_EQ(Command("DOMAIN 3", 2), kOutOfRange);
  EXPECT_THAT(Command("LIST"), ElementsAre("+ ."));  // the lock stayed on third.test
  EXPECT_THAT(Command("DOMAIN 1"), ElementsAre("+ Domain \"other.test\" locked and ready."));
  EXPECT_THAT(Command("LIST", 2), ElementsAre("+ 0 dave 0", "+ ."));
  // Only a number picks a domain; anything else is out of range and the lock stays.
  for (const char* notANumber : {"DOMAIN abc", "DOMAIN -2", "DOMAIN 0x", "DOMAIN 0 2"}) {
    EXPECT_EQ(Command(notANumber, 2), kOutOfRange) << notANumber;
  }
  EXPECT_THAT(Command("LIST", 2), ElementsAre("+ 0 dave 0", "+ ."));
  EXPECT_THAT(Command("DOMAIN 0"), ElementsAre("+ Domain \"example.test\" locked and ready."));
}

// Which servers run is told by the real servers (ServerControlTest); here,
// windows of the servers' titles that another program holds count for nothing.
TEST_F(AdminDomainsTest, InfoTellsNameServerAdministratorAndIgnoresWindowsNoServerHolds) {
  StartLoggedIn();
  EXPECT_THAT(Command("INFO ignored"), ElementsAre("+ 127.0.0.1 postmaster 0 0"));
  WindowEndpoint smtp("Corvane Server");
  WindowEndpoint pop3("Sellivo Server");
  EXPECT_THAT(Command("INFO"), ElementsAre("+ 127.0.0.1 postmaster 0 0"));
}

TEST_F(AdminDomainsTest, NsAndChAdminChangeTheSettings) {
  StartLoggedIn();
  EXPECT_THAT(Command("NS 10.1.2.3"), ElementsAre("+ Name Server changed"));
  EXPECT_EQ(Value("SELECT NameServer FROM System"), "10.1.2.3");
  EXPECT_THAT(Command("CHADMIN boss hunter2 more"),
              ElementsAre("- Couldn't parse arguments. Please send in the form CHADMIN <user> <password>"));
  EXPECT_EQ(Value("SELECT Name || '/' || Password FROM Admin"), "postmaster/lorvex");
  EXPECT_THAT(Command("CHADMIN boss hunter2"), ElementsAre("+ Admin updated successfully."));
  EXPECT_EQ(Value("SELECT Name || '/' || Password FROM Admin"), "boss/hunter2");
  EXPECT_THAT(Command("INFO"), ElementsAre("+ 10.1.2.3 boss 0 0"));

  // A session that starts later logs in with the new administrator only.
  AdminClient later;
  later.Greeting();
  later.Command("USER postmaster", 1);
  EXPECT_THAT(later.Command("PASS lorvex", 1), ElementsAre("- Invalid Login."));
  later.Command("USER boss", 1);
  EXPECT_THAT(later.Command("PASS hunter2", 1), ElementsAre("+ Full Admin Server Secured.... ready to proceed."));
}

TEST_F(AdminDomainsTest, NsAndChAdminWithoutTheirRowsFail) {
  StartLoggedIn();
  Sql("DELETE FROM [System];\nDELETE FROM [Admin];\n");
  EXPECT_THAT(Command("NS 10.1.2.3"), ElementsAre("- Name Server could not be changed"));
  EXPECT_THAT(Command("CHADMIN boss hunter2"), ElementsAre("- Error while updating Admin options."));
  EXPECT_THAT(Command("INFO"), ElementsAre("+   0 0"));
}

TEST_F(AdminDomainsTest, AddDomainWritesTheDomainThenItsBuiltInAccounts) {
  StartLoggedIn();
  const std::string dir = (env_.root() / "new").string();
  EXPECT_THAT(Command("ADDDOMAIN new.test 127.0.0.9 " + dir), ElementsAre("+ Domain added successfully."));
  EXPECT_THAT(Rows("SELECT ID, Name, IP, Dir, EmailLimit FROM Domain WHERE Name = 'new.test'"),
              ElementsAre("2|new.test|127.0.0.9|" + dir + "|0"));
  EXPECT_THAT(Rows("SELECT u.ID, u.UserName, u.Type FROM Users u JOIN DomainList d ON d.UserID = u.ID "
                   "WHERE d.DomainID = 2 ORDER BY u.ID"),
              ElementsAre("3|postmaster|0", "4|root|0"));
  EXPECT_THAT(Command("DOMAIN 1"), ElementsAre("+ Domain \"new.test\" locked and ready."));
  EXPECT_THAT(Command("LIST", 3), ElementsAre("+ 0 postmaster 0", "+ 0 root 0", "+ ."));
  // Each built-in account has its own password made at random, which GETINFO shows.
  const std::string postmaster = Value("SELECT Password FROM Users WHERE ID = 3");
  const std::string root = Value("SELECT Password FROM Users WHERE ID = 4");
  EXPECT_THAT(Command("GETINFO postmaster", 2), ElementsAre("+ 0 0 postmaster " + postmaster, "+ ."));
  EXPECT_THAT(Command("GETINFO root", 2), ElementsAre("+ 0 0 root " + root, "+ ."));
  EXPECT_NE(postmaster, root);
  EXPECT_THAT(Command("ADDDOMAIN other.test 127.0.0.10 " + dir + "-other"), ElementsAre("+ Domain added successfully."));
  const Lines others = Rows("SELECT Password FROM Users WHERE ID > 4");
  ASSERT_EQ(others.size(), 2u);
  for (const std::string& password : {postmaster, root}) {
    EXPECT_THAT(password, MatchesRegex("[A-Za-z0-9]{16}"));
    EXPECT_NE(password, "lorvex");
    EXPECT_THAT(others, ::testing::Not(::testing::Contains(password)));
  }
}

// The README's example, run as written on a first installation (its
// placeholders filled in): alice lands in the new domain, whose postmaster's
// password GETINFO shows and CHPASS changes; the first domain is untouched.
TEST_F(AdminDomainsTest, TheReadmeExampleWorksOnTheNewDomain) {
  std::ifstream readme(ostrane::testing::SourceDir() / "README.md");
  std::vector<std::string> example;
  for (std::string line; std::getline(readme, line);) {
    if (line == "    USER postmaster") example.clear();
    example.push_back(line.substr(std::min<std::size_t>(4, line.size())));
    if (line == "    QUIT") break;
  }
  ASSERT_GE(example.size(), 3u);
  ASSERT_EQ(example.back(), "QUIT");
  const std::string firstPostmaster = Value("SELECT Password FROM Users WHERE UserName = 'postmaster'");
  StartDunmere();
  AdminClient client;
  client.Greeting();
  std::string listed;  // the number DOMAIN showed for example.org
  std::string shownPassword;
  for (std::string command : example) {
    command = std::regex_replace(command, std::regex("/var/spool/ostrane/mail/"), (env_.root() / "").string());
    command = std::regex_replace(command, std::regex("<the password>"), "lorvex");
    command = std::regex_replace(command, std::regex("<new password>"), "changed-pw");
    command = std::regex_replace(command, std::regex("<password>"), "alice-pw");
    command = std::regex_replace(command, std::regex("<the number DOMAIN shows for example.org>"), listed);
    ASSERT_EQ(command.find('<'), std::string::npos) << command;
    const bool listing = command == "DOMAIN" || command.rfind("GETINFO ", 0) == 0;
    Lines replies = client.Command(command, 1);
    while (listing && !replies.empty() && replies.back() != "+ ." && replies.back() != kNoLine) {
      replies.push_back(client.ReadLine());
    }
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.front().rfind("+ ", 0), 0u) << command << ": " << replies.front();
    std::smatch match;
    for (const std::string& reply : replies) {
      if (std::regex_match(reply, match, std::regex("\\+ ([0-9]+) example\\.org"))) listed = match[1];
      if (std::regex_match(reply, match, std::regex("\\+ 0 0 postmaster (.+)"))) shownPassword = match[1];
    }
  }
  const std::string newDomain = "(SELECT ID FROM Domain WHERE Name = 'example.org')";
  EXPECT_EQ(Value("SELECT count(*) FROM Users u JOIN DomainList l ON l.UserID = u.ID WHERE u.UserName = 'alice' "
                  "AND u.Password = 'alice-pw' AND l.DomainID = " + newDomain),
            "1");
  EXPECT_EQ(Value("SELECT count(*) FROM Users WHERE UserName = 'alice'"), "1");
  EXPECT_THAT(shownPassword, MatchesRegex("[A-Za-z0-9]{16}"));
  EXPECT_EQ(Value("SELECT u.Password FROM Users u JOIN DomainList l ON l.UserID = u.ID WHERE "
                  "u.UserName = 'postmaster' AND l.DomainID = " + newDomain),
            "changed-pw");
  EXPECT_EQ(Value("SELECT Password FROM Users WHERE UserName = 'postmaster' ORDER BY ID LIMIT 1"), firstPostmaster);
}

// When the [Domain] row is not written, no account is made for it and success is not claimed.
TEST_F(AdminDomainsTest, AddDomainThatCannotWriteItsRowAddsNothing) {
  Sql("CREATE TRIGGER [no more domains] BEFORE INSERT ON [Domain] BEGIN SELECT RAISE(ABORT, 'domain refused'); END;\n");
  StartLoggedIn();
  const auto dir = env_.root() / "new";
  EXPECT_THAT(Command("ADDDOMAIN new.test 127.0.0.9 " + dir.string()), ElementsAre(HasSubstr("domain refused")));
  EXPECT_EQ(Value("SELECT count(*) FROM Domain"), "1");
  EXPECT_EQ(Value("SELECT count(*) FROM Users"), "2");
  EXPECT_EQ(Value("SELECT count(*) FROM DomainList"), "2");
  EXPECT_FALSE(std::filesystem::exists(dir));  // made for nothing, so removed again
}

// A domain whose directory is missing could not receive mail: ADDDOMAIN makes
// its last level, and the new domain's postmaster gets mail through corvane.
TEST_F(AdminDomainsTest, AddDomainMakesItsDirectorySoMailArrives) {
  Sql("UPDATE [Ports] SET [Num] = 2525 WHERE [Name] = 'SMTP';\n");
  StartLoggedIn();
  const auto dir = env_.root() / "mail-new";
  EXPECT_THAT(Command("ADDDOMAIN new.test 127.0.0.9 " + dir.string()), ElementsAre("+ Domain added successfully."));
  EXPECT_TRUE(std::filesystem::is_directory(dir));

  // The domain's name resolves to the address it is served at, so its mail is kept here.
  const auto hosts = env_.root() / "hosts";
  std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.9 new.test\n";
  ASSERT_EQ(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << "needs the test's mount namespace";
  ostrane::testing::ServerProcess corvane(ostrane::testing::BinDir() / "corvane", {}, env_.root() / "corvane.txt");
  ASSERT_TRUE(ostrane::testing::WaitUntil([] { return ostrane::testing::IsListening(2525, "127.0.0.9"); }))
      << corvane.Stderr();
  ostrane::testing::LineClient smtp("127.0.0.9", 2525);
  ASSERT_THAT(smtp.ReadLine().value_or(""), ::testing::StartsWith("220 "));
  for (const char* command : {"HELO client\r\n", "MAIL FROM: <someone@remote.test>\r\n",
                              "RCPT TO: <postmaster@new.test>\r\n", "DATA\r\n",
                              "Subject: welcome\r\n\r\nfirst mail\r\n.\r\n"}) {
    ASSERT_TRUE(smtp.Send(command));
    EXPECT_THAT(smtp.ReadLine().value_or(""), ::testing::AnyOf(::testing::StartsWith("250"),
                                                               ::testing::StartsWith("354")))
        << command;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "postmaster.box")) << corvane.Stderr();
  EXPECT_TRUE(std::filesystem::exists(dir / "postmaster.vyn"));
}

// A directory that cannot be made (below a regular file, taken by one, or
// below a directory that does not exist) adds nothing, and the answer says why.
TEST_F(AdminDomainsTest, AddDomainWhoseDirectoryCannotBeMadeAddsNothing) {
  StartLoggedIn();
  const auto file = env_.root() / "plain-file";
  std::ofstream(file) << "not a directory\n";
  const std::string belowFile = (file / "new").string();
  const std::string noParent = (env_.root() / "missing" / "new").string();
  EXPECT_THAT(Command("ADDDOMAIN new.test 127.0.0.9 " + belowFile),
              ElementsAre("- The directory \"" + belowFile + "\" could not be made: Not a directory. Domain NOT added."));
  EXPECT_THAT(Command("ADDDOMAIN new.test 127.0.0.9 " + file.string()),
              ElementsAre("- The directory \"" + file.string() +
                          "\" could not be made: Not a directory. Domain NOT added."));
  EXPECT_THAT(Command("ADDDOMAIN new.test 127.0.0.9 " + noParent),
              ElementsAre("- The directory \"" + noParent +
                          "\" could not be made: No such file or directory. Domain NOT added."));
  EXPECT_FALSE(std::filesystem::exists(env_.root() / "missing"));
  EXPECT_EQ(Value("SELECT count(*) FROM Domain"), "1");
  EXPECT_EQ(Value("SELECT count(*) FROM Users"), "2");
}

TEST_F(AdminDomainsTest, DelDomainRemovesTheDomainAndEverythingOfItsAccounts) {
  Sql(kMoreDomains);
  // Accounts 3 (forward) and 4 of other.test; a link with key 3 that belongs to
  // root of example.test must survive.
  Sql("DELETE FROM [DomainList] WHERE [UserID] = 2;\n"
      "INSERT INTO [DomainList] ([ID], [UserID], [DomainID]) VALUES (3, 2, 1);\n"
      "INSERT INTO [Users] ([ID], [UserName], [Type]) VALUES (3, 'fw', 1);\n"
      "INSERT INTO [Users] ([ID], [UserName], [Type]) VALUES (4, 'dave', 0);\n"
      "INSERT INTO [DomainList] ([ID], [UserID], [DomainID]) VALUES (10, 3, 2);\n"
      "INSERT INTO [DomainList] ([ID], [UserID], [DomainID]) VALUES (11, 4, 2);\n"
      "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (3, 'a@x.test');\n"
      "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (1, 'keep@x.test');\n"
      "INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (4, 1, 2);\n"
      "INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (1, 1, 1);\n");
  StartLoggedIn();
  EXPECT_THAT(Command("DOMAIN 1"), ElementsAre("+ Domain \"other.test\" locked and ready."));
  EXPECT_THAT(Command("DELDOMAIN other.test"), ElementsAre("+ Domain deleted successfully."));
  EXPECT_THAT(Rows("SELECT Name FROM Domain ORDER BY ID"), ElementsAre("example.test", "third.test"));
  EXPECT_THAT(Rows("SELECT ID FROM Users ORDER BY ID"), ElementsAre("1", "2"));
  EXPECT_THAT(Rows("SELECT ID, UserID, DomainID FROM DomainList ORDER BY ID"), ElementsAre("1|1|1", "3|2|1"));
  EXPECT_THAT(Rows("SELECT ID FROM Forwards"), ElementsAre("1"));
  EXPECT_THAT(Rows("SELECT UserID FROM GroupList"), ElementsAre("1"));
  // The deleted domain is no longer locked: nothing can be added to it.
  EXPECT_THAT(Command("ADDFWD orphan pw 0"), ElementsAre("- You must first have a domain locked. Try HELP DOMAIN."));

  EXPECT_THAT(Command("DELDOMAIN third.test", 2),
              ElementsAre("- Error deletings users for dead domain.", "+ Domain deleted successfully."));
  EXPECT_THAT(Command("DELDOMAIN nowhere.test"), ElementsAre("- Error while trying to get domain for delete."));
  EXPECT_THAT(Command("DELDOMAIN x'OR'1'='1"), ElementsAre("- Error while trying to get domain for delete."));
  EXPECT_THAT(Rows("SELECT Name FROM Domain"), ElementsAre("example.test"));
}

// A second row of an existing name (in any letter case) would split the
// domain's mail and make a later DELDOMAIN a guess; a relative directory would
// be made wherever dunmere runs; a directory another domain uses would hand its
// mailboxes to the new domain's accounts of the same names. Each is refused
// before anything is made or written.
TEST_F(AdminDomainsTest, AddDomainRefusesATakenNameAndARelativeOrTakenDirectory) {
  const std::string exampleDir = db_.MailDir("example.test").string();
  std::filesystem::create_directory_symlink(exampleDir, env_.root() / "alias");
  StartLoggedIn();
  const std::string taken =
      "- The directory \"" + exampleDir + "\" already holds the mail of the domain \"example.test\". Domain NOT added.";
  const std::string relative =
      "- Please enter the directory as an absolute path, beginning with '/'. Domain NOT added.";
  struct Case {
    std::string command;
    std::string reply;
  };
  for (const Case& c : std::vector<Case>{
           {"ADDDOMAIN example.test 127.0.0.8 " + (env_.root() / "dup").string(),
            "- A domain named \"example.test\" already exists. Domain NOT added."},
           {"ADDDOMAIN EXAMPLE.Test 127.0.0.8 " + (env_.root() / "dup").string(),
            "- A domain named \"example.test\" already exists. Domain NOT added."},
           {"ADDDOMAIN other.test 127.0.0.3 " + exampleDir, taken},
           {"ADDDOMAIN other.test 127.0.0.3 " + exampleDir + "/", taken},
           {"ADDDOMAIN other.test 127.0.0.3 " + exampleDir + "/../example.test/.", taken},
           {"ADDDOMAIN other.test 127.0.0.3 " + (env_.root() / "alias").string(),
            "- The directory \"" + (env_.root() / "alias").string() +
                "\" already holds the mail of the domain \"example.test\". Domain NOT added."},
           {"ADDDOMAIN rel2.test 127.0.0.11 relmail2", relative},
           {"ADDDOMAIN rel2.test 127.0.0.11 ./relmail2", relative},
       }) {
    EXPECT_THAT(Command(c.command), ElementsAre(c.reply)) << c.command;
  }
  EXPECT_EQ(Value("SELECT count(*) FROM Domain"), "1");
  EXPECT_EQ(Value("SELECT count(*) FROM Users"), "2");
  EXPECT_FALSE(std::filesystem::exists(env_.root() / "dup"));
  EXPECT_FALSE(std::filesystem::exists("relmail2"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(exampleDir) / "postmaster.lck"))
      << "another domain's mailboxes were touched";

  // ".." parts and a trailing separator are stored resolved.
  const std::string typed = (env_.root() / "mail" / ".." / "new.test" / "").string();
  EXPECT_THAT(Command("ADDDOMAIN new.test 127.0.0.9 " + typed), ElementsAre("+ Domain added successfully."));
  EXPECT_EQ(Value("SELECT Dir FROM Domain WHERE Name = 'new.test'"), (env_.root() / "new.test").string());
  EXPECT_TRUE(std::filesystem::is_directory(env_.root() / "new.test"));
}

// A directory inside another domain's, or holding one, or nested with the
// queue directory reaches that mail (an auto-responder's text file, the mail
// an account of the same name left, moved aside): refused whether it is
// reached by name, through a link or through a second mount of the directory;
// nothing is made or written.
TEST_F(AdminDomainsTest, AddDomainRefusesADirectoryNestedWithAnotherDomainsOrTheQueue) {
  const std::filesystem::path example = db_.MailDir("example.test");
  const std::filesystem::path mail = db_.Root() / "mail";
  std::filesystem::create_directory_symlink(example, env_.root() / "alias");
  for (const auto& [from, to] :
       {std::pair{example, env_.root() / "bound"}, std::pair{mail, env_.root() / "bound-mail"}}) {
    std::filesystem::create_directory(to);
    ASSERT_EQ(::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0) << "needs the test's mount namespace";
  }
  StartLoggedIn();
  const auto inside = [](const std::filesystem::path& dir) {
    return "- The directory \"" + dir.string() +
           "\" lies inside the directory of the domain \"example.test\". Domain NOT added.";
  };
  const auto holds = [](const std::filesystem::path& dir) {
    return "- The directory \"" + dir.string() +
           "\" holds the directory of the domain \"example.test\". Domain NOT added.";
  };
  struct Case {
    std::filesystem::path dir;
    std::string reply;
  };
  for (const Case& c : std::vector<Case>{
           {example / "kid.box", inside(example / "kid.box")},
           {env_.root() / "alias" / "kid", inside(env_.root() / "alias" / "kid")},
           {env_.root() / "bound" / "kid", inside(env_.root() / "bound" / "kid")},
           {mail, holds(mail)},
           {env_.root() / "bound-mail", holds(env_.root() / "bound-mail")},
           {"/", holds("/")},
           {db_.QueueDir() / "mail",
            "- The directory \"" + (db_.QueueDir() / "mail").string() +
                "\" is, holds or lies inside the queue directory \"" + db_.QueueDir().string() +
                "\". Domain NOT added."},
       }) {
    EXPECT_THAT(Command("ADDDOMAIN kid.test 127.0.0.8 " + c.dir.string()), ElementsAre(c.reply)) << c.dir;
  }
  EXPECT_EQ(Value("SELECT count(*) FROM Domain"), "1");
  EXPECT_EQ(Value("SELECT count(*) FROM Users"), "2");
  for (const char* made : {"kid.box", "kid", "postmaster.lck"}) {
    EXPECT_FALSE(std::filesystem::exists(example / made)) << made;
  }
  EXPECT_FALSE(std::filesystem::exists(db_.QueueDir() / "mail"));
}

// A database from before that check may still hold kid.test inside
// example.test's directory, as "kid.box". Adding the account kid to
// example.test moves only regular mail files aside: kid.test's directory and
// its mail stay where they are, and, since that directory cannot be kid's
// mailbox, the account is not added.
TEST_F(AdminDomainsTest, AddUserLeavesADirectoryOfItsMailboxNameAloneAndIsRefused) {
  const std::filesystem::path kidDir = db_.MailDir("example.test") / "kid.box";
  std::filesystem::create_directory(kidDir);
  std::ofstream(kidDir / "postmaster.box") << "kid.test's mail\n";
  Sql("INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('kid.test', '127.0.0.8', '" + kidDir.string() + "');\n");
  StartLoggedIn();
  EXPECT_THAT(Command("DOMAIN 0"), ElementsAre("+ Domain \"example.test\" locked and ready."));
  EXPECT_THAT(Command("ADDUSER kid pw 0"),
              ElementsAre("- The mail an earlier account \"kid\" left in \"" + db_.MailDir("example.test").string() +
                          "\" could not be moved aside (its mailbox is in use, cannot be renamed, or is a directory "
                          "or link, not a file). User NOT added."));
  EXPECT_EQ(Value("SELECT count(*) FROM Users WHERE UserName = 'kid'"), "0");
  EXPECT_TRUE(std::filesystem::is_directory(kidDir));
  std::ifstream kept(kidDir / "postmaster.box");
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "kid.test's mail");
  for (const auto& entry : std::filesystem::directory_iterator(db_.MailDir("example.test"))) {
    EXPECT_EQ(entry.path().filename().string().find(".kept-"), std::string::npos) << entry.path();
  }
}

// A database written before names were checked may hold two domains of one
// name: DELDOMAIN of it cannot tell which is meant, so it deletes neither.
TEST_F(AdminDomainsTest, DelDomainOfANameTwoDomainsHoldIsRefused) {
  Sql("INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('EXAMPLE.test', '127.0.0.8', '/srv/second');\n"
      "INSERT INTO [Users] ([UserName]) VALUES ('u3');\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), 2);\n");
  StartLoggedIn();
  EXPECT_THAT(Command("DELDOMAIN example.test"),
              ElementsAre("- Domain name \"example.test\" is ambiguous: more than one domain has it. Nothing was "
                          "deleted."));
  EXPECT_EQ(Value("SELECT count(*) FROM Domain"), "2");
  EXPECT_EQ(Value("SELECT count(*) FROM Users"), "3");
  EXPECT_EQ(Value("SELECT count(*) FROM DomainList"), "3");
}

// ---- domain administrators -----------------------------------------------------------------

// alice of example.test administers other.test (and holds a link to a domain
// that no longer exists); bob of example.test may not administer remotely;
// other.test has dave, third.test has carol.
class DomainAdministratorTest : public AdminDomainsTest {
 protected:
  void SetUp() override {
    AdminDomainsTest::SetUp();
    Sql(kMoreDomains);
    Sql("INSERT INTO [Users] ([ID], [UserName], [Password], [RemoteAdmin]) VALUES (3, 'alice', 'wonder', 1);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (3, 1);\n"
        "INSERT INTO [Users] ([ID], [UserName], [Password], [RemoteAdmin]) VALUES (4, 'bob', 'builder', 0);\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (4, 1);\n"
        "INSERT INTO [Users] ([ID], [UserName], [Password]) VALUES (5, 'dave', 'd');\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (5, 2);\n"
        "INSERT INTO [Users] ([ID], [UserName], [Password]) VALUES (6, 'carol', 'c');\n"
        "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (6, 3);\n"
        "INSERT INTO [AdminList] ([UserID], [DomainID]) VALUES (3, 77);\n"
        "INSERT INTO [AdminList] ([UserID], [DomainID]) VALUES (3, 2);\n");
  }
};

TEST_F(DomainAdministratorTest, SeesAndLocksOnlyTheDomainsAssignedToThem) {
  StartLoggedIn("alice@example.test", "wonder");
  EXPECT_THAT(Command("DOMAIN", 5), ElementsAre("+ Domains", "+ =======", "+ 0 other.test", "+ =======", "+ ."));
  EXPECT_EQ(Command("DOMAIN 1", 2), kOutOfRange);
  EXPECT_THAT(Command("LIST"), ElementsAre("+ ."));
  EXPECT_THAT(Command("GETINFO dave"), ElementsAre("- You must first have a domain locked. Try HELP DOMAIN."));
  EXPECT_THAT(Command("DOMAIN 0"), ElementsAre("+ Domain \"other.test\" locked and ready."));
  EXPECT_THAT(Command("LIST", 2), ElementsAre("+ 0 dave 0", "+ ."));
  EXPECT_THAT(Command("GETINFO carol"), ElementsAre("- Could not find user in the database. User NOT updated."));
  EXPECT_THAT(Command("GETINFO carol' OR UserName LIKE '%"),
              ElementsAre("- Could not find user in the database. User NOT updated."));
  EXPECT_THAT(Command("ADDUSER erin pw 0"), ElementsAre("+ User added successfully."));
  EXPECT_EQ(Value("SELECT DomainID FROM DomainList JOIN Users ON Users.ID = UserID WHERE UserName = 'erin'"), "2");
  EXPECT_THAT(Command("INFO"), ElementsAre("+ 127.0.0.1 postmaster 0 0"));
}

TEST_F(DomainAdministratorTest, LoginNamesTheAccountAndItsDomainByNameOrAddress) {
  StartDunmere();
  struct Attempt {
    const char* user;
    const char* password;
    bool admitted;
  };
  const Attempt attempts[] = {
      {"alice@example.test", "wonder", true},
      {"alice@127.0.0.1", "wonder", true},
      {"alice@EXAMPLE.TEST", "wonder", true},
      {"alice@example.test", "WONDER", false},
      {"alice@other.test", "wonder", false},
      {"alice", "wonder", false},
      {"@example.test", "wonder", false},
      {"alice@", "wonder", false},
      {"bob@example.test", "builder", false},  // not allowed to administer remotely
      {"dave@other.test", "d", false},
      {"postmaster@example.test", "lorvex", false},
      {"x' OR '1'='1@example.test", "' OR '1'='1", false},
      {"alice' OR '1'='1@example.test", "wonder", false},
      {"alice@x' OR '1'='1", "wonder", false},
      {"alice'--@example.test", "wonder", false},
  };
  int from = 0;
  for (const Attempt& attempt : attempts) {
    // A fresh session (three failures would end one) from an address of its
    // own (each failure makes its address wait longer for the next answer).
    AdminClient client("127.0.1." + std::to_string(++from));
    client.Greeting();
    client.Command(std::string("USER ") + attempt.user, 1);
    EXPECT_THAT(client.Command(std::string("PASS ") + attempt.password, 1),
                ElementsAre(attempt.admitted ? "+ Admin Server Secured.... ready to proceed." : "- Invalid Login."))
        << attempt.user << " / " << attempt.password;
  }
}

// An auto-responder mails its text file to any sender. Its domain's
// administrator names no account's mail file with it: neither one of its own
// domain's accounts nor one of a domain a database from before the nesting
// check keeps inside its directory; an ordinary text file there is fine.
TEST_F(DomainAdministratorTest, AutoResponderTextFileIsNoAccountsMailFile) {
  const std::filesystem::path parent = env_.root() / "parent";
  std::filesystem::create_directories(parent / "second");
  for (const char* file : {"second/victim.box", "victim.box", "victim.vyn", "away.txt"}) {
    std::ofstream(parent / file) << "bytes of " << file << "\n";
  }
  std::filesystem::create_symlink(parent / "victim.box", parent / "greeting.txt");
  Sql("UPDATE [Domain] SET [Dir] = '" + parent.string() + "' WHERE [Name] = 'other.test';\n"
      "UPDATE [Domain] SET [Dir] = '" + (parent / "second").string() + "' WHERE [Name] = 'third.test';\n");
  StartLoggedIn("alice@example.test", "wonder");
  EXPECT_THAT(Command("DOMAIN 0"), ElementsAre("+ Domain \"other.test\" locked and ready."));
  EXPECT_THAT(Command("ADDAR away"), ElementsAre(MatchesRegex("\\+ [0-9]+ Auto Responder added successfully\\.")));
  for (const std::string& path : {std::string("second/victim.box"), (parent / "second" / "victim.box").string(),
                                 std::string("victim.box"), std::string("victim.vyn"), std::string("greeting.txt")}) {
    SCOPED_TRACE(path);
    Command("QUEAR Away");
    Command("QUEAR Gone fishing.");
    Command("QUEAR " + path);
    EXPECT_THAT(Command("INSERTAR"),
                ElementsAre("- The auto-responder's text file must not be an account's mail file. AutoResponder NOT "
                            "updated."));
    EXPECT_THAT(Rows("SELECT City, [Address 2] FROM Users WHERE UserName = 'away'"), ElementsAre("|"));
  }
  Command("QUEAR Away");
  Command("QUEAR Gone fishing.");
  Command("QUEAR away.txt");
  EXPECT_THAT(Command("INSERTAR"), ElementsAre("+ AutoResponder Updated"));
  EXPECT_THAT(Rows("SELECT City, [Address 2] FROM Users WHERE UserName = 'away'"), ElementsAre("Away|away.txt"));
}

// A domain administrator's login does not inherit what a full administrator locked before it.
TEST_F(DomainAdministratorTest, NewLoginClearsTheLock) {
  StartLoggedIn();
  EXPECT_THAT(Command("DOMAIN 2"), ElementsAre("+ Domain \"third.test\" locked and ready."));
  client_->Login("alice@example.test", "wonder");
  EXPECT_THAT(Command("GETINFO carol"), ElementsAre("- You must first have a domain locked. Try HELP DOMAIN."));
  EXPECT_THAT(Command("LIST"), ElementsAre("+ ."));
  EXPECT_THAT(Command("DELUSER carol"), ElementsAre("- You must first have a domain locked. Try HELP DOMAIN."));
  EXPECT_EQ(Value("SELECT count(*) FROM Users WHERE UserName = 'carol'"), "1");
}

}  // namespace
}  // namespace ostrane::dunmere::testing
