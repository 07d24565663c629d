// The link's state machine: each reply line goes to the command that asked for
// it, and turns into the next command, a result for the sheet, a box, or the
// end of the connection.

#include "remoteadmin/control/tests/LinkScript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace ostrane::falkrin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The server's greeting line. Because USER goes out on Connected, before any line arrives, the
// greeting is what moves the login on to LINK_USER_SENT.
constexpr char kGreeting[] = "+ host (Dunmere Version 1.0.0, Sun Dec 13 04:00:00 2026) Admin Server Ready.";
// The output the link gives when it ends a logged-in connection by itself: QUIT is sent, the link
// waits for it, closes the sheet and ends. The refused DOMAIN case and the SendQuit case expect
// exactly this.
const std::vector<std::string> kQuitEnd = {"> QUIT", "wait quit", "close sheet", "end"};

// Takes the first list by value, so the caller's vector is left as it was. Used where several
// reply or expected lists share the same leading lines.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The third character of the PASS reply picks the sheet: 'F' opens the full sheet and anything
// else opens the domain sheet. Traced: "+ Full..." has 'F' at index 2 and gives full; "+ Admin..."
// has 'A' and gives domain; "+ F" gives full; "+" has no third character and gives domain, so a
// short reply is still handled.
TEST(AdminLinkTest, LoginSendsUserBeforeTheGreetingAndTheThirdCharacterPicksTheSheet) {
  struct Case {
    const char* passReply;
    const char* sheet;
  };
  for (const Case& c : {Case{"+ Full Admin Server Secured.... ready to proceed.", "open sheet full"},
                        Case{"+ Admin Server Secured.... ready to proceed.", "open sheet domain"},
                        Case{"+ F", "open sheet full"}, Case{"+", "open sheet domain"}}) {
    SCOPED_TRACE(c.passReply);
    LinkScript script;
    AdminLink& link = script.Link();
    // Before Connected nothing has been sent, and the link sits in LINK_GREETING.
    EXPECT_EQ(link.State(), LINK_GREETING);
    link.Connected();
    EXPECT_THAT(script.Take(), ElementsAre("> USER admin"));
    // The greeting sends nothing, since USER is already out. It only reports the step and waits
    // for the next reply.
    EXPECT_THAT(script.Reply(kGreeting), ElementsAre("status Authenticating User.", "wait step"));
    EXPECT_EQ(link.State(), LINK_USER_SENT);
    EXPECT_THAT(script.Reply("+ User identified. Please enter PASS"),
                ElementsAre("> PASS secret", "status Verifying Password.", "wait step"));
    EXPECT_EQ(link.State(), LINK_PASS_SENT);
    // The accepted PASS closes the status display before the sheet opens, and leaves no command
    // outstanding.
    EXPECT_THAT(script.Reply(c.passReply), ElementsAre("status Connected", "wait connected", "close status", c.sheet));
    EXPECT_EQ(link.State(), LINK_IDLE);
    EXPECT_FALSE(link.AwaitingReply());
  }
}

