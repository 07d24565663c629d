// The account commands against the real server and database: rows written,
// read and deleted, the forward and auto-responder chains, the account limit,
// quotes in names, and many sessions writing at once.

#include "remoteadmin/server/tests/support/AdminClient.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace ostrane::dunmere::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// Name, password, type, disabled flag and domain of every account but the seeded two.
constexpr char kNewAccounts[] =
    "SELECT u.UserName, u.Password, u.Type, u.Disable, d.DomainID FROM Users u "
    "JOIN DomainList d ON d.UserID = u.ID WHERE u.ID > 2 ORDER BY u.ID";

class AdminAccountsTest : public DunmereTest {
 protected:
  // Logged in as the full administrator with "example.test" locked.
  void StartLocked() {
    StartDunmere();
    client_ = std::make_unique<AdminClient>();
    client_->Greeting();
    client_->Login();
    client_->Lock(0, "example.test");
  }
  Lines Command(const std::string& command, std::size_t count = 1) { return client_->Command(command, count); }
  // The reply of an ADDFWD or ADDAR names the new account's ID.
  void ExpectAdded(const std::string& command, const std::string& name, const std::string& what) {
    Lines reply = Command(command);
    EXPECT_THAT(reply, ElementsAre("+ " + IdOf(name) + " " + what)) << command;
  }
  std::string IdOf(const std::string& userName) const {
    return Value("SELECT ID FROM Users WHERE UserName = '" + userName + "'");
  }

  std::unique_ptr<AdminClient> client_;
};

TEST_F(AdminAccountsTest, AddUserWritesAnAccountOfTheLockedDomain) {
  Sql("INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('other.test', '127.0.0.2', '/srv/other');\n");
  StartLocked();
  EXPECT_THAT(Command("ADDUSER bob secret 1"), ElementsAre("+ User added successfully."));
  EXPECT_THAT(Command("ADDUSER carol pw"), ElementsAre("+ User added successfully."));  // no number: enabled
  EXPECT_THAT(Command("ADDUSER BOB other 0"),
              ElementsAre("- Duplicate user. Within each domain a user MUST be unique."));
  client_->Lock(1, "other.test");
  EXPECT_THAT(Command("ADDUSER bob other 0"), ElementsAre("+ User added successfully."));

  EXPECT_THAT(Rows(kNewAccounts), ElementsAre("bob|secret|0|1|1", "carol|pw|0|0|1", "bob|other|0|0|2"));
}

TEST_F(AdminAccountsTest, AccountLimitRefusesOnlyAddUser) {
  Sql("UPDATE [Domain] SET [EmailLimit] = 3 WHERE [ID] = 1;\n");
  StartLocked();
  EXPECT_THAT(Command("ADDUSER third pw 0"), ElementsAre("+ User added successfully."));
  EXPECT_THAT(Command("ADDUSER fourth pw 0"),
              ElementsAre("- Maximum amount of Accounts already reached. You can not add anymore."));
  ExpectAdded("ADDFWD fwd pw 0", "fwd", "Forward added successfully.");
  ExpectAdded("ADDAR auto", "auto", "Auto Responder added successfully.");
  EXPECT_THAT(Rows("SELECT UserName FROM Users WHERE ID > 2 ORDER BY ID"), ElementsAre("third", "fwd", "auto"));
}

