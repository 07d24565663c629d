// The administration protocol as the real server speaks it over a real socket:
// the preconditions of every command in their order, the argument forms, the
// session commands, HELP, line handling, the login and its three-failure close.
// Each case runs in its own network namespace against its own database.

#include "remoteadmin/server/tests/support/AdminClient.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"
#include "serverhost/tests/support/DebugLineCollector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace ostrane::dunmere::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// One line the client sends and the exact lines the server must answer with. The number of
// expected replies is also how many lines Command reads, so a row listing too few leaves the extra
// lines to be read as the next exchange's answer, which then fails.
struct Exchange {
  std::string send;
  std::vector<std::string> replies;
};
using Script = std::vector<Exchange>;

// Builds one exchange per send, in list order, each expecting the same replies. An empty send list
// gives an empty Script, which Then simply skips.
Script Each(std::initializer_list<const char*> sends, const std::vector<std::string>& replies) {
  Script script;
  for (const char* send : sends) script.push_back({send, replies});
  return script;
}

// Single-reply form, so most rows can pass one string. It wraps the string in a one-element vector
// and delegates to the form above.
Script Each(std::initializer_list<const char*> sends, const std::string& reply) {
  return Each(sends, std::vector<std::string>{reply});
}

// Returns a fresh copy of the nine general help lines on each call. The Help case expects them for
// HELP alone and for any word that is not a topic.
std::vector<std::string> GeneralHelp() {
  return {"+ Welcome to Dunmere v1.0.0.0",
          "+ Commands:",
          "+    USER    PASS    DOMAIN  ADDUSER  ",
          "+    RSET    NOOP    QUIT    HELP",
          "+    CHPASS  RESTART STOP",
          "+    ",
          "+ For more info use \"Help <topic>\"",
          "+ To report bugs in Dunmere email: postmaster@localhost",
          "+ END of Help info"};
}