// A "-" reply at any login step gives one box and a QUIT, and the link ends. The status text
// depends on the step. A refusal in place of the greeting gives the sync error. A refusal after
// USER or after PASS gives "Invalid Login."
TEST(AdminLinkTest, ARefusedLoginStepEndsTheLinkOnce) {
  const std::vector<std::string> refusedTail = {
      "box Invalid Login: Invalid Login. You will be disconnected [warning]", "status Closing Connection", "> QUIT",
      "wait quit", "close status", "end"};
  struct Case {
    std::vector<std::string> replies;  // the last one is refused
    const char* status;
  };
  // Each case's replies lead up to the step being refused. The first case refuses at once, in
  // place of the greeting.
  for (const Case& c :
       {Case{{"- Database is locked"},
             "status Unknown Error while trying to sync server and connection socket. You will be disconnected"},
        Case{{kGreeting, "- Missing Arguement"}, "status Invalid Login."},
        Case{{kGreeting, "+ User identified. Please enter PASS", "- Invalid Login."}, "status Invalid Login."}}) {
    SCOPED_TRACE(c.status);
    LinkScript script;
    script.Link().Connected();
    script.Take();
    // Plays every reply but the last and ignores its output, so only the refusal's output is
    // compared. The bound is written as i + 1 < size rather than i < size - 1.
    for (std::size_t i = 0; i + 1 < c.replies.size(); ++i) script.Reply(c.replies[i]);
    // The expected output is the step's own status line followed by the shared tail.
    std::vector<std::string> expected = {c.status};
    expected.insert(expected.end(), refusedTail.begin(), refusedTail.end());
    auto out = script.Reply(c.replies.back());
    EXPECT_THAT(out, ElementsAreArray(expected));
    EXPECT_TRUE(script.Link().Quitting());
    // The server's goodbye to the QUIT must produce nothing more, because the link has already
    // ended.
    EXPECT_THAT(script.Reply("+ Closing connection. Goodbye."), IsEmpty());
  }
}

// One command from LINK_IDLE: what goes out, the replies, what comes of them.
struct CommandCase {
  const char* name;
  // An empty WriteRefusal means the command passed its argument checks and was sent.
  std::function<WriteRefusal(AdminLink&)> write;
  std::vector<std::string> replies;
  // Lines the link sent, taken from Take, come first, followed by what each reply produced, all in
  // one list.
  std::vector<std::string> expected;  // lines sent ("> ...") and actions, in order
};

// Logs in, gives the link a three-address item queue, writes the command and gathers everything it
// sent and did until the last reply. A case whose outcome does not end the link must also leave it
// idle, with no reply awaited.
void RunCommandCases(const std::vector<CommandCase>& cases) {
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    LinkScript script;
    script.LogIn();
    // The forward chains read this queue. Auto-responder cases replace it inside their write
    // function before sending.
    script.Link().ItemQueue() = {"a@example.test", "b@example.test", "c@example.test"};
    // An ASSERT inside this helper returns from the whole helper, so a refused write also skips
    // the cases that follow it in the list.
    ASSERT_FALSE(c.write(script.Link()).has_value());
    // Writing a command moves the link out of LINK_IDLE before any reply arrives.
    EXPECT_NE(script.Link().State(), LINK_IDLE);
    auto out = script.Take();
    for (const auto& reply : c.replies) {
      auto step = script.Reply(reply);
      out.insert(out.end(), step.begin(), step.end());
    }
    EXPECT_THAT(out, ElementsAreArray(c.expected));
    // Cases that end the link, such as a refused DOMAIN, are not held to the idle check.
    if (!script.Link().Quitting()) {
      EXPECT_EQ(script.Link().State(), LINK_IDLE);
      EXPECT_FALSE(script.Link().AwaitingReply());
    }
  }
}