// A forward or auto responder made an ordinary account counts as ADDUSER's new
// account does: at the limit EDITUSER refuses it with ADDUSER's reply, below
// it the change is made. Other edits are not limited.
TEST_F(AdminAccountsTest, EditUserMakingAnOrdinaryAccountKeepsTheAccountLimit) {
  Sql("UPDATE [Domain] SET [EmailLimit] = 3 WHERE [ID] = 1;\n");  // postmaster and root are two
  StartLocked();
  const std::string limit = "- Maximum amount of Accounts already reached. You can not add anymore.";
  ExpectAdded("ADDFWD extra pw 0", "extra", "Forward added successfully.");
  EXPECT_THAT(Command("EDITUSER extra pw 0"), ElementsAre("+ User updated successfully."));  // the third
  EXPECT_THAT(Command("ADDUSER fourth pw 0"), ElementsAre(limit));
  ExpectAdded("ADDFWD extra2 pw2 0", "extra2", "Forward added successfully.");
  EXPECT_THAT(Command("EDITUSER extra2 pw2 0"), ElementsAre(limit));
  ExpectAdded("ADDAR away", "away", "Auto Responder added successfully.");
  EXPECT_THAT(Command("EDITUSER away pw 0"), ElementsAre(limit));
  EXPECT_THAT(Command("EDITUSER extra other 1"), ElementsAre("+ User updated successfully."));
  EXPECT_THAT(Command("EDITFWD extra2 pw3 1"), ElementsAre("+ User updated successfully."));
  EXPECT_THAT(Rows("SELECT UserName || ' ' || Type || ' ' || Password || ' ' || Disable FROM Users WHERE ID > 2 "
                   "AND Type < 2 ORDER BY ID"),
              ElementsAre("extra 0 other 1", "extra2 1 pw3 1"));
  EXPECT_EQ(Value("SELECT Type FROM Users WHERE UserName = 'away'"), "2");
}

// Names and passwords of 63 characters, and forward addresses and
// auto-responder texts far longer, are stored whole; a line longer than the
// server takes is refused whole, whichever command it holds, and changes nothing.
TEST_F(AdminAccountsTest, LongArgumentsAreStoredWholeAndOverlongLinesChangeNothing) {
  StartLocked();
  const std::string name(63, 'n');
  const std::string password(63, 'p');
  const std::string otherPassword(63, 'q');
  EXPECT_THAT(Command("ADDUSER " + name + " " + password + " 1"), ElementsAre("+ User added successfully."));
  EXPECT_THAT(Rows(kNewAccounts), ElementsAre(name + "|" + password + "|0|1|1"));
  EXPECT_THAT(Command("EDITUSER " + name + " " + otherPassword + " 0"), ElementsAre("+ User updated successfully."));
  EXPECT_THAT(Rows(kNewAccounts), ElementsAre(name + "|" + otherPassword + "|0|0|1"));
  EXPECT_THAT(Command("CHPASS " + name + " " + password), ElementsAre("+ Password changed successfully."));
  EXPECT_THAT(Rows(kNewAccounts), ElementsAre(name + "|" + password + "|0|0|1"));

  ExpectAdded("ADDFWD fw pw 0", "fw", "Forward added successfully.");
  const std::string address = std::string(200, 'a') + "@example.test";
  EXPECT_THAT(Command("QUEFWD " + address), ElementsAre("+ Qued Forward Addr"));
  EXPECT_THAT(Command("INSERTFWD"), ElementsAre("+ Forward Addresses Updated"));
  EXPECT_THAT(Rows("SELECT EmailAddr FROM Forwards"), ElementsAre(address));
  const std::string subject(240, 's');
  ExpectAdded("ADDAR away", "away", "Auto Responder added successfully.");
  EXPECT_THAT(Command("QUEAR " + subject), ElementsAre("+ Qued AR Field"));
  EXPECT_THAT(Command("INSERTAR"), ElementsAre("+ AutoResponder Updated"));
  EXPECT_EQ(Value("SELECT City FROM Users WHERE UserName = 'away'"), subject);

  const std::string everything =
      "SELECT 'u', ID, UserName, Password, Type, Disable, City FROM Users UNION ALL SELECT 'l', ID, UserID, DomainID, "
      "'', '', '' FROM DomainList UNION ALL SELECT 'f', ID, EmailAddr, '', '', '', '' FROM Forwards ORDER BY 1, 2";
  const std::vector<std::string> before = Rows(everything);
  EXPECT_THAT(Command("EDITFWD fw pw 0"), ElementsAre("+ User updated successfully."));  // a chain to queue for
  const std::string overlong(256, 'x');
  for (const std::string& line :
       {"ADDUSER " + name + " " + overlong + " 1", "EDITUSER " + name + " " + overlong + " 1",
        "ADDFWD " + overlong + " pw 0", "EDITFWD fw " + overlong + " 1", "ADDAR " + overlong, "EDITAR " + overlong,
        "CHPASS " + name + " " + overlong, "DELUSER " + name + " " + overlong, "QUEFWD " + overlong,
        "QUEAR " + overlong}) {
    EXPECT_THAT(Command(line), ElementsAre("- Buffer overflow")) << line.substr(0, 10);
  }
  EXPECT_THAT(Command("INSERTFWD"), ElementsAre("- No Users in Forward Que."));
  EXPECT_EQ(Rows(everything), before);
}

