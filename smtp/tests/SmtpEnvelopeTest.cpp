// The envelope commands' replies for a table of dialogues with a real corvane,
// and the recipient decisions that need database rows or mailbox files.

#include "smtp/tests/MailboxAudit.h"
#include "smtp/tests/SmtpServerFixture.h"

#include "records/SqlText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace ostrane {
namespace {

using ::testing::StartsWith;

// A marker, not a reply: when a Step's expect list holds it, the test waits for the server to
// close the socket instead of reading a line. Every real reply in the table ends with CR LF and
// this text does not, so a reply line can never be mistaken for it.
constexpr char kClose[] = "<connection closed>";
// The reply to both HELO and EHLO with any domain. AfterSender and several cases reuse it, so a
// change to the greeting reply is made here once.
constexpr char kHello[] = "250 Hello localhost [127.0.0.1], pleased to meet you.\r\n";

// One round of a dialogue: the bytes written in a single Send, then each expected line read in
// order. send may carry several CR LF-ended commands, as in SequenceErrors where six commands sent
// together expect six 502 lines.
struct Step {
  std::string send;
  // Several entries for a multi-line reply such as HELP, several commands in one send, or a reply
  // followed by kClose.
  std::vector<std::string> expect;  // the reply lines, or kClose
};

// One parameterised case. name becomes the test's name through the generator lambda of the
// instantiation and is printed by PrintTo, so it must be unique in the suite and made of letters
// and digits only.
struct DialogueCase {
  const char* name;
  std::vector<Step> steps;
  // Passed through FormatFilter with DomainId() before RunScript, so a %ld in it takes the
  // receiving domain's id, as the Blocks row of BlockedSenderInAnyCase does. An empty string runs
  // no script at all.
  const char* setup = "";         // SQL run before the server starts
  const char* connectTo = "127.0.0.1";
};

// Each step still lists its expected reply, so a case built with AfterSender also checks that the
// greeting and the sender were accepted.
const std::vector<Step> kGreetAndSend = {{"HELO me\r\n", {kHello}}, {"MAIL FROM:<a@b.test>\r\n", {"250 OK\r\n"}}};

// Returns the given steps with kGreetAndSend placed in front. The vector is taken by value, so the
// insert touches neither the caller's list nor the shared constant. A one-step list comes back as
// three steps: HELO, MAIL FROM, then the given step.
std::vector<Step> AfterSender(std::vector<Step> steps) {
  steps.insert(steps.begin(), kGreetAndSend.begin(), kGreetAndSend.end());
  return steps;
}

// Found by argument-dependent lookup: gtest calls it when it prints the parameter in a failure
// message, so the case name appears instead of a byte dump of the struct.
void PrintTo(const DialogueCase& dialogue, std::ostream* os) { *os << dialogue.name; }

// gtest builds a fresh fixture for each instantiated case, so each dialogue gets its own server
// and database setup.
class SmtpDialogueTest : public testing::SmtpServerFixture, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(SmtpDialogueTest, RepliesAsExpected) {
  // The script runs before StartServer, so its rows already exist when the first connection
  // arrives.
  if (*GetParam().setup) db_.RunScript(FormatFilter(GetParam().setup, DomainId()));
  StartServer();
  testing::LineClient client(GetParam().connectTo, kPort);
  // The 220 banner must come before any command. value_or("") turns a missing line into a failed
  // match instead of a throw from an empty optional.
  ASSERT_THAT(client.ReadLine().value_or(""), StartsWith("220 "));
  for (const Step& step : GetParam().steps) {
    // Adds the sent bytes to every failure reported in this iteration, naming the step that went
    // wrong.
    SCOPED_TRACE(step.send);
    // ASSERT stops the test here: once a send fails, the later steps and their replies mean
    // nothing.
    ASSERT_TRUE(client.Send(step.send));
    for (const std::string& expected : step.expect) {
      // The std::string is compared with the C string by content, so any entry equal to kClose's
      // text counts as the marker.
      if (expected == kClose) {
        EXPECT_TRUE(client.WaitForClose());
      } else {
        // An absent line compares unequal to the expected text and fails only this expectation.
        // The loop goes on to the following lines and steps.
        EXPECT_EQ(client.ReadLine(), expected);
      }
    }
  }
}

// HelpTopics expects this whole block both for a bare HELP and for HELP expn. The order of the
// lines matters, because each is read and compared in turn.
const std::vector<std::string> kHelpSummary = {
    "214 Welcome to Corvane v1.0.0.0\r\n",
    "214 Commands:\r\n",
    "214    HELO   EHLO   MAIL   RCPT   DATA\r\n",
    "214    RSET   NOOP   QUIT   HELP   VRFY\r\n",
    "214    EXPN   VERB   ADMN   PASS\r\n",
    "214 For more info use \"Help <topic>\"\r\n",
    "214 To report bugs in the implementation, write to the postmaster of this system.\r\n",
    "214 END of Help info\r\n"};

// The final lambda names each test after DialogueCase::name, so a failure reads as
// Dialogues/SmtpDialogueTest.RepliesAsExpected/MailSyntax. Several cases check what follows a
// refusal. A refused RCPT leaves DATA out of sequence, a blocked sender leaves RCPT out of
// sequence, and a new HELO drops the accepted recipient. EmptyUserPartClosesTheConnection is the
// one case where the reply is followed by the connection closing.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, SmtpDialogueTest,
    ::testing::Values(
        DialogueCase{"SequenceErrors",
                     {{"MAIL FROM:<a@b.test>\r\n", {"503 Bad Sequence of Commands. Try HELO first.\r\n"}},
                      {"RCPT TO:<root@example.test>\r\n", {"503 Bad Sequence of Commands.\r\n"}},
                      {"TURN\r\n", {"503 Bad Sequence of Commands. Try HELO first.\r\n"}},
                      {"DATA\r\n", {"503 Bad Sequence of Commands.\r\n"}},
                      {"EHLO me\r\n", {kHello}},
                      {"RCPT TO:<root@example.test>\r\n", {"503 Bad Sequence of Commands.\r\n"}},
                      {"DATA\r\n", {"503 Bad Sequence of Commands.\r\n"}},
                      {"TURN\r\nSEND\r\nSOML\r\nSAML\r\nVRFY root\r\nEXPN all\r\n",
                       std::vector<std::string>(6, "502 Command not implimented\r\n")},
                      {"ADMN x\r\n", {"500 Syntax Error, command unrecognized\r\n"}}}},
        DialogueCase{"GreetingNeedsADomain",
                     {{"HELO\r\n", {"501 HELO requires domain address.\r\n"}},
                      {"EHLO   \r\n", {"501 EHLO requires domain address.\r\n"}},
                      {"MAIL FROM:<a@b.test>\r\n", {"503 Bad Sequence of Commands. Try HELO first.\r\n"}}}},
        DialogueCase{
            "MailSyntax",
            {{"HELO me\r\n", {kHello}},
             {"MAIL\r\n", {"501 Syntax error while scanning parameters.\r\n"}},
             {"MAIL FRM:<a@b.test>\r\n",
              {"501 Syntax error while scanning parameter \"frm\". Please use MAIL FROM: <sender>\r\n"}},
             {"MAIL FROM <a@b.test>\r\n",
              {"501 Syntax error while parsing for \":\". Please use MAIL FROM: <sender>\r\n"}},
             {"MAIL FROM:\r\n",
              {"501 Syntax error while scanning for sender email. Please use MAIL FROM: <sender>\r\n"}},
             {"mail from:<a@b.test> SIZE=100\r\n", {"250 OK\r\n"}},
             {"MAIL FROM:<>\r\n", {"250 OK\r\n"}},
             // One sender only: a list would make every notice and reply go to each of them.
             {"MAIL FROM:<a@far.test,b@other.test,c@far.test>\r\n",
              {"501 Syntax error in sender email: one address only. Please use MAIL FROM: <sender>\r\n"}},
             {"MAIL FROM:<a@far.test>,<b@other.test>\r\n",
              {"501 Syntax error in sender email: one address only. Please use MAIL FROM: <sender>\r\n"}},
             {"MAIL FROM:<\"a,b\"@far.test>\r\n", {"250 OK\r\n"}},
             {"MAIL FROM:<\"\\\"a@far.test,b@other.test\"@x.test> SIZE=10\r\n", {"250 OK\r\n"}},
             {"MAIL FROM:\"a b,c\"@x.test SIZE=10\r\n", {"250 OK\r\n"}},
             // Each of these could be read as another address, or as several.
             {"MAIL FROM:<\"\\\"a@far.test,b@other.test@x.test>\r\n"
              "MAIL FROM:<\"a\\>\r\n"
              "MAIL FROM:<\"a\"b,c\"@x.test>\r\n"
              "MAIL FROM:<\"\"a,b\"\"@x.test>\r\n"
              "MAIL FROM:<a\"b,c\"@x.test>\r\n"
              "MAIL FROM:<a<b>@x.test>\r\n"
              "MAIL FROM:<a@x.test\r\n"
              "MAIL FROM:<a@b@x.test>\r\n"
              "MAIL FROM:<\"a\x01,b\"@x.test>\r\n"
              "MAIL FROM:a@far.test,b@other.test\r\n",
              std::vector<std::string>(
                  10, "501 Syntax error in sender email: one address only. Please use MAIL FROM: <sender>\r\n")}}},
        DialogueCase{
            "RcptSyntax",
            AfterSender({{"RCPT\r\n", {"501 Syntax error while scanning parameters.\r\n"}},
                         {"RCPT T:<x@y.test>\r\n",
                          {"501 Syntax error while scanning parameter \"t\". Please use RCPT TO:<recipient>\r\n"}},
                         {"RCPT TO <x@y.test>\r\n",
                          {"501 Syntax error while parsing for \":\". Please use RCPT TO:<recipient>\r\n"}},
                         {"RCPT TO:\r\n",
                          {"501 Syntax error while scanning for recipients email. Please use RCPT "
                           "TO:<recipient>\r\n"}},
                         {"RCPT TO:,x@y.test\r\n",
                          {"501 Syntax error while scanning for recipient email. Please use RCPT "
                           "TO:<recipient>\r\n"}},
                         {"RCPT TO:<x@y.test,z@y.test>\r\n"
                          "RCPT TO:<\"x,y\\\"@y.test>\r\n"
                          "RCPT TO:<\"x\"y\"@y.test>\r\n"
                          "RCPT TO:<x\"y,z\"@y.test>\r\n"
                          "RCPT TO:<x@z@y.test>\r\n"
                          "RCPT TO:<x@y.test>,<z@y.test>\r\n",
                          std::vector<std::string>(
                              6, "501 Syntax error while scanning for recipient email. Please use RCPT "
                                 "TO:<recipient>\r\n")},
                         {"RCPT TO:@hop.test:x@y.test\r\n",
                          {"553 Syntax error while scanning for recipients email. No relay hosts allowed. Please use "
                           "RCPT TO:<user@domain>\r\n"}}})},
        DialogueCase{"EmptyUserPartClosesTheConnection",
                     AfterSender({{"RCPT TO:<>\r\n",
                                   {"501 Syntax error while scanning for recipients email. No relay hosts allowed. "
                                    "Please use RCPT TO:<user@domain>\r\n",
                                    kClose}}})},
        DialogueCase{"RefusedRecipientIsNoRecipient",
                     AfterSender({{"RCPT TO:<nobody@example.test>\r\n",
                                   {"550 Requested User Mailbox not found. No such user here.\r\n"}},
                                  {"DATA\r\n", {"503 Bad Sequence of Commands.\r\n"}},
                                  {"RCPT TO:<ROOT@Example.Test>\r\n", {"250 OK\r\n"}},
                                  {"DATA\r\n", {"354 Enter mail, end with \".\" on a line by itself.\r\n"}}})},
        DialogueCase{"ForeignDomainIsRelayed",
                     AfterSender({{"RCPT TO:<\"x\"@[foreign.test]>\r\n", {"250 x@foreign.test... Recipient ok\r\n"}},
                                  // A quoted local part is taken whole, and quoted still where it must be.
                                  {"RCPT TO:<\"root,x\"@foreign.test>\r\n",
                                   {"250 \"root,x\"@foreign.test... Recipient ok\r\n"}},
                                  {"RCPT TO:<\"\\\"root@example.test,a\"@foreign.test> NOTIFY=NEVER\r\n",
                                   {"250 \"\\\"root@example.test,a\"@foreign.test... Recipient ok\r\n"}},
                                  {"RCPT TO:<\"root,x\"@example.test>\r\n"
                                   "RCPT TO:<\"root'\"@example.test>\r\n",
                                   std::vector<std::string>(
                                       2, "550 Requested User Mailbox not found. No such user here.\r\n")},
                                  {"RCPT TO:<\"root\"@example.test>\r\n", {"250 OK\r\n"}},
                                  {"DATA\r\n", {"354 Enter mail, end with \".\" on a line by itself.\r\n"}}})},
        DialogueCase{"UserPartAloneIsAUserOfTheReceivingDomain",
                     AfterSender({{"RCPT TO:<root>\r\n", {"250 OK\r\n"}}})},
        DialogueCase{"GreetingStartsAFreshTransaction",
                     AfterSender({{"RCPT TO:<root@example.test>\r\n", {"250 OK\r\n"}},
                                  {"HELO again\r\n", {kHello}},
                                  {"DATA\r\n", {"503 Bad Sequence of Commands.\r\n"}}})},
        DialogueCase{"BlockedSenderInAnyCase",
                     {{"HELO me\r\n", {kHello}},
                      {"MAIL FROM:<spam@EVIL.test>\r\n",
                       {"554 User is blocked from sending email through this server.\r\n"}},
                      {"RCPT TO:<root@example.test>\r\n", {"503 Bad Sequence of Commands.\r\n"}},
                      {"MAIL FROM:<ham@evil.test>\r\n", {"250 OK\r\n"}}},
                     "INSERT INTO [Blocks] ([DomainID], [From]) VALUES (%ld, 'Spam@Evil.Test');"},
        DialogueCase{"AddressOfNoDomainIsAnEntranceError",
                     AfterSender({{"RCPT TO:<root>\r\n",
                                   {"501 Entrance IP not correctly defined for this server. Mail server not correctly "
                                    "set up, or does not exist. Please contact the postmaster of this system.\r\n"}},
                                  {"DATA\r\n", {"503 Bad Sequence of Commands.\r\n"}}}),
                     "", "127.0.0.2"},
        DialogueCase{"HelpTopics",
                     {{"HELP\r\n", kHelpSummary},
                      {"HELP expn\r\n", kHelpSummary},
                      {"help MaIl please\r\n",
                       {"214 MAIL FROM: <sender>\r\n", "214    Specifies the sender of this mail.\r\n",
                        "214 END of Help info.\r\n"}},
                      {"HELP vrfy\r\n",
                       {"214 VRFY <recipient>\r\n",
                        "214     Verify an address.  If you want to see what it aliases\r\n",
                        "214     to, use EXPN instead.\r\n", "214 END of Help info.\r\n"}}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// For recipient decisions that depend on account rows or mailbox files. The test prepares those
// before StartServer, or writes the file between calls.
class SmtpRecipientTest : public testing::SmtpServerFixture {
 protected:
  // Opens a new connection on each call, so every call is a fresh session. It reads and discards
  // the banner, then greets and gives a sender without checking those replies, and returns only
  // the RCPT reply.
  std::string Rcpt(const std::string& recipient) {
    testing::LineClient client("127.0.0.1", kPort);
    client.ReadLine();
    Ask(client, "HELO me\r\n");
    Ask(client, "MAIL FROM:<a@b.test>\r\n");
    return Ask(client, "RCPT TO:<" + recipient + ">\r\n");
  }
};

// With diskLimit 1, the test expects a 1024-byte mailbox to still accept a recipient and a
// 1025-byte one to be refused with 552. A mailbox exactly at its limit is therefore not over it.
TEST_F(SmtpRecipientTest, DiskLimitAllowsAMailboxAtItsLimit) {
  AccountSettings limited;
  limited.diskLimit = 1;
  AddAccount("limited", limited);
  StartServer();
  // The temporary ofstream opens in truncating mode and is destroyed at the end of the statement.
  // The file is therefore flushed and closed, holding exactly 1024 bytes, before Rcpt connects.
  std::ofstream(MailDir() / "limited.box") << std::string(1024, 'x');
  EXPECT_EQ(Rcpt("limited@example.test"), "250 OK\r\n");
  // Truncates again rather than appending, so the file is now 1025 bytes, one over the limit.
  std::ofstream(MailDir() / "limited.box") << std::string(1025, 'x');
  EXPECT_EQ(Rcpt("limited@example.test"), "552 Requested mail action aborted; exceeded storage allocation\r\n");
}

// The same user name in two domains: two mailboxes, each gets the message once.
TEST_F(SmtpRecipientTest, SameUserInTwoDomainsGetsTwoCopies) {
  long second = AddSecondDomain();
  AccountSettings inSecond;
  inSecond.domainId = second;
  AddAccount("root", inSecond);
  StartServer();
  testing::LineClient client("127.0.0.1", kPort);
  client.ReadLine();
  Ask(client, "HELO me\r\n");
  Ask(client, "MAIL FROM:<a@b.test>\r\n");
  EXPECT_EQ(Ask(client, "RCPT TO:<root@example.test>\r\n"), "250 OK\r\n");
  EXPECT_EQ(Ask(client, "RCPT TO:<root@second.test>\r\n"), "250 OK\r\n");
  // The same mailbox as the line above with a different case. It is accepted, but the index count
  // below stays at one, so this duplicate adds no second copy.
  EXPECT_EQ(Ask(client, "RCPT TO:<Root@second.test>\r\n"), "250 OK\r\n");
  EXPECT_THAT(Ask(client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(client, "hi\r\n.\r\n"), "250 Message Accepted for Delivery.\r\n");
  // ReadIndex reads the .vyn index beside the mailbox. Each delivered message adds one record
  // there.
  EXPECT_EQ(testing::ReadIndex(MailDir() / "root.vyn").records.size(), 1u);
  // The second domain's mailboxes live under its own mail directory, which comes from
  // db_.MailDir(kSecondDomain) and not from MailDir().
  EXPECT_EQ(testing::ReadIndex(db_.MailDir(kSecondDomain) / "root.vyn").records.size(), 1u);
}

// A stored account name that cannot name a file has no mailbox.
TEST_F(SmtpRecipientTest, AccountNameThatIsNoFileNameHasNoMailbox) {
  // The account row exists, yet the expected reply is the same 550 as for an unknown user. The
  // name cannot be turned into a mailbox file inside the mail directory.
  AddAccount("..");
  StartServer();
  EXPECT_EQ(Rcpt("..@example.test"), "550 Requested User Mailbox not found. No such user here.\r\n");
}

}  // namespace
}  // namespace ostrane