// Each of these commands finishes on one line. A '+' line gives "accepted <state>: <line>". A '-'
// line gives a warning box with the command's own caption and message, followed by the server's
// line. Boolean flags go out as 0 or 1, so SendAddUser("bob", "pw", false) sends "ADDUSER bob pw
// 0".
TEST(AdminLinkTest, SingleLineCommandsAcceptAndRefuse) {
  // INFO splits its reply on blanks and keeps empty fields. "+  postmaster 1 0" has two blanks
  // after the sign, so the name server comes out empty as "|postmaster|1|0" and the other fields
  // do not shift. For DELDOMAIN, a '-' line about deleting users does not finish the command. The
  // link keeps waiting, and the domain line that follows is reported as accepted.
  RunCommandCases({
      {"ADDUSER", [](AdminLink& l) { return l.SendAddUser("bob", "pw", false); }, {"+ User added successfully."},
       {"> ADDUSER bob pw 0", "accepted LINK_ADDUSER: + User added successfully."}},
      {"ADDUSER refused", [](AdminLink& l) { return l.SendAddUser("bob", "pw", true); },
       {"- Duplicate user. Within each domain a user MUST be unique."},
       {"> ADDUSER bob pw 1",
        "box Falkrin - Add User: Sorry, could not add user at this time. Server returned: - Duplicate user. Within "
        "each domain a user MUST be unique. [warning]"}},
      {"EDITUSER", [](AdminLink& l) { return l.SendEditUser("bob", "pw2", true); }, {"+ User updated successfully."},
       {"> EDITUSER bob pw2 1", "accepted LINK_EDITUSER: + User updated successfully."}},
      {"DELUSER", [](AdminLink& l) { return l.SendDelUser("bob"); }, {"+ User deleted successfully."},
       {"> DELUSER bob", "accepted LINK_DELUSER: + User deleted successfully."}},
      {"INFO with an empty name server", [](AdminLink& l) { return l.SendInfo(); }, {"+  postmaster 1 0"},
       {"> INFO", "info |postmaster|1|0"}},
      {"INFO refused", [](AdminLink& l) { return l.SendInfo(); }, {"- no such table: Admin"},
       {"> INFO",
        "box Falkrin - System Info: Sorry, could not get System Info at this time. Server returned: - no such "
        "table: Admin [warning]"}},
      {"NS", [](AdminLink& l) { return l.SendNs("10.0.0.53"); }, {"+ Name Server changed"},
       {"> NS 10.0.0.53", "accepted LINK_NS: + Name Server changed"}},
      {"CHADMIN refused", [](AdminLink& l) { return l.SendChAdmin("root", "pw"); },
       {"- Error while updating Admin options."},
       {"> CHADMIN root pw",
        "box Falkrin - Admin Options: Sorry, could not set the new admin options at this time. Server returned: - "
        "Error while updating Admin options. [warning]"}},
      {"ADDDOMAIN", [](AdminLink& l) { return l.SendAddDomain("new.test", "127.0.0.9", "/var/mail/new"); },
       {"+ Domain added successfully."},
       {"> ADDDOMAIN new.test 127.0.0.9 /var/mail/new", "accepted LINK_ADDDOMAIN: + Domain added successfully."}},
      {"DELDOMAIN without accounts", [](AdminLink& l) { return l.SendDelDomain("old.test"); },
       {"- Error deletings users for dead domain.", "+ Domain deleted successfully."},
       {"> DELDOMAIN old.test", "accepted LINK_DELDOMAIN: + Domain deleted successfully."}},
      {"DELDOMAIN refused", [](AdminLink& l) { return l.SendDelDomain("none.test"); },
       {"- Error while trying to get domain for delete."},
       {"> DELDOMAIN none.test",
        "box Falkrin - Domain NOT Deleted: Sorry, could not delete the domain at this time. Server returned: - Error "
        "while trying to get domain for delete. [warning]"}},
  });
}

// RESTART's progress lines finish nothing. Only its last line is reported: accepted when it reads
// as restarted, a box when it is '-'. A '-' line that comes first refuses at once. STOP is
// accepted on its second line, the one saying the service has been shut down.
TEST(AdminLinkTest, RestartAndStopWaitForTheirLastLine) {
  // The progress lines every RESTART case sends before its final line.
  const std::vector<std::string> restartLines = {"+ Attempting to shutdown Corvane service....",
                                                 "+ Corvane service has been shutdown....",
                                                 "+ Preparing to restart Corvane...."};
  RunCommandCases({
      {"RESTART", [](AdminLink& l) { return l.SendRestart("CORVANE"); },
       Joined(restartLines, {"+ Corvane restarted successfully."}),
       {"> RESTART CORVANE", "accepted LINK_RESTART: + Corvane restarted successfully."}},
      {"RESTART that could not start", [](AdminLink& l) { return l.SendRestart("CORVANE"); },
       Joined(restartLines, {"- Could not restart Mail Service.(Corvane)"}),
       {"> RESTART CORVANE",
        "box Falkrin - Service Start: Sorry, could not start the service at this time. Server returned: - Could not "
        "restart Mail Service.(Corvane) [warning]"}},
      {"RESTART refused at once", [](AdminLink& l) { return l.SendRestart("IMAP"); }, {"- Unknown service \"imap\"."},
       {"> RESTART IMAP",
        "box Falkrin - Service Start: Sorry, could not start the service at this time. Server returned: - Unknown "
        "service \"imap\". [warning]"}},
      {"STOP", [](AdminLink& l) { return l.SendStop("SELLIVO"); },
       {"+ Attempting to shutdown Sellivo service....", "+ Sellivo service has been shutdown...."},
       {"> STOP SELLIVO", "accepted LINK_STOP: + Sellivo service has been shutdown...."}},
  });
}