TEST_F(AdminAccountsTest, ForwardChainReplacesTheForwardAddresses) {
  StartLocked();
  EXPECT_THAT(Command("QUEFWD early@x.test"), ElementsAre("- Invalid Sequence."));
  ExpectAdded("ADDFWD fw pw 0", "fw", "Forward added successfully.");
  std::string id = IdOf("fw");
  EXPECT_THAT(Command("QUEFWD a@x.test"), ElementsAre("+ Qued Forward Addr"));
  EXPECT_THAT(Command("QUEFWD b@x.test"), ElementsAre("+ Qued Forward Addr"));
  EXPECT_THAT(Command("INSERTFWD"), ElementsAre("+ Forward Addresses Updated"));
  EXPECT_THAT(Rows("SELECT EmailAddr FROM Forwards WHERE ID = " + id + " ORDER BY rowid"),
              ElementsAre("a@x.test", "b@x.test"));
  EXPECT_THAT(Command("INSERTFWD"), ElementsAre("- Invalid Sequence."));  // the chain has ended
  EXPECT_THAT(Command("GETINFO fw", 4), ElementsAre("+ 1 0 fw pw", "+ a@x.test", "+ b@x.test", "+ ."));

  EXPECT_THAT(Command("EDITFWD fw pw2 1"), ElementsAre("+ User updated successfully."));
  EXPECT_THAT(Command("INSERTFWD"), ElementsAre("- No Users in Forward Que."));
  EXPECT_THAT(Command("QUEFWD c@x.test"), ElementsAre("+ Qued Forward Addr"));
  EXPECT_THAT(Command("INSERTFWD"), ElementsAre("+ Forward Addresses Updated"));
  EXPECT_THAT(Rows("SELECT EmailAddr FROM Forwards WHERE ID = " + id), ElementsAre("c@x.test"));
  EXPECT_THAT(Rows(kNewAccounts), ElementsAre("fw|pw2|1|1|1"));

  // EDITUSER makes it an ordinary account; its forward rows stay.
  EXPECT_THAT(Command("EDITUSER fw pw3 0"), ElementsAre("+ User updated successfully."));
  EXPECT_THAT(Command("GETINFO fw", 2), ElementsAre("+ 0 0 fw pw3", "+ ."));
  EXPECT_THAT(Rows("SELECT EmailAddr FROM Forwards WHERE ID = " + id), ElementsAre("c@x.test"));
}

// A new login, perhaps another administrator's, does not continue a chain begun before it.
TEST_F(AdminAccountsTest, NewLoginEndsTheChainAndTheLock) {
  StartLocked();
  ExpectAdded("ADDFWD fw pw 0", "fw", "Forward added successfully.");
  client_->Login();
  EXPECT_THAT(Command("QUEFWD a@x.test"), ElementsAre("- Invalid Sequence."));
  EXPECT_THAT(Command("GETINFO fw"), ElementsAre("- You must first have a domain locked. Try HELP DOMAIN."));
}