// Joins the parts in the given order, so a case reads as the states it walks through, e.g. login,
// then lock, then commands. Order matters because the session keeps its state from one exchange to
// the next.
Script Then(std::initializer_list<Script> parts) {
  Script all;
  for (const Script& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Shared reply texts are compared whole, so any change of wording on the server side must be made
// here too.
const std::string kOnlyAdmin = "- Only Admin can use this Function.";
const std::string kInvalidSequence = "- Invalid Sequence.";
const std::string kNoLock = "- You must first have a domain locked. Try HELP DOMAIN.";
const std::string kMissing = "- Missing Arguement";
const std::string kUnrecognized = "- Unrecognized command";
// The out-of-range answer is two lines, so each send given this vector makes Command read two
// lines.
const std::vector<std::string> kOutOfRange = {"- Domain # is out of range.",
                                              "- Type DOMAIN to see a current list of domains."};
// The three argument-form answers name different commands; EDITFWD shares kEditUserForm, as the
// FullAdministratorLocked row shows.
const std::string kAddUserForm = "- Couldn't parse arguments. Please send in the form ADDUSER <user> <password> <#>";
const std::string kAddFwdForm = "- Couldn't parse arguments. Please send in the form ADDFWD <name> <pass> <disable(1,0)>";
const std::string kEditUserForm = "- Couldn't parse arguments. Please send in the form EDITUSER <user> <password> <#>";

// Leaves the session logged in as the full administrator; rows that follow it rely on that state.
const Script kFullLogin = {{"USER postmaster", {"+ User identified. Please enter PASS"}},
                           {"PASS lorvex", {"+ Full Admin Server Secured.... ready to proceed."}}};
// Locks domain 0, shown as example.test; the lock commands get past kNoLock only after this.
const Script kLockFirstDomain = {{"DOMAIN 0", {"+ Domain \"example.test\" locked and ready."}}};

// Commands that need the full administrator, each with an argument of the right form.
const std::initializer_list<const char*> kFullCommands = {
    "ADDDOMAIN new.test 127.0.0.9 /var/mail/new", "CHADMIN boss secret", "DELDOMAIN example.test",
    "NS 127.0.0.53", "RESTART corvane", "STOP corvane"};
// Commands that need a locked domain, each with an argument of the right form.
const std::initializer_list<const char*> kLockCommands = {
    "ADDAR auto", "ADDFWD fwd pw 0", "ADDUSER bob pw 0", "CHPASS root pw", "DELUSER root",
    "EDITAR root", "EDITFWD root pw 0", "EDITUSER root pw 0", "GETINFO root"};
// No script here makes an account current, so these answer kInvalidSequence before login, after
// login and after a lock alike.
const std::initializer_list<const char*> kAccountCommands = {"INSERTAR", "INSERTFWD", "QUEAR field",
                                                             "QUEFWD someone@example.test"};

// setupSql runs against the case's own database before the server starts, and an empty string
// means none. The name becomes the test's name, so it must be unique and made only of letters,
// digits and underscores.
struct ProtocolCase {
  const char* name;
  const char* setupSql;
  Script script;
};

// Test names show the case's name only.
void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }

// Each entry is one parameterized test. Its script starts right after the greeting, on a fresh
// server and database.
std::vector<ProtocolCase> Cases() {
  return {
      {"BeforeLogin", "",
       Then({Each(kFullCommands, kOnlyAdmin), Each(kLockCommands, kInvalidSequence),
             Each({"DOMAIN", "DOMAIN 0", "INFO", "LIST"}, kInvalidSequence), Each(kAccountCommands, kInvalidSequence),
             Each({"PASS lorvex"}, "- Must give USER command first."), Each({"USER", "USER   "}, kMissing),
             Each({"NOOP", "noop", "NoOp", "NOOP ignored words"}, "+ OK"), Each({"RSET"}, "+ Reset complete."),
             Each({"", "FOO", "NOOPS", "NO", "DOMAINS", "   NOOP"}, kUnrecognized)})},

      {"FullAdministratorWithoutLock", "",
       Then({kFullLogin, Each(kLockCommands, kNoLock), Each(kAccountCommands, kInvalidSequence),
             Each({"ADDDOMAIN", "CHADMIN", "DELDOMAIN", "NS"}, kMissing),
             Each({"RESTART"}, "- Missing Arguement.. use RESTART <arg>, where <arg> is either SELLIVO or CORVANE."),
             Each({"STOP"}, "- Missing Arguement.. use STOP <arg>, where <arg> is either SELLIVO or CORVANE."),
             Each({"ADDDOMAIN new.test 127.0.0.9", "ADDDOMAIN new.test"},
                  "- Couldn't parse arguments. Please send in the form ADDOMAIN <name> <ip> <dir>"),
             Each({"CHADMIN boss"}, "- Couldn't parse arguments. Please send in the form CHADMIN <user> <password>"),
             Each({"RESTART HTTPD", "STOP httpd"}, "- Unknown service \"httpd\"."),
             Each({"STOP corvane x"}, "- Unknown service \"corvane x\"."),
             Each({"LIST"}, "+ ."),
             Each({"DOMAIN 1", "DOMAIN 7"}, kOutOfRange)})},

      {"FullAdministratorLocked", "",
       Then({kFullLogin, kLockFirstDomain,
             Each({"ADDAR", "ADDFWD", "ADDUSER", "CHPASS", "DELUSER", "EDITAR", "EDITFWD", "EDITUSER", "GETINFO"},
                  kMissing),
             // The current-account mark is checked before the argument.
             Each({"QUEAR", "QUEFWD"}, kInvalidSequence),
             Each({"ADDUSER bob", "ADDUSER bob  ", "ADDUSER ../evil pw 0", "ADDUSER a/b pw 0", "ADDUSER a\\b pw 0",
                   "ADDUSER .. pw 1", "ADDUSER . pw 1"},
                  kAddUserForm),
             Each({"ADDFWD fwd", "ADDFWD ../fwd pw 0"}, kAddFwdForm),
             Each({"EDITUSER root", "EDITUSER ../root pw 0", "EDITFWD root", "EDITFWD r\\oot pw 0"}, kEditUserForm),
             Each({"ADDAR ..", "ADDAR auto/../x"}, "- Couldn't parse arguments. Please send in the form ADDAR <name>"),
             Each({"EDITAR .", "EDITAR a\\b"}, "- Couldn't parse arguments. Please send in the form EDITAR <name>"),
             Each({"CHPASS root"}, "- Couldn't parse arguments. Please send in the form CHPASS <user> <password>"),
             Each({"INSERTFWD", "INSERTAR"}, kInvalidSequence)})},

      // USER drops a login until the next PASS; the full-administrator flag stays.
      {"UserDropsTheLogin", "",
       Then({kFullLogin, kLockFirstDomain, Each({"USER somebody"}, "+ User identified. Please enter PASS"),
             Each(kFullCommands, kInvalidSequence), Each(kLockCommands, kInvalidSequence),
             Each({"PASS wrong"}, "- Invalid Login."), Each({"NS 127.0.0.53"}, kInvalidSequence),
             Each({"PASS lorvex", "PASS again"}, "- Must give USER command first."),
             Each({"PASS"}, "- Must give USER command first.")})},

      {"DomainAdministratorMayNotUseFullCommands",
       "INSERT INTO [Users] ([UserName], [Password], [RemoteAdmin]) VALUES ('alice', 'wonder', 1);\n"
       "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), 1);\n",
       Then({{{"USER alice@example.test", {"+ User identified. Please enter PASS"}},
              {"PASS wonder", {"+ Admin Server Secured.... ready to proceed."}}},
             Each(kFullCommands, kOnlyAdmin), Each({"RESTART", "STOP", "NS"}, kOnlyAdmin),
             Each({"DOMAIN", "DOMAIN 0"}, "- No Domains specified for you.")})},

      {"Help", "",
       {{"HELP", GeneralHelp()},
        {"HELP STOP", GeneralHelp()},  // not a topic
        {"HELP adduserx", GeneralHelp()},
        {"help user", {"+ USER <username>", "+    Log in as Administrator User.", "+ END of Help info."}},
        {"HELP Help",
         {"+ HELP <topic>", "+    The help command returns help on the topic.", "+    That is how you got this message.",
          "+ END of Help info."}},
        {"HELP NOOP", {"+ NOOP", "+    Do nothing. Return an OK.", "+ END of Help info."}},
        {"HELP pass", {"+ PASS <password>", "+    Used for login validation as Admin.", "+ END of Help info."}},
        {"HELP quit", {"+ QUIT", "+    End this session and Exit.", "+ END of Help info."}},
        {"HELP rset", {"+ RSET", "+    Resets the system and its data buffers.", "+ END of Help info."}},
        {"HELP DOMAIN and more words",
         {"+ DOMAIN <#>", "+    Selects which domain you wish to work on.(In multi-domain environments)",
          "+    DOMAIN by itself without a number LISTS all possible domains you may edit.", "+ END of Help info."}},
        {"HELP adduser",
         {"+ ADDUSER <username> <password> <#>", "+    Adds a user if one doesn't exist in the selected domain ",
          "+    by the given username. # is either one(1) or zero(0)... ",
          "+    to either disable(1) or enable(0) the account", "+ END of Help info."}},
        {"HELP chpass",
         {"+ CHPASS <username> <password>", "+    Changes the password of <username> to <password>.",
          "+ END of Help info."}},
        {"HELP restart",
         {"+ RESTART <service>", "+    Starts or restarts a service. Possible services are SELLIVO and CORVANE.",
          "+ END of Help info."}}}},

      {"LineHandling", "",
       {// Control characters inside a line are dropped; LF is one of them.
        {"N\tO\x01O\x7fP", {"+ OK"}},
        {"NO\nOP", {"+ OK"}},
        {"PA\tSS lorvex", {"- Must give USER command first."}},
        // 255 printable characters make a line; 256 are too many, and the session goes on.
        {"NOOP " + std::string(250, 'x'), {"+ OK"}},
        {"NOOP " + std::string(251, 'x'), {"- Buffer overflow"}},
        {"USER " + std::string(3000, 'y'), {"- Buffer overflow"}},
        {"NOOP", {"+ OK"}},
        // The word is at most 10 characters; a longer one is cut and does not match.
        {"INSERTFWDXX", {kUnrecognized}},
        {"QUIT" + std::string(7, 'T'), {kUnrecognized}}}},
  };
}

// DunmereTest gives each case its own environment; the parameter supplies the case's script.
class AdminProtocolTest : public DunmereTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(AdminProtocolTest, RepliesInOrder) {
  // SQL runs only when the case has some, and before StartDunmere, so the server starts with those
  // rows in place.
  if (*GetParam().setupSql != '\0') Sql(GetParam().setupSql);
  StartDunmere();
  AdminClient client;
  // The greeting must be read first, or it would be taken as the first command's reply.
  ASSERT_THAT(client.Greeting(), HasSubstr("Admin Server Ready."));
  for (const Exchange& exchange : GetParam().script) {
    // EXPECT rather than ASSERT, so one wrong exchange still lets the rest run. The message names
    // the line that was sent, because many rows share one reply.
    EXPECT_EQ(client.Command(exchange.send, exchange.replies.size()), exchange.replies) << "after " << exchange.send;
  }
  // Nothing more was sent than the script expects.
  EXPECT_EQ(client.Command("NOOP", 1), std::vector<std::string>{"+ OK"});
}

// The name lambda turns each case into a readable test name, e.g.
// Scripts/AdminProtocolTest.RepliesInOrder/BeforeLogin.
INSTANTIATE_TEST_SUITE_P(Scripts, AdminProtocolTest, ::testing::ValuesIn(Cases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- the session around the commands -------------------------------------------------------

using AdminSessionTest = DunmereTest;

// The greeting carries a host token without spaces, then the version and a local time. The time is
// laid out as weekday, month, two-digit day, hh:mm:ss and a four-digit year, in the asctime
// layout.
TEST_F(AdminSessionTest, GreetsWithHostVersionAndLocalTime) {
  StartDunmere();
  AdminClient client;
  EXPECT_THAT(client.Greeting(),
              MatchesRegex("\\+ [^ ]* \\(Dunmere Version 1\\.0\\.0\\.0, [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} "
                           "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\\) Admin Server Ready\\."));
}

// Lowercase quit is accepted. WaitForClose shows the server closes its side after the goodbye, not
// only replies.
TEST_F(AdminSessionTest, QuitSaysGoodbyeAndCloses) {
  StartDunmere();
  AdminClient client;
  client.Greeting();
  EXPECT_EQ(client.Command("quit", 1), std::vector<std::string>{"+ Closing connection. Goodbye."});
  EXPECT_TRUE(client.WaitForClose());
}

// Three failed logins; USER again; the fourth PASS ends the session whatever it holds.
TEST_F(AdminSessionTest, FourthPassAfterThreeFailuresCloses) {
  // Three wrong PASS lines, then a PASS with no argument, then the right password.
  StartDunmere();
  AdminClient client;
  client.Greeting();
  // The answers to the failures come after 2, 4 and 8 s.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client.Command("USER postmaster", 1), std::vector<std::string>{"+ User identified. Please enter PASS"});
    // The 10 s limit leaves room for the longest wait, 8 s after the third failure. Each round
    // uses a different wrong password: wrong0, wrong1, wrong2.
    EXPECT_EQ(client.Command("PASS wrong" + std::to_string(i), 1, 10s), std::vector<std::string>{"- Invalid Login."});
  }
  EXPECT_EQ(client.Command("USER postmaster", 1), std::vector<std::string>{"+ User identified. Please enter PASS"});
  // A PASS with no argument is refused for its form and does not count as the fourth attempt; the
  // next PASS still gets the close.
  EXPECT_EQ(client.Command("PASS", 1), std::vector<std::string>{"- Missing Arguement"});
  // The fourth real attempt closes the session even with the right password, so two lines are
  // read: the refusal and the goodbye.
  EXPECT_EQ(client.Command("PASS lorvex", 2),
            (std::vector<std::string>{"- Failed to log in properly.", "+ Closing connection. Goodbye."}));
  EXPECT_TRUE(client.WaitForClose());
}

// Each round stays at two failures. Without a reset on success, round two would bring failures
// three and four, and that fourth PASS would end the session before the second Login.
TEST_F(AdminSessionTest, ASuccessfulLoginResetsTheFailureCount) {
  StartDunmere();
  AdminClient client;
  client.Greeting();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 2; ++i) {
      client.Command("USER postmaster", 1);
      EXPECT_EQ(client.Command("PASS wrong", 1), std::vector<std::string>{"- Invalid Login."});
    }
    client.Login();
  }
}