// List commands gather '+' lines until "+ ." and then report them once, as one result or one
// result per entry.
TEST(AdminLinkTest, ListsCollectUpToTheirEnd) {
  // DOMAIN keeps only the names between the ======= rules and joins them with '|'. Unlike the
  // other refusals, a refused DOMAIN ends the whole connection. LIST gives one "account" result
  // per entry. GETINFO's first line is the header, passed through field by field. Any further
  // lines are added in brackets, joined with '|': forward addresses, or the auto responder's three
  // fields.
  RunCommandCases({
      {"DOMAIN", [](AdminLink& l) { return l.SendDomain(); },
       {"+ Domains", "+ =======", "+ 0 example.test", "+ 100 hundred.test", "+ =======", "+ ."},
       {"> DOMAIN", "domains example.test|hundred.test"}},
      {"DOMAIN refused", [](AdminLink& l) { return l.SendDomain(); }, {"- No Domains specified for you."},
       Joined({"> DOMAIN",
               "box Falkrin - Domain List Error: Error while trying to get domain list. Shutting down connection. "
               "[warning]"},
              kQuitEnd)},
      {"LIST", [](AdminLink& l) { return l.SendList(); }, {"+ 0 postmaster 0", "+ 1 fwd 1", "+ 2 ar 0", "+ ."},
       {"> LIST", "account 0 postmaster 0", "account 1 fwd 1", "account 2 ar 0"}},
      {"LIST refused", [](AdminLink& l) { return l.SendList(); }, {"- database is locked"},
       {"> LIST",
        "box Falkrin - List Users: Sorry, could not list the users at this time. Server returned: - database is "
        "locked [warning]"}},
      {"GETINFO user", [](AdminLink& l) { return l.SendGetInfo("bob"); }, {"+ 0 1 bob pw", "+ ."},
       {"> GETINFO bob", "ready 0 1 bob pw []"}},
      {"GETINFO forward", [](AdminLink& l) { return l.SendGetInfo("fwd"); },
       {"+ 1 0 fwd pw", "+ x@a.test", "+ y@b.test", "+ ."}, {"> GETINFO fwd", "ready 1 0 fwd pw [x@a.test|y@b.test]"}},
      {"GETINFO auto responder", [](AdminLink& l) { return l.SendGetInfo("ar"); },
       {"+ 2 0 ar none", "+ Away", "+ I am away until Monday", "+ /var/ar.txt", "+ ."},
       {"> GETINFO ar", "ready 2 0 ar none [Away|I am away until Monday|/var/ar.txt]"}},
      {"GETINFO refused", [](AdminLink& l) { return l.SendGetInfo("nobody"); },
       {"- Could not find user in the database. User NOT updated."},
       {"> GETINFO nobody",
        "box Falkrin - Account NOT Accessed: Sorry, could not get the account info. Server returned: - Could not "
        "find user in the database. User NOT updated. [warning]"}},
  });
}