TEST_F(AdminAccountsTest, AutoResponderChainWritesSubjectIntroductionAndFile) {
  Sql("UPDATE [Users] SET [Address 1] = 'old intro', [Address 2] = 'old file' WHERE [UserName] = 'root';\n");
  const std::string away = (db_.MailDir("example.test") / "away.txt").string();
  std::ofstream(away) << "Back on Monday.\n";
  StartLocked();
  ExpectAdded("ADDAR holiday reply", "holiday reply", "Auto Responder added successfully.");
  EXPECT_THAT(Command("QUEAR Out of office"), ElementsAre("+ Qued AR Field"));
  EXPECT_THAT(Command("QUEAR I am away until Monday."), ElementsAre("+ Qued AR Field"));
  EXPECT_THAT(Command("QUEAR " + away), ElementsAre("+ Qued AR Field"));
  EXPECT_THAT(Command("INSERTAR"), ElementsAre("+ AutoResponder Updated"));
  EXPECT_THAT(Rows("SELECT Type, City, [Address 1], [Address 2] FROM Users WHERE UserName = 'holiday reply'"),
              ElementsAre("2|Out of office|I am away until Monday.|" + away));
  EXPECT_THAT(Command("GETINFO holiday reply", 5), ElementsAre("+ 2 0 holiday reply none", "+ Out of office",
                                                               "+ I am away until Monday.", "+ " + away, "+ ."));
  EXPECT_THAT(Command("INSERTAR"), ElementsAre("- Invalid Sequence."));

  // Fewer than three fields: the missing ones are written empty.
  EXPECT_THAT(Command("EDITAR root"), ElementsAre("+ AR updated successfully."));
  EXPECT_THAT(Command("INSERTAR"), ElementsAre("- No Info in AutoResponder Que."));
  EXPECT_THAT(Command("QUEAR Only a subject"), ElementsAre("+ Qued AR Field"));
  EXPECT_THAT(Command("INSERTAR"), ElementsAre("+ AutoResponder Updated"));
  EXPECT_THAT(Rows("SELECT Type, City, [Address 1], [Address 2], Password FROM Users WHERE UserName = 'root'"),
              ElementsAre("2|Only a subject|||lorvex"));
}

// corvane mails only a text file inside the domain's directory; one outside it
// (or missing) is refused where it is set instead of silently left out of
// every reply. The account stays current, so the three texts can be sent again.
TEST_F(AdminAccountsTest, AutoResponderTextFileOutsideTheDomainIsRefused) {
  const std::filesystem::path dir = db_.MailDir("example.test");
  std::ofstream(dir / "away.txt") << "Back on Monday.\n";
  std::ofstream(db_.Root() / "secret.txt") << "not for the world\n";
  std::filesystem::create_symlink(db_.Root() / "secret.txt", dir / "link.txt");
  StartLocked();
  ExpectAdded("ADDAR away", "away", "Auto Responder added successfully.");
  const std::string refused =
      "- The auto-responder's text file must be an existing file inside the domain's "
      "directory (" +
      dir.string() + "). AutoResponder NOT updated.";
  for (const std::string& path :
       std::vector<std::string>{"/etc/passwd", (dir / ".." / "secret.txt").string(), (dir / "link.txt").string(),
                                (dir / "missing.txt").string(), std::string("../secret.txt")}) {
    SCOPED_TRACE(path);
    Command("QUEAR Away");
    Command("QUEAR Gone fishing.");
    Command("QUEAR " + path);
    EXPECT_THAT(Command("INSERTAR"), ElementsAre(refused));
    EXPECT_THAT(Rows("SELECT Type, City, [Address 2] FROM Users WHERE UserName = 'away'"), ElementsAre("2||"));
  }
  Command("QUEAR Away");
  Command("QUEAR Gone fishing.");
  Command("QUEAR away.txt");  // taken within the domain's directory
  EXPECT_THAT(Command("INSERTAR"), ElementsAre("+ AutoResponder Updated"));
  EXPECT_THAT(Rows("SELECT City, [Address 2] FROM Users WHERE UserName = 'away'"), ElementsAre("Away|away.txt"));
}