// The administrator's name and password are compared exactly.
TEST_F(AdminSessionTest, FullAdministratorLoginIsCaseSensitive) {
  StartDunmere();
  AdminClient client;
  client.Greeting();
  // The right password with the name in another case is refused.
  client.Command("USER Postmaster", 1);
  EXPECT_EQ(client.Command("PASS lorvex", 1), std::vector<std::string>{"- Invalid Login."});
  client.Command("USER postmaster", 1);
  // The right name with the password in another case is refused. Only two failures are made here,
  // so the session stays open.
  EXPECT_EQ(client.Command("PASS LORVEX", 1), std::vector<std::string>{"- Invalid Login."});
}

// An administrator named like a domain account ("user@domain") is one account
// for the guessing turns whatever the password: a right password waits for
// the turn a wrong one from another address took a moment before, rather
// than being answered at once while the wrong ones queue.
TEST_F(AdminSessionTest, AdministratorNamedLikeAnAccountWaitsInOneTurnWhateverThePassword) {
  // Renaming the administrator gives its name a domain part before the server starts.
  Sql("UPDATE [Admin] SET [Name] = 'postmaster@example.test';");
  StartDunmere();
  // The two clients connect from different loopback addresses, so per-address failures cannot link
  // them; only the shared account name does.
  AdminClient wrong("127.4.0.1");
  AdminClient right("127.4.0.2");
  wrong.Greeting();
  right.Greeting();
  for (AdminClient* client : {&wrong, &right}) {
    ASSERT_EQ(client->Command("USER postmaster@example.test", 1),
              std::vector<std::string>{"+ User identified. Please enter PASS"});
  }
  // Timing starts before the wrong PASS. Command waits for each answer, so the right PASS is sent
  // only after the wrong one has been answered.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(wrong.Command("PASS guess", 1, 10s), std::vector<std::string>{"- Invalid Login."});
  EXPECT_EQ(right.Command("PASS lorvex", 1, 10s),
            std::vector<std::string>{"+ Full Admin Server Secured.... ready to proceed."});
  // The account's answers go out a second apart.
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 950ms);
}