// A chain is a first command, then one QUE line per item, then the INSERT command, each sent only
// after the reply to the one before it. Forward addresses are taken from the back of the queue, so
// c, b, a are sent in that order. Auto-responder fields go front first. A '-' reply to a QUE line
// skips the remaining items and sends the INSERT at once. A refused first command sends nothing
// more.
TEST(AdminLinkTest, ChainsSendTheirItemsThenInsert) {
  // The '+' line the server gives for each queued forward address. The next line holds the same
  // for an auto-responder field.
  const char* queued = "+ Qued Forward Addr";
  const char* field = "+ Qued AR Field";
  RunCommandCases({
      {"forward addresses go out last one first", [](AdminLink& l) { return l.SendAddFwd("fwd", "pw", false); },
       {"+ 17 Forward added successfully.", queued, queued, queued, "+ Forward Addresses Updated"},
       {"> ADDFWD fwd pw 0", "> QUEFWD c@example.test", "> QUEFWD b@example.test", "> QUEFWD a@example.test",
        "> INSERTFWD", "accepted LINK_INSERTFWD: + Forward Addresses Updated"}},
      {"a refused QUEFWD inserts at once", [](AdminLink& l) { return l.SendEditFwd("fwd", "pw", false); },
       {"+ User updated successfully.", "- Invalid Sequence.", "+ Forward Addresses Updated"},
       {"> EDITFWD fwd pw 0", "> QUEFWD c@example.test", "> INSERTFWD",
        "accepted LINK_INSERTFWD: + Forward Addresses Updated"}},
      {"a refused ADDFWD inserts nothing", [](AdminLink& l) { return l.SendAddFwd("fwd", "pw", false); },
       {"- Duplicate user. Within each domain a user MUST be unique."},
       {"> ADDFWD fwd pw 0",
        "box Falkrin - Forward NOT Added: Sorry, could not add the Forward. Server returned: - Duplicate user. "
        "Within each domain a user MUST be unique. [warning]"}},
      {"auto-responder fields go out in order",
       [](AdminLink& l) {
         // Subject, introduction and message file, in the order QUEAR sends them.
         l.ItemQueue() = {"Away", "I am away", "/var/ar.txt"};
         return l.SendAddAr("ar");
       },
       {"+ 18 Auto Responder added successfully.", field, field, field, "+ AutoResponder Updated"},
       {"> ADDAR ar", "> QUEAR Away", "> QUEAR I am away", "> QUEAR /var/ar.txt", "> INSERTAR",
        "accepted LINK_INSERTAR: + AutoResponder Updated"}},
      {"a refused QUEAR inserts at once",
       [](AdminLink& l) {
         l.ItemQueue() = {"Away", "I am away", "/var/ar.txt"};
         return l.SendEditAr("ar");
       },
       {"+ AR updated successfully.", field, "- Missing Arguement", "- No Info in AutoResponder Que."},
       {"> EDITAR ar", "> QUEAR Away", "> QUEAR I am away", "> INSERTAR",
        "box Falkrin - Auto Responder NOT Added: Sorry, could not add the Auto Responder. Server returned: - No "
        "Info in AutoResponder Que. [warning]"}},
      {"a refused EDITAR inserts nothing",
       [](AdminLink& l) {
         l.ItemQueue() = {"Away", "I am away", "/var/ar.txt"};
         return l.SendEditAr("nobody");
       },
       {"- Could not find user in the database. User NOT updated."},
       {"> EDITAR nobody",
        "box Falkrin - Auto Responder NOT Added: Sorry, could not add the Auto Responder. Server returned: - Could "
        "not find user in the database. User NOT updated. [warning]"}},
  });
}