TEST_F(AdminAccountsTest, EditChangeAndReadAccounts) {
  StartLocked();
  const std::string notFound = "- Could not find user in the database. User NOT updated.";
  EXPECT_THAT(Command("EDITUSER root newpw 1"), ElementsAre("+ User updated successfully."));
  EXPECT_THAT(Command("EDITUSER ghost pw 0"), ElementsAre(notFound));
  EXPECT_THAT(Command("EDITFWD ghost pw 0"), ElementsAre(notFound));
  EXPECT_THAT(Command("EDITAR ghost"), ElementsAre(notFound));
  EXPECT_THAT(Command("GETINFO ghost"), ElementsAre(notFound));
  EXPECT_THAT(Command("GETINFO root", 2), ElementsAre("+ 0 1 root newpw", "+ ."));

  // Two blanks would make the password empty, one no client can log in with.
  const std::string chPassForm = "- Couldn't parse arguments. Please send in the form CHPASS <user> <password>";
  EXPECT_THAT(Command("CHPASS root  ignored"), ElementsAre(chPassForm));
  EXPECT_THAT(Command("CHPASS root "), ElementsAre(chPassForm));
  EXPECT_EQ(Value("SELECT Password FROM Users WHERE UserName = 'root'"), "newpw");
  EXPECT_THAT(Command("CHPASS root abc"), ElementsAre("+ Password changed successfully."));
  EXPECT_EQ(Value("SELECT Password FROM Users WHERE UserName = 'root'"), "abc");
  EXPECT_THAT(Command("CHPASS ghost abc"),
              ElementsAre("- User \"ghost\" could not be found. Password NOT changed."));

  EXPECT_THAT(Command("LIST", 3), ElementsAre("+ 0 postmaster 0", "+ 0 root 1", "+ ."));
}

// Rows written by other tools may hold longer texts than a reply line takes:
// the line is cut but keeps its end, and the list goes on.
TEST_F(AdminAccountsTest, OverlongReplyIsCutButStaysOneLine) {
  const std::string name(90, 'n');
  const std::string password(255, 'p');
  Sql("UPDATE [Users] SET [UserName] = '" + name + "', [Password] = '" + password + "' WHERE [ID] = 2;\n");
  StartLocked();
  Lines reply = Command("GETINFO " + name, 2);
  ASSERT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply[0], ("+ 0 0 " + name + " " + password).substr(0, 297));
  EXPECT_EQ(reply[1], "+ .");
}

// A list longer than the socket takes at once arrives complete and in order
// to a client with a small receive window that does not read at once.
TEST_F(AdminAccountsTest, LongListArrivesCompleteAndInOrder) {
  constexpr int kAccounts = 20000;
  Sql("INSERT INTO [Users] ([ID], [UserName]) WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n "
      "WHERE i < " + std::to_string(999 + kAccounts) + ") SELECT i, 'user' || i FROM n;\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) SELECT [ID], 1 FROM [Users] WHERE [ID] >= 1000;\n");
  StartDunmere();

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  int small = 2048;
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kAdminPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string commands = "USER postmaster\r\nPASS lorvex\r\nDOMAIN 0\r\nLIST\r\nQUIT\r\n";
  ASSERT_EQ(::send(fd, commands.data(), commands.size(), 0), static_cast<ssize_t>(commands.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::string all;
  char chunk[512];
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) all.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);

  std::string expected;
  for (int i = 0; i < kAccounts; ++i) expected += "+ 0 user" + std::to_string(1000 + i) + " 0\r\n";
  std::size_t listStart = all.find("+ 0 postmaster 0\r\n+ 0 root 0\r\n");
  ASSERT_NE(listStart, std::string::npos);
  EXPECT_EQ(all.substr(listStart + 30), expected + "+ .\r\n+ Closing connection. Goodbye.\r\n");
}