// A PASS answer waits its turn (8 s after three failures of its address);
// the administrator it names may change meanwhile. The answer is true for
// the administrator as it is when it goes out: a domain administrator given
// another password, or deleted and made anew (even with the same password
// and rights), and a full administrator changed by CHADMIN are refused with
// the wrong password's very answer.
TEST_F(AdminSessionTest, ALoginAnsweredAfterItsAdministratorChangedIsRefused) {
  // Template for a domain administrator with password oldpw on domain 1; snprintf fills in the
  // name. The short names fit well within 256 bytes.
  constexpr char kDomainAdmin[] =
      "INSERT INTO [Users] ([UserName], [Password], [RemoteAdmin]) VALUES ('%s', 'oldpw', 1);\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), 1);\n";
  // dadm will get a new password; dgone will be deleted and then made anew.
  for (const char* name : {"dadm", "dgone"}) {
    char sql[256];
    std::snprintf(sql, sizeof sql, kDomainAdmin, name);
    Sql(sql);
  }
  StartDunmere();
  // The observer logs in as the full administrator and locks example.test, since CHPASS and
  // DELUSER need a lock.
  AdminClient observer;
  observer.Greeting();
  observer.Login();
  observer.Lock(0, "example.test");

  struct Case {
    std::string address, user, password;
  };
  // One address per case, so each case's failure count and turn belong to it alone.
  const std::vector<Case> cases = {{"127.5.0.1", "dadm@example.test", "oldpw"},
                                   {"127.5.0.2", "dgone@example.test", "oldpw"},
                                   {"127.5.0.3", "postmaster", "lorvex"}};
  std::vector<std::unique_ptr<AdminClient>> guessers;
  for (const Case& c : cases) {
    guessers.push_back(std::make_unique<AdminClient>(c.address));
    guessers.back()->Greeting();
  }
  for (int failure = 0; failure < 3; ++failure) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      ASSERT_EQ(guessers[i]->Command("USER " + cases[i].user, 1),
                std::vector<std::string>{"+ User identified. Please enter PASS"});
      // SendRaw does not wait for the answer, so all three PASS lines are pending together. Their
      // delayed answers are then read in order with a 30 s limit.
      ASSERT_TRUE(guessers[i]->SendRaw("PASS wrong\r\n"));
    }
    for (auto& guesser : guessers) ASSERT_EQ(guesser->ReadLine(30s), "- Invalid Login.");
  }
  // A new session from each address: its answer waits for the address's turn.
  std::vector<std::unique_ptr<AdminClient>> logins;
  for (const Case& c : cases) {
    logins.push_back(std::make_unique<AdminClient>(c.address));
    logins.back()->Greeting();
    ASSERT_EQ(logins.back()->Command("USER " + c.user, 1), std::vector<std::string>{"+ User identified. Please enter PASS"});
    // Sent raw, the right password's answer is held for its address's turn, the 8 s after three
    // failures, while the changes below are made.
    ASSERT_TRUE(logins.back()->SendRaw("PASS " + c.password + "\r\n"));
  }
  EXPECT_EQ(observer.Command("CHPASS dadm newpw", 1), std::vector<std::string>{"+ Password changed successfully."});
  EXPECT_EQ(observer.Command("DELUSER dgone", 1), std::vector<std::string>{"+ User deleted successfully."});
  // dgone returns with the same name, password and rights, yet its held answer must still be
  // refused.
  Sql("INSERT INTO [Users] ([UserName], [Password], [RemoteAdmin]) VALUES ('dgone', 'oldpw', 1);\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), 1);\n");
  // CHADMIN changes the full administrator's password, so the held lorvex attempt no longer
  // matches.
  EXPECT_EQ(observer.Command("CHADMIN postmaster newadm", 1), std::vector<std::string>{"+ Admin updated successfully."});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A zero-wait read must find nothing, showing each answer was still held when the changes were
    // made; otherwise the case would prove nothing.
    ASSERT_EQ(logins[i]->ReadLine(0ms), kNoLine) << "answered before the change";
    EXPECT_EQ(logins[i]->ReadLine(30s), "- Invalid Login.") << cases[i].user;
    // The refused session is not logged in: LIST still needs a login.
    EXPECT_EQ(logins[i]->Command("LIST", 1), std::vector<std::string>{"- Invalid Sequence."});
  }
  // As they are now, they log in (from an address without failures).
  for (const auto& [user, password] : {std::pair{"dadm@example.test", "newpw"}, std::pair{"dgone@example.test", "oldpw"},
                                       std::pair{"postmaster", "newadm"}}) {
    AdminClient fresh("127.5.0.9");
    fresh.Greeting();
    fresh.Login(user, password);
  }
}