// Several commands can be written before any reply. Replies are matched to commands in the order
// the commands went out. A lock out of range takes two '-' lines and reports only the first. In
// that way the INFO or DOMAIN lines that follow still reach their own command, whichever was
// written first.
TEST(AdminLinkTest, EachReplyGoesToTheCommandThatAskedForIt) {
  struct Case {
    const char* name;
    // Returns nothing, because each case writes more than one command.
    std::function<void(AdminLink&)> write;
    std::vector<std::string> replies;
    std::vector<std::string> results;
  };
  for (const Case& c : std::vector<Case>{
           {"INFO, then a lock out of range",
            [](AdminLink& l) {
              l.SendInfo();
              l.SendLockDomain(5);
            },
            {"+ 9ns.test postmaster 1 1", "- Domain # is out of range.",
             "- Type DOMAIN to see a current list of domains."},
            {"info 9ns.test|postmaster|1|1", "lock 5 refused: - Domain # is out of range."}},
           {"a lock out of range, then INFO",
            [](AdminLink& l) {
              l.SendLockDomain(5);
              l.SendInfo();
            },
            {"- Domain # is out of range.", "- Type DOMAIN to see a current list of domains.", "+ ns.test root 0 0"},
            {"lock 5 refused: - Domain # is out of range.", "info ns.test|root|0|0"}},
           {"INFO and the domain list of the two pages",
            [](AdminLink& l) {
              l.SendInfo();
              l.SendDomain();
            },
            {"+ 1.2.3.4 postmaster 1 0", "+ Domains", "+ =======", "+ 0 example.test", "+ =======", "+ ."},
            {"info 1.2.3.4|postmaster|1|0", "domains example.test"}},
           {"a lock, a list and an account read",
            [](AdminLink& l) {
              l.SendLockDomain(0);
              l.SendList();
              l.SendGetInfo("bob");
            },
            {"+ Domain \"example.test\" locked and ready.", "+ 0 bob 0", "+ .", "+ 0 0 bob pw", "+ ."},
            {"lock 0: + Domain \"example.test\" locked and ready.", "account 0 bob 0", "ready 0 0 bob pw []"}},
       }) {
    SCOPED_TRACE(c.name);
    LinkScript script;
    script.LogIn();
    c.write(script.Link());
    // The sent lines are dropped; only the results are compared.
    script.Take();
    std::vector<std::string> out;
    for (const auto& reply : c.replies) {
      auto step = script.Reply(reply);
      out.insert(out.end(), step.begin(), step.end());
    }
    EXPECT_THAT(out, ElementsAreArray(c.results));
    // Once every reply is matched, no command is waiting.
    EXPECT_EQ(script.Link().State(), LINK_IDLE);
    EXPECT_FALSE(script.Link().AwaitingReply());
  }
}

// State() names the latest command that still awaits its reply. Trace: LIST sets LINK_LIST, and
// the lock leaves it. GETINFO sets LINK_GETINFO. "+ ." finishes LIST, but GETINFO still waits, so
// the state stays. The lock's reply changes nothing. GETINFO's own "+ ." returns the link to idle.
TEST(AdminLinkTest, TheStateIsThatOfTheLatestCommandStillWaiting) {
  LinkScript script;
  script.LogIn();
  AdminLink& link = script.Link();
  link.SendList();
  link.SendLockDomain(0);  // leaves the state alone
  EXPECT_EQ(link.State(), LINK_LIST);
  link.SendGetInfo("bob");
  EXPECT_EQ(link.State(), LINK_GETINFO);
  // Ends the LIST, the first command still waiting.
  script.Reply("+ .");
  EXPECT_EQ(link.State(), LINK_GETINFO);
  script.Reply("+ Domain \"example.test\" locked and ready.");
  EXPECT_EQ(link.State(), LINK_GETINFO);
  script.Reply("+ 0 0 bob pw");
  script.Reply("+ .");
  EXPECT_EQ(link.State(), LINK_IDLE);
  // The header "+ 0 0 bob pw" is kept as a user account, not disabled, with its name and password.
  EXPECT_EQ(link.Header(), (AccountHeader{AccountUser, false, "bob", "pw"}));
}

TEST(AdminLinkTest, OnlyTheExactIdleTimeOutLineEndsTheLink) {
  LinkScript script;
  script.LogIn();
  script.Link().SendList();
  script.Take();
  // Only the whole line ends the link. Any longer line is read as data for the command waiting on
  // it.
  EXPECT_THAT(script.Reply("+OK Idle Time Out and more"), IsEmpty());  // an ordinary line of the list
  EXPECT_EQ(script.Link().State(), LINK_LIST);
  EXPECT_THAT(script.Reply("+OK Idle Time Out"),
              ElementsAre("box Server Timed out!: Remote Server has timed out connection. You can only be inactive "
                          "for approximately 2 minutes before it shuts down. Please log on again if you need to "
                          "update more data. [information]",
                          "close sheet", "end"));
  // Once the timeout has ended the link, later lines do nothing.
  EXPECT_THAT(script.Reply("+ Reset complete."), IsEmpty());
  // No QUIT is sent after the server has already timed the connection out.
  script.Link().SendQuit();
  EXPECT_THAT(script.Take(), IsEmpty());
}