// DELUSER removes the account's domain link by the account's ID: a link whose
// own key happens to equal that ID belongs to someone else and stays.
TEST_F(AdminAccountsTest, DelUserRemovesTheAccountWithEverythingThatIsItsOwn) {
  Sql("INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (999, 999);\n");  // link 3
  StartLocked();
  EXPECT_THAT(Command("ADDFWD fw pw 0"), ElementsAre("+ 3 Forward added successfully."));  // link 4
  Command("QUEFWD a@x.test");
  EXPECT_THAT(Command("INSERTFWD"), ElementsAre("+ Forward Addresses Updated"));
  Sql("INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (3, 1, 1);\n"
      "INSERT INTO [GroupList] ([UserID], [GroupID], [DomainID]) VALUES (2, 1, 1);\n"
      "INSERT INTO [AdminList] ([UserID], [DomainID]) VALUES (3, 1);\n"
      "INSERT INTO [AdminList] ([UserID], [DomainID]) VALUES (2, 1);\n"
      "INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (2, 'keep@x.test');\n");

  EXPECT_THAT(Command("DELUSER fw"), ElementsAre("+ User deleted successfully."));
  EXPECT_THAT(Rows("SELECT ID FROM Users ORDER BY ID"), ElementsAre("1", "2"));
  EXPECT_THAT(Rows("SELECT ID, UserID, DomainID FROM DomainList ORDER BY ID"),
              ElementsAre("1|1|1", "2|2|1", "3|999|999"));
  EXPECT_THAT(Rows("SELECT ID, EmailAddr FROM Forwards"), ElementsAre("2|keep@x.test"));
  EXPECT_THAT(Rows("SELECT UserID FROM GroupList"), ElementsAre("2"));
  EXPECT_THAT(Rows("SELECT UserID FROM AdminList"), ElementsAre("2"));

  // A name the domain does not hold deletes nothing, and says so.
  EXPECT_THAT(Command("DELUSER ghost"), ElementsAre("- Could not find user in the database. User NOT deleted."));
  EXPECT_THAT(Rows("SELECT ID FROM Users ORDER BY ID"), ElementsAre("1", "2"));
}

// Quotes in names are ordinary characters: they neither break a command nor
// widen what it reads or deletes.
TEST_F(AdminAccountsTest, QuotesInNamesAreOrdinaryCharacters) {
  StartLocked();
  EXPECT_THAT(Command("ADDUSER o'brien pw 0"), ElementsAre("+ User added successfully."));
  EXPECT_THAT(Command("GETINFO o'brien", 2), ElementsAre("+ 0 0 o'brien pw", "+ ."));
  EXPECT_THAT(Command("GETINFO x' OR '1'='1"),
              ElementsAre("- Could not find user in the database. User NOT updated."));
  EXPECT_THAT(Command("EDITUSER x'OR'1'='1 pw 1"),
              ElementsAre("- Could not find user in the database. User NOT updated."));
  EXPECT_THAT(Command("CHPASS root'-- x"),
              ElementsAre("- User \"root'--\" could not be found. Password NOT changed."));
  EXPECT_THAT(Command("DELUSER x'OR'1'='1"), ElementsAre("- Could not find user in the database. User NOT deleted."));
  EXPECT_THAT(Command("ADDUSER x');DROP pw 0"), ElementsAre("+ User added successfully."));
  EXPECT_THAT(Command("LIST", 5),
              ElementsAre("+ 0 postmaster 0", "+ 0 root 0", "+ 0 o'brien 0", "+ 0 x');DROP 0", "+ ."));
  EXPECT_THAT(Rows("SELECT Password, Disable FROM Users ORDER BY ID"),
              ElementsAre("lorvex|0", "lorvex|0", "pw|0", "pw|0"));
}