TEST_F(AdminSessionTest, SessionsAreIndependent) {
  StartDunmere();
  AdminClient first;
  AdminClient second;
  first.Greeting();
  second.Greeting();
  first.Login();
  // The second session is not logged in just because the first one is.
  EXPECT_EQ(second.Command("LIST", 1), std::vector<std::string>{"- Invalid Sequence."});
  EXPECT_EQ(first.Command("QUIT", 1), std::vector<std::string>{"+ Closing connection. Goodbye."});
  EXPECT_TRUE(first.WaitForClose());
  second.Login();
  // The empty list ends with the "+ ." line; the first session's QUIT left the second working.
  EXPECT_EQ(second.Command("LIST", 1), std::vector<std::string>{"+ ."});
}

// Passwords never reach the debug channel: lines that carry one are traced masked.
TEST_F(AdminSessionTest, TraceLinesMaskPasswords) {
  // The collector is created before the server starts, so it catches the server's lines from its
  // start.
  ostrane::testing::DebugLineCollector debug;
  StartDunmere();
  AdminClient client;
  client.Greeting();
  client.Login();
  client.Lock(0, "example.test");
  // Each of these commands carries a password in its arguments: the new user's, the changed one,
  // and the edited one.
  EXPECT_EQ(client.Command("ADDUSER bob s3cret 0", 1), std::vector<std::string>{"+ User added successfully."});
  EXPECT_EQ(client.Command("CHPASS bob n3wpass", 1), std::vector<std::string>{"+ Password changed successfully."});
  EXPECT_EQ(client.Command("EDITUSER bob upd4ted 0", 1), std::vector<std::string>{"+ User updated successfully."});
  // GETINFO sends the password to the client in plain text, yet its trace of the outgoing line
  // must mask it.
  EXPECT_EQ(client.Command("GETINFO bob", 2), (std::vector<std::string>{"+ 0 0 bob upd4ted", "+ ."}));
  EXPECT_EQ(client.Command("CHADMIN postmaster adm1npw", 1), std::vector<std::string>{"+ Admin updated successfully."});

  // Trace lines of incoming commands begin with "Dunmere(" and end with the masked PASS and a
  // newline.
  ASSERT_TRUE(debug.WaitFor([](const DebugLine& l) {
    return l.text.rfind("Dunmere(", 0) == 0 && l.text.find("): PASS ********\n") != std::string::npos;
  }));
  ASSERT_TRUE(debug.WaitFor([](const DebugLine& l) { return l.text.find("CHADMIN postmaster ********") != std::string::npos; }));
  EXPECT_TRUE(debug.WaitFor([](const DebugLine& l) { return l.text.find("[Outgoing] + 0 0 bob ********") != std::string::npos; }));
  // Also waits for a line with no password in it, so the scan below runs over a filled collection.
  EXPECT_TRUE(debug.WaitFor([](const DebugLine& l) { return l.text.find("Starting Admin Thread") != std::string::npos; }));
  // Every collected line is checked against every secret, the administrator's own password
  // included.
  for (const DebugLine& line : debug.Lines()) {
    for (const char* secret : {"lorvex", "s3cret", "n3wpass", "upd4ted", "adm1npw"}) {
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
  }
}

}  // namespace
}  // namespace ostrane::dunmere::testing