// Before login no sheet is open, so the timeout closes the status display instead.
TEST(AdminLinkTest, TheIdleTimeOutEndsTheLinkBeforeLoginToo) {
  LinkScript script;
  script.Link().Connected();
  script.Take();
  EXPECT_THAT(script.Reply("+OK Idle Time Out"),
              ElementsAre(::testing::StartsWith("box Server Timed out!: "), "close status", "end"));
}

// Each way of ending gives its own box, or for SendQuit the plain QUIT ending. After that, none of
// the other ending calls adds anything.
TEST(AdminLinkTest, TheConnectionEndsOnceWhateverEndsIt) {
  struct Case {
    const char* name;
    std::function<void(AdminLink&)> end;
    std::vector<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"the server closes",
            [](AdminLink& l) { l.PeerClosed(); },
            {"box Connection Closed: Remote Server has closed the connection. Please log on again if you need to "
             "update more data. [information]",
             "close sheet", "end"}},
           {"a reply never comes",
            [](AdminLink& l) { l.ReplyTimedOut(); },
            {"box Server Not Responding: Remote Server did not answer in time. Please log on again if you need to "
             "update more data. [warning]",
             "close sheet", "end"}},
           {"a send fails after login",
            [](AdminLink& l) { l.TransportFailed(); },
            {"box Connection Closed: Remote Server has closed the connection. Please log on again if you need to "
             "update more data. [information]",
             "close sheet", "end"}},
           {"the sheet closes", [](AdminLink& l) { l.SendQuit(); }, kQuitEnd},
       }) {
    SCOPED_TRACE(c.name);
    LinkScript script;
    script.LogIn();
    c.end(script.Link());
    EXPECT_THAT(script.Take(), ElementsAreArray(c.expected));
    // Every other way to end, called after the first ending, must produce no output.
    script.Link().PeerClosed();
    script.Link().ReplyTimedOut();
    script.Link().SendQuit();
    script.Link().CancelStatus();
    EXPECT_THAT(script.Take(), IsEmpty());
  }
}

// A failure reported at once gives a box and a status line, then waits for the user. CancelStatus
// then sends QUIT and ends the link. A failure reported through ConnectFailed ends the link on its
// own, so a later CancelStatus does nothing. Either way, the error code is quoted in the box.
TEST(AdminLinkTest, AFailedConnectEndsOnceAfterCancelOrAtOnce) {
  LinkScript immediate;
  immediate.Link().ConnectFailedAtOnce(11001);
  EXPECT_THAT(immediate.Take(), ElementsAre("box Error on Connect: Error while trying to connect. Error: 11001 [warning]",
                                            "status Connection Failure"));
  immediate.Link().CancelStatus();
  EXPECT_THAT(immediate.Take(), ElementsAre("status Closing Connection", "> QUIT", "wait quit", "close status", "end"));
  immediate.Link().CancelStatus();
  EXPECT_THAT(immediate.Take(), IsEmpty());

  LinkScript refused;
  refused.Link().ConnectFailed(10061);
  EXPECT_THAT(refused.Take(),
              ElementsAre("box : Error: Error while trying to connect. All negotiations failed. Error: 10061",
                          "status Connection Failure", "wait quit", "close status", "end"));
  refused.Link().CancelStatus();
  EXPECT_THAT(refused.Take(), IsEmpty());
}