// Many sessions add accounts at the same time through the one shared
// connection; each learns the ID of the row it added itself.
TEST_F(AdminAccountsTest, ConcurrentSessionsEachLearnTheirOwnNewIds) {
  StartDunmere();
  constexpr int kSessions = 6;
  constexpr int kAccountsEach = 15;
  std::vector<std::vector<std::pair<std::string, std::string>>> added(kSessions);  // name, reply
  std::vector<std::thread> threads;
  for (int s = 0; s < kSessions; ++s) {
    threads.emplace_back([s, &added] {
      AdminClient client;
      client.Greeting();
      client.Login();
      client.Lock(0, "example.test");
      for (int i = 0; i < kAccountsEach; ++i) {
        std::string name = "fw" + std::to_string(s) + "_" + std::to_string(i);
        auto reply = client.Command("ADDFWD " + name + " pw 0", 1);
        added[s].emplace_back(name, reply.empty() ? std::string() : reply[0]);
        client.Command("QUEFWD " + name + "@x.test", 1);
        client.Command("INSERTFWD", 1);
      }
    });
  }
  for (auto& t : threads) t.join();

  for (const auto& session : added) {
    for (const auto& [name, reply] : session) {
      EXPECT_EQ(reply, "+ " + IdOf(name) + " Forward added successfully.") << name;
      EXPECT_THAT(Rows("SELECT EmailAddr FROM Forwards WHERE ID = " + IdOf(name)), ElementsAre(name + "@x.test"));
    }
  }
  EXPECT_EQ(Value("SELECT count(*) FROM DomainList WHERE DomainID = 1"),
            std::to_string(2 + kSessions * kAccountsEach));
  EXPECT_THAT(Rows("SELECT ID FROM Users WHERE ID NOT IN (SELECT UserID FROM DomainList)"), IsEmpty());
}

// Every row of the accounts, their links and forwards, and the domains.
constexpr char kEverything[] =
    "SELECT 'u', ID, UserName, Password, Type, Disable, City FROM Users UNION ALL SELECT 'l', ID, UserID, DomainID, "
    "'', '', '' FROM DomainList UNION ALL SELECT 'f', ID, EmailAddr, '', '', '', '' FROM Forwards UNION ALL "
    "SELECT 'd', ID, Name, IP, Dir, '', '' FROM Domain UNION ALL SELECT 'a', '', Name, Password, '', '', '' FROM Admin "
    "ORDER BY 1, 2";

// A line with more words than its command's form, or a flag that is not 1 or
// 0, gets the form reply and changes nothing: no word is dropped while the
// command answers success. (Tabs never reach a command: the server keeps only
// printable characters, so a tab joins the words around it.)
TEST_F(AdminAccountsTest, ExtraWordsAndFlagsThatAreNoNumberChangeNothing) {
  StartLocked();
  ExpectAdded("ADDFWD fw pw 0", "fw", "Forward added successfully.");
  EXPECT_THAT(Command("ADDUSER carol old 0"), ElementsAre("+ User added successfully."));
  const std::string addUser = "- Couldn't parse arguments. Please send in the form ADDUSER <user> <password> <#>";
  const std::string addFwd = "- Couldn't parse arguments. Please send in the form ADDFWD <name> <pass> <disable(1,0)>";
  const std::string editUser = "- Couldn't parse arguments. Please send in the form EDITUSER <user> <password> <#>";
  const std::string chPass = "- Couldn't parse arguments. Please send in the form CHPASS <user> <password>";
  const std::string chAdmin = "- Couldn't parse arguments. Please send in the form CHADMIN <user> <password>";
  const std::string delUser = "- Couldn't parse arguments. Please send in the form DELUSER <user>";
  const std::string addDomain = "- Couldn't parse arguments. Please send in the form ADDOMAIN <name> <ip> <dir>";
  const std::string delDomain = "- Couldn't parse arguments. Please send in the form DELDOMAIN <domain>";
  const std::string dir = (env_.root() / "four").string();
  const struct {
    std::string line, reply;
  } cases[] = {
      {"CHPASS carol two words here", chPass},
      {"CHPASS carol new pw", chPass},
      {"CHPASS carol\tnew", chPass},  // "carolnew": one word
      {"ADDUSER bob secret words 0", addUser},
      {"ADDUSER bob secret 0 more", addUser},
      {"ADDUSER bob secret yes", addUser},
      {"ADDUSER bob secret 2", addUser},
      {"ADDUSER bob secret -1", addUser},
      {"EDITUSER carol new pass 1", editUser},
      {"EDITUSER carol new x", editUser},
      {"EDITFWD fw new pass 1", editUser},
      {"ADDFWD zf zfpw 0 extra", addFwd},
      {"ADDFWD zf zfpw on", addFwd},
      {"DELUSER carol fw", delUser},
      {"CHADMIN boss secret more", chAdmin},
      {"ADDDOMAIN four.test 127.0.0.4 " + dir + " extra", addDomain},
      {"DELDOMAIN example.test other.test", delDomain},
  };
  const std::vector<std::string> before = Rows(kEverything);
  for (const auto& c : cases) EXPECT_THAT(Command(c.line), ElementsAre(c.reply)) << c.line;
  EXPECT_EQ(Rows(kEverything), before);
  EXPECT_FALSE(std::filesystem::exists(dir));
  // The same commands in their form still work.
  EXPECT_THAT(Command("EDITUSER carol new 1"), ElementsAre("+ User updated successfully."));
  EXPECT_THAT(Command("CHPASS fw newer"), ElementsAre("+ Password changed successfully."));
  EXPECT_THAT(Rows(kNewAccounts), ElementsAre("fw|newer|1|0|1", "carol|new|0|1|1"));
}