// During login, a line with neither '+' nor '-' ends the connection with a QUIT. Once logged in,
// the same line is ignored.
TEST(AdminLinkTest, ALineWithoutSignCancelsTheLoginOnly) {
  LinkScript before;
  before.Link().Connected();
  before.Take();
  EXPECT_THAT(before.Reply("220 smtp.test ESMTP"),
              ElementsAre("status Closing Connection", "> QUIT", "wait quit", "close status", "end"));
  LinkScript after;
  after.LogIn();
  EXPECT_THAT(after.Reply("220 smtp.test ESMTP"), IsEmpty());
}

// Arguments are checked before anything is written. A refusal names the field and the problem,
// nothing is sent, and the link stays idle with no reply awaited.
TEST(AdminLinkTest, ValuesTheServerWouldChangeAreRefusedAndNothingIsSent) {
  struct Case {
    const char* name;
    std::function<WriteRefusal(AdminLink&)> write;
    ArgumentRefusal refusal;
  };
  // The leading-blank case is refused only for the introduction. A password may hold inner blanks,
  // as the login checks show. With only two auto-responder fields, the missing third is reported
  // as an empty message file.
  for (const Case& c : std::vector<Case>{
           {"an argument of 245 characters",  // 122 + 1 + 120 + 1 + 1
            [](AdminLink& l) { return l.SendAddUser(std::string(122, 'u'), std::string(120, 'p'), false); },
            {"command", ArgumentProblem::TooLong}},
           {"a name server of 245 characters",
            [](AdminLink& l) { return l.SendNs(std::string(245, 'n')); },
            {"command", ArgumentProblem::TooLong}},
           {"a password with a non-ASCII letter",
            [](AdminLink& l) { return l.SendAddUser("bob", "caf\xC3\xA9", false); },
            {"password", ArgumentProblem::NotPrintable}},
           {"a name with a blank", [](AdminLink& l) { return l.SendDelUser("bob smith"); },
            {"user name", ArgumentProblem::Blank}},
           {"an empty password", [](AdminLink& l) { return l.SendChAdmin("root", ""); },
            {"password", ArgumentProblem::Empty}},
           {"a forward address with a tab",
            [](AdminLink& l) {
              // The first address is acceptable. The tab in the second one still refuses the whole
              // command.
              l.ItemQueue() = {"a@x.test", "b\t@x.test"};
              return l.SendAddFwd("fwd", "pw", false);
            },
            {"forward address", ArgumentProblem::NotPrintable}},
           {"an empty auto-responder subject",
            [](AdminLink& l) {
              l.ItemQueue() = {"", "intro", "/f"};
              return l.SendAddAr("ar");
            },
            {"subject", ArgumentProblem::Empty}},
           {"an introduction beginning with a blank",
            [](AdminLink& l) {
              l.ItemQueue() = {"Away", " intro", "/f"};
              return l.SendEditAr("ar");
            },
            {"introduction", ArgumentProblem::LeadingBlank}},
           {"two auto-responder fields only",
            [](AdminLink& l) {
              l.ItemQueue() = {"Away", "intro"};
              return l.SendAddAr("ar");
            },
            {"message file", ArgumentProblem::Empty}},
       }) {
    SCOPED_TRACE(c.name);
    LinkScript script;
    script.LogIn();
    // The refusal must equal the expected field and problem, not just be present.
    EXPECT_EQ(c.write(script.Link()), c.refusal);
    EXPECT_THAT(script.Take(), IsEmpty());
    EXPECT_EQ(script.Link().State(), LINK_IDLE);
    EXPECT_FALSE(script.Link().AwaitingReply());
  }
  LinkScript fits;
  fits.LogIn();
  // The longest argument fits on a line after the longest command word.
  EXPECT_FALSE(fits.Link().SendNs(std::string(244, 'n')).has_value());
  // 63 + 1 + 63 + 1 + 1 = 129 characters after ADDUSER, well inside the 244 the server takes.
  EXPECT_FALSE(fits.Link().SendAddUser(std::string(63, 'u'), std::string(63, 'p'), true).has_value());
}

}  // namespace
}  // namespace ostrane::falkrin::testing