// Session A has a domain locked, session B deletes it: every account command
// of A answers that the domain is gone and changes nothing, also once a
// domain of the same name has been added again (it is another domain).
TEST_F(AdminAccountsTest, AccountCommandsInADomainAnotherSessionDeletedChangeNothing) {
  const std::string dir = (env_.root() / "tmpz").string();
  std::filesystem::create_directories(dir);
  Sql("INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('tmpz.test', '127.0.0.7', '" + dir + "');\n");
  StartLocked();
  AdminClient& a = *client_;
  a.Lock(1, "tmpz.test");
  EXPECT_THAT(Command("ADDUSER zold pw 0"), ElementsAre("+ User added successfully."));
  ExpectAdded("ADDFWD zcur pw 0", "zcur", "Forward added successfully.");
  EXPECT_THAT(Command("QUEFWD x@remote.test"), ElementsAre("+ Qued Forward Addr"));

  AdminClient b;
  b.Greeting();
  b.Login();
  EXPECT_THAT(b.Command("DELDOMAIN tmpz.test", 1), ElementsAre("+ Domain deleted successfully."));

  const std::string gone = "- Domain \"tmpz.test\" no longer exists: nothing was done. Lock a domain again; try HELP DOMAIN.";
  const std::vector<std::string> commands = {"ADDUSER zu zupw 0", "ADDFWD zf zfpw 0", "ADDAR za",
                                             "EDITUSER zold pw 1", "EDITFWD zold pw 0", "EDITAR zold",
                                             "CHPASS zold newpw", "DELUSER zold", "GETINFO zold", "LIST"};
  const std::vector<std::string> before = Rows(kEverything);
  for (const std::string& command : commands) EXPECT_THAT(Command(command), ElementsAre(gone)) << command;
  // The forward chain begun before the deletion: its account is gone with the domain.
  EXPECT_THAT(Command("INSERTFWD"), ElementsAre("- Could not find user in the database. User NOT updated."));
  EXPECT_EQ(Rows(kEverything), before);

  // A domain of the same name added since is not the one A locked.
  EXPECT_THAT(b.Command("ADDDOMAIN tmpz.test 127.0.0.7 " + dir + "2", 1), ElementsAre("+ Domain added successfully."));
  const std::vector<std::string> recreated = Rows(kEverything);
  for (const std::string& command : commands) EXPECT_THAT(Command(command), ElementsAre(gone)) << command;
  EXPECT_EQ(Rows(kEverything), recreated);
  a.Lock(1, "tmpz.test");
  EXPECT_THAT(Command("ADDUSER zu zupw 0"), ElementsAre("+ User added successfully."));
  EXPECT_EQ(Value("SELECT d.Name FROM Users u JOIN DomainList l ON l.UserID = u.ID JOIN Domain d ON d.ID = l.DomainID "
                  "WHERE u.UserName = 'zu'"),
            "tmpz.test");
}

}  // namespace
}  // namespace ostrane::dunmere::testing
