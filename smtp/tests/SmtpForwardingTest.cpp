// Forward accounts and auto-responders: the queue files and mailbox copies
// they produce, byte for byte apart from the dates.

#include "smtp/tests/SmtpServerFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cctype>
#include <unistd.h>

namespace ostrane {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kMessage[] =
    "From: alice@sender.test\r\nTo: fwd@example.test\r\nSubject: hello\r\n\r\nbody line\r\n..dot\r\n";

std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// True when `text` at `at` matches the date pattern ("A" upper-case letter,
// "a" lower-case, "9" digit, "s" sign, "Z" upper-case or '?', "D" 'S' or 'D').
bool IsDateAt(const std::string& text, std::size_t at) {
  static const std::string pattern = "Aaa, 99 Aaa 9999 99:99:99 s9999 ZDT";
  if (text.size() - at < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = text[at + i];
    bool fits = false;
    switch (pattern[i]) {
      case 'A': fits = std::isupper(static_cast<unsigned char>(c)); break;
      case 'a': fits = std::islower(static_cast<unsigned char>(c)); break;
      case '9': fits = std::isdigit(static_cast<unsigned char>(c)); break;
      case 's': fits = c == '+' || c == '-'; break;
      case 'Z': fits = std::isupper(static_cast<unsigned char>(c)) || c == '?'; break;
      case 'D': fits = c == 'S' || c == 'D'; break;
      default: fits = c == pattern[i]; break;
    }
    if (!fits) return false;
  }
  return true;
}

// The text with every date replaced by "<DATE>".
std::string WithoutDates(const std::string& text) {
  constexpr std::size_t kDateLength = 35;
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (IsDateAt(text, at)) {
      out += "<DATE>";
      at += kDateLength;
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}

class SmtpForwardingTest : public testing::SmtpServerFixture {
 protected:
  // Sends kMessage from `sender` to `recipient`; expects it accepted.
  void Send(const std::string& recipient, const std::string& sender = "alice@sender.test",
            const std::string& message = kMessage) {
    EXPECT_EQ(Submit(recipient, sender, message), "250 Message Accepted for Delivery.\r\n");
  }
  // Sends `message` and returns the answer to its end.
  std::string Submit(const std::string& recipient, const std::string& sender, const std::string& message) {
    auto client = Connect();
    EXPECT_THAT(Ask(*client, "HELO me\r\n"), StartsWith("250 "));
    EXPECT_EQ(Ask(*client, "MAIL FROM:<" + sender + ">\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(*client, "RCPT TO:<" + recipient + ">\r\n"), "250 OK\r\n");
    EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
    return Ask(*client, message + ".\r\n");
  }

  // The .QUE files of the queue directory, in number order.
  std::vector<std::string> QueueFileTexts() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(QueueDir())) {
      if (entry.path().extension() == ".QUE") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (const auto& path : paths) texts.push_back(WithoutDates(ReadFile(path)));
    return texts;
  }
  // The messages a mailbox holds.
  int StoredMessages(const std::filesystem::path& box) {
    // The index holds a 16-byte record per message and a 4-byte counter.
    std::filesystem::path index = box;
    index.replace_extension(".vyn");
    std::error_code error;
    const auto size = std::filesystem::file_size(index, error);
    return error || size < 4 ? 0 : static_cast<int>((size - 4) / 16);
  }

  // The envelope of a queue file: its lines 2 and 3.
  static std::string Envelope(const std::string& text) {
    const std::size_t first = text.find("\r\n") + 2;
    const std::size_t third = text.find("\r\n", text.find("\r\n", first) + 2);
    return text.substr(first, third - first);
  }
  std::vector<std::string> QueuedEnvelopes() {
    std::vector<std::string> envelopes;
    for (const std::string& text : QueueFileTexts()) envelopes.push_back(Envelope(text));
    return envelopes;
  }

  std::string Queued(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%08X.QUE", number);
    return WithoutDates(ReadFile(QueueDir() / name));
  }
  bool QueueEmpty() { return !std::filesystem::exists(QueueDir() / "00000001.QUE"); }

  // The copy of kMessage as a forward to `target` carries it.
  std::string ForwardedText(const std::string& target) {
    return "Received: from me (localhost[127.0.0.1])by " + HostName() +
           "(Corvane 1.0.0.0) with ESMTP id 0 for alice@sender.test; <DATE>\r\n"
           "From: alice@sender.test\r\nSubject: hello\r\nTo: " +
           target + "\r\n\r\nbody line\r\n..dot\r\n";
  }
  std::string ForwardHead(const std::string& target) {
    return "From ???@??? <DATE>\r\nReceived: from me (localhost[127.0.0.1])by " + HostName() +
           "(Corvane 1.0.0.0) with ESMTP id 0 for " + target + "; <DATE>\r\n";
  }
};

TEST_F(SmtpForwardingTest, ForwardAccountQueuesACopyForEachTarget) {
  AccountSettings forward;
  forward.type = 1;
  long id = AddAccount("fwd", forward);
  AddForward(id, "far@foreign.test");
  AddForward(id, "away@other.test");
  StartServer();
  Send("fwd@example.test");
  EXPECT_EQ(Queued(1), "16777343\r\nalice@sender.test\r\nfar@foreign.test\r\n" + ForwardHead("far@foreign.test") +
                           ForwardedText("far@foreign.test"));
  EXPECT_EQ(Queued(2), "16777343\r\nalice@sender.test\r\naway@other.test\r\n" + ForwardHead("away@other.test") +
                           ForwardedText("away@other.test"));
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "fwd.box"));
}

// A stored target is one address: blanks around it are not part of it, a
// quoted local part keeps its comma, and a list or an open quote gets no copy
// (it would be several recipients) but a notice to the sender.
TEST_F(SmtpForwardingTest, ForwardTargetIsOneAddressOrNone) {
  AccountSettings forward;
  forward.type = 1;
  long id = AddAccount("fwd", forward);
  AddForward(id, " far@foreign.test\t");
  AddForward(id, "\"root,x\"@foreign.test");
  AddForward(id, "root@example.test,away@other.test");
  AddForward(id, "\"root@example.test");
  StartServer();
  Send("fwd@example.test");
  const std::vector<std::string> envelopes = QueuedEnvelopes();
  ASSERT_EQ(envelopes.size(), 4u);
  EXPECT_EQ(envelopes[0], "alice@sender.test\r\nfar@foreign.test");
  EXPECT_EQ(envelopes[1], "alice@sender.test\r\n\"root,x\"@foreign.test");
  const std::vector<std::string> queued = QueueFileTexts();
  for (int i : {2, 3}) {
    EXPECT_THAT(queued[i], StartsWith("NoDomain\r\nMAIL-DAEMON@mail.example.test\r\nalice@sender.test\r\n"));
    EXPECT_THAT(queued[i], HasSubstr("911 The forward address is not one mail address"));
  }
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "root.box"));
}

TEST_F(SmtpForwardingTest, ForwardAccountThatStoresKeepsItsOwnCopyToo) {
  AccountSettings forward;
  forward.type = 1;
  forward.storeToDisk = true;
  long id = AddAccount("fwd", forward);
  AddForward(id, "far@foreign.test");
  StartServer();
  Send("fwd@example.test");
  EXPECT_EQ(Queued(1), "16777343\r\nalice@sender.test\r\nfar@foreign.test\r\n" + ForwardHead("far@foreign.test") +
                           ForwardedText("far@foreign.test"));
  std::string box = WithoutDates(ReadFile(MailDir() / "fwd.box"));
  EXPECT_EQ(box, "From ???@??? <DATE>\r\nReceived: from me (localhost[127.0.0.1])by " + HostName() +
                     "(Corvane 1.0.0.0) with ESMTP id 0 for alice@sender.test; <DATE>\r\n" + kMessage);
}

TEST_F(SmtpForwardingTest, ForwardToALocalAccountGoesStraightIntoItsMailbox) {
  AccountSettings forward;
  forward.type = 1;
  long id = AddAccount("fwd", forward);
  AddForward(id, "root@example.test");
  AddForward(id, "nobody@example.test");  // no such account: dropped
  AddForward(AddAccount("fwd2", forward), "root@example.test");
  StartServer();
  Send("fwd@example.test");
  EXPECT_TRUE(QueueEmpty());
  EXPECT_EQ(WithoutDates(ReadFile(MailDir() / "root.box")),
            ForwardHead("root@example.test") + ForwardedText("root@example.test"));
  // A mailbox that is a recipient too, or named by two forwards, gets one copy.
  auto client = Connect();
  Ask(*client, "HELO me\r\n");
  Ask(*client, "MAIL FROM:<alice@sender.test>\r\n");
  for (const char* recipient : {"fwd@example.test", "fwd2@example.test", "root@example.test"}) {
    EXPECT_EQ(Ask(*client, std::string("RCPT TO:<") + recipient + ">\r\n"), "250 OK\r\n");
  }
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, std::string(kMessage) + ".\r\n"), "250 Message Accepted for Delivery.\r\n");
  EXPECT_EQ(StoredMessages(MailDir() / "root.box"), 2);
  EXPECT_TRUE(QueueEmpty());
}

TEST_F(SmtpForwardingTest, AutoResponderRepliesWithSubjectIntroductionAndText) {
  std::ofstream(MailDir() / "reply.txt") << "Back soon.\r\n.hidden\r\n";
  AccountSettings responder;
  responder.type = 2;
  responder.address1 = "I am away.";
  responder.address2 = "reply.txt";
  responder.city = "Re: away";
  AddAccount("auto", responder);
  StartServer();
  Send("auto@example.test");
  EXPECT_EQ(Queued(1),
            "16777343\r\nauto@example.test\r\nalice@sender.test\r\nFrom ???@??? <DATE>\r\n"
            "Received: from auto@example.test by Corvane (Corvane 1.0.0.0) with ESMTP id 0 for alice@sender.test; "
            "<DATE>\r\n"
            "To: alice@sender.test\r\nFrom: auto@example.test\r\nSubject: Re: away\r\nAuto-Submitted: auto-replied\r\n\r\n"
            "I am away.\r\n\r\n"
            "Back soon.\r\n..hidden\r\n");
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "auto.box"));
}

TEST_F(SmtpForwardingTest, AutoResponderWithoutSubjectAndWithAForeignFile) {
  AccountSettings responder;
  responder.type = 2;
  responder.address2 = "/etc/hostname";  // outside the domain's directory: not sent
  AddAccount("auto", responder);
  StartServer();
  Send("auto@example.test");
  EXPECT_EQ(Queued(1),
            "16777343\r\nauto@example.test\r\nalice@sender.test\r\nFrom ???@??? <DATE>\r\n"
            "Received: from auto@example.test by Corvane (Corvane 1.0.0.0) with ESMTP id 0 for alice@sender.test; "
            "<DATE>\r\n"
            "To: alice@sender.test\r\nFrom: auto@example.test\r\nSubject: AutoResponce\r\n"
            "Auto-Submitted: auto-replied\r\n\r\n\r\n");
}

// An auto-responder stored before its text file was checked may name an
// account's mail file of its own domain, by name or through a link: the reply
// goes out without it, so no sender reads that account's mail.
TEST_F(SmtpForwardingTest, AutoResponderNeverSendsAnAccountsMailFile) {
  std::ofstream(MailDir() / "root.box") << "root's private mail\r\n";
  std::filesystem::create_symlink(MailDir() / "root.box", MailDir() / "greeting.txt");
  const std::vector<std::string> files{"root.box", (MailDir() / "root.box").string(), "greeting.txt"};
  for (std::size_t i = 0; i < files.size(); ++i) {
    AccountSettings responder;
    responder.type = 2;
    responder.address2 = files[i];
    AddAccount("auto" + std::to_string(i), responder);
  }
  StartServer();
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    Send("auto" + std::to_string(i) + "@example.test");
    const std::string reply = Queued(static_cast<int>(i) + 1);
    EXPECT_THAT(reply, EndsWith("Subject: AutoResponce\r\nAuto-Submitted: auto-replied\r\n\r\n\r\n"));
    EXPECT_THAT(reply, Not(HasSubstr("private")));
  }
}

TEST_F(SmtpForwardingTest, MailDaemonsAndTheEmptySenderGetNoAutomaticReply) {
  AccountSettings responder;
  responder.type = 2;
  AddAccount("auto", responder);
  StartServer();
  Send("auto@example.test", "");
  Send("auto@example.test", "Mailer-Daemon@sender.test");
  Send("auto@example.test", "mail-daemon@sender.test");
  EXPECT_TRUE(QueueEmpty());
}


// A responder never answers itself, mail that says it was sent automatically
// (another responder's reply among it), or a sender it answered lately, even
// after a restart.
TEST_F(SmtpForwardingTest, AutoResponderAnswersNoAutomaticMailAndEachSenderOnce) {
  AccountSettings responder;
  responder.type = 2;
  AddAccount("auto", responder);
  StartServer();
  struct Case {
    const char* sender;
    const char* header;
  };
  const Case unanswered[] = {
      {"auto@example.test", ""},
      {"AUTO@Example.Test", ""},
      {"a1@sender.test", "Auto-Submitted: auto-replied\r\n"},
      {"a2@sender.test", "auto-submitted:\r\n\tauto-generated\r\n"},
      {"a3@sender.test", "Precedence: bulk\r\n"},
      {"a4@sender.test", "PRECEDENCE: List\r\n"},
      {"a5@sender.test", "Precedence: junk (mailing)\r\n"},
  };
  for (const Case& c : unanswered) Send("auto@example.test", c.sender, std::string(c.header) + kMessage);
  Send("auto@example.test", "b1@sender.test", std::string("Auto-Submitted: no\r\nPrecedence: first-class\r\n") + kMessage);
  // A body line that looks like a mark is no mark.
  Send("auto@example.test", "b2@sender.test", std::string(kMessage) + "Auto-Submitted: auto-replied\r\n");
  Send("auto@example.test", "B1@Sender.Test");
  EXPECT_THAT(QueuedEnvelopes(), ElementsAre("auto@example.test\r\nb1@sender.test",
                                             "auto@example.test\r\nb2@sender.test"));

  server_->Kill();
  StartServer();
  Send("auto@example.test", "b1@sender.test");
  EXPECT_EQ(QueueFileTexts().size(), 2u);
}

// Header lines ended by a bare LF are header lines as much as those ended by
// CR LF: their marks count the same.
TEST_F(SmtpForwardingTest, HeaderMarksEndedByBareLineFeedsCount) {
  AccountSettings responder;
  responder.type = 2;
  AddAccount("auto", responder);
  StartServer();
  auto bareLf = [](const std::string& header) {
    std::string text;
    for (char c : header) {
      if (c != '\r') text.push_back(c);
    }
    return text;
  };
  std::string hops;
  for (int i = 0; i < 30; ++i) hops += "Received: from hop" + std::to_string(i) + ".test\n";
  EXPECT_EQ(Submit("root@example.test", "alice@sender.test", hops + kMessage),
            "554 Too many hops: the message has passed through too many mail servers (a mail loop?).\r\n");
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "root.box"));

  const char* automatic[] = {"Precedence: bulk\n", "Subject: x\nPrecedence: bulk\n", "Auto-Submitted:\n\tauto-generated\n"};
  int sender = 0;
  for (const char* header : automatic) {
    Send("auto@example.test", "a" + std::to_string(++sender) + "@sender.test", header + std::string(kMessage));
  }
  // The whole header with bare LFs, the blank line after it too.
  Send("auto@example.test", "b1@sender.test", bareLf("Precedence: list\r\n" + std::string(kMessage)) + "\r\n");
  Send("auto@example.test", "b2@sender.test", "X-Note: plain\n" + std::string(kMessage));
  EXPECT_THAT(QueuedEnvelopes(), ElementsAre("auto@example.test\r\nb2@sender.test"));
}

// A forward to a forward account of this server forwards on, a forward to an
// auto-responder of this server answers the sender: as if they had been
// recipients of the message.
TEST_F(SmtpForwardingTest, ForwardToLocalForwardAndResponderAccountsActsAsDirectMail) {
  AccountSettings forward;
  forward.type = 1;
  AddForward(AddAccount("fwdout", forward), "far@foreign.test");
  AddForward(AddAccount("fwda", forward), "fwdout@example.test");
  AddForward(AddAccount("fwdb", forward), "auto@example.test");
  AccountSettings responder;
  responder.type = 2;
  AddAccount("auto", responder);
  StartServer();
  Send("fwda@example.test");
  Send("fwdb@example.test");
  const std::vector<std::string> queued = QueueFileTexts();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0], "16777343\r\nalice@sender.test\r\nfar@foreign.test\r\n" + ForwardHead("far@foreign.test") +
                           ForwardedText("far@foreign.test"));
  EXPECT_EQ(Envelope(queued[1]), "auto@example.test\r\nalice@sender.test");
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "fwdout.box"));
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "auto.box"));
}

// Two forward accounts that name each other: each keeps one copy, and the
// sender is told once that the message goes no further.
TEST_F(SmtpForwardingTest, LocalForwardCycleEndsAtItsLimitAndTellsTheSender) {
  const long second = AddSecondDomain();
  AccountSettings forward;
  forward.type = 1;
  forward.storeToDisk = true;
  AddForward(AddAccount("fwd1", forward), "fwd2@second.test");
  forward.domainId = second;
  AddForward(AddAccount("fwd2", forward), "fwd1@example.test");
  StartServer();
  Send("fwd1@example.test");
  EXPECT_EQ(StoredMessages(MailDir() / "fwd1.box"), 1);
  EXPECT_EQ(WithoutDates(ReadFile(db_.MailDir(kSecondDomain) / "fwd2.box")),
            ForwardHead("fwd2@second.test") + ForwardedText("fwd2@second.test"));
  const std::vector<std::string> queued = QueueFileTexts();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_THAT(queued[0], StartsWith("NoDomain\r\nMAIL-DAEMON@mail.example.test\r\nalice@sender.test\r\n"));
  EXPECT_THAT(queued[0], HasSubstr("Your message to: fwd1@example.test was not delivered."));
}

// A message that has passed more than 25 servers is refused while its sender
// listens; one that would pass that number only as a forward copy is stored
// but not forwarded, and its sender is told.
TEST_F(SmtpForwardingTest, MessagePastTheHopLimitIsRefusedOrNotForwarded) {
  AccountSettings forward;
  forward.type = 1;
  forward.storeToDisk = true;
  AddForward(AddAccount("fwd", forward), "far@foreign.test");
  StartServer();
  auto withHops = [](int hops) {
    std::string header;
    for (int i = 0; i < hops; ++i) header += "Received: from hop" + std::to_string(i) + ".test\r\n\tby next.test\r\n";
    return header + kMessage;
  };
  EXPECT_EQ(Submit("root@example.test", "alice@sender.test", withHops(26)),
            "554 Too many hops: the message has passed through too many mail servers (a mail loop?).\r\n");
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "root.box"));
  Send("root@example.test", "alice@sender.test", withHops(25));
  EXPECT_TRUE(std::filesystem::exists(MailDir() / "root.box"));
  EXPECT_TRUE(QueueFileTexts().empty());

  Send("fwd@example.test", "alice@sender.test", withHops(23));  // its copy carries 25
  Send("fwd@example.test", "bob@sender.test", withHops(24));
  const std::vector<std::string> queued = QueueFileTexts();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(Envelope(queued[0]), "alice@sender.test\r\nfar@foreign.test");
  EXPECT_THAT(queued[1], StartsWith("NoDomain\r\nMAIL-DAEMON@mail.example.test\r\nbob@sender.test\r\n"));
  EXPECT_THAT(queued[1], HasSubstr("too many mail servers"));
  // The forward account that keeps a copy stored both.
  EXPECT_EQ(StoredMessages(MailDir() / "fwd.box"), 2);
}

// A forward copy or an automatic reply that cannot be queued refuses the
// message for now, as a remote recipient does; no mailbox gets it meanwhile.
TEST_F(SmtpForwardingTest, UnqueueableCopyRefusesTheMessageForNow) {
  AccountSettings forward;
  forward.type = 1;
  AddForward(AddAccount("fwdout", forward), "far@foreign.test");
  AccountSettings responder;
  responder.type = 2;
  AddAccount("auto", responder);
  StartServer();
  std::filesystem::remove_all(QueueDir());
  std::ofstream(QueueDir()) << "not a directory";
  for (const char* recipient : {"fwdout@example.test", "auto@example.test"}) {
    auto client = Connect();
    Ask(*client, "HELO me\r\n");
    EXPECT_EQ(Ask(*client, "MAIL FROM:<alice@sender.test>\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(*client, "RCPT TO:<root@example.test>\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(*client, std::string("RCPT TO:<") + recipient + ">\r\n"), "250 OK\r\n");
    EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
    EXPECT_EQ(Ask(*client, std::string(kMessage) + ".\r\n"),
              "451 Requested action aborted: local error in processing.\r\n") << recipient;
  }
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "root.box"));
  EXPECT_EQ(EventRows("DATA"), 0);
}

// A forward target the database cannot be asked about at the message's end is
// no missing account: the message is refused for now, never taken without
// its copy; the retry with the database whole takes it with one copy.
TEST_F(SmtpForwardingTest, DatabaseErrorForAForwardTargetRefusesTheMessageForNow) {
  AccountSettings forward;
  forward.type = 1;
  AddForward(AddAccount("fwdout", forward), "far@foreign.test");
  StartServer();
  auto send = [&](bool breakDatabase) {
    auto client = Connect();
    Ask(*client, "HELO me\r\n");
    EXPECT_EQ(Ask(*client, "MAIL FROM:<alice@sender.test>\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(*client, "RCPT TO:<root@example.test>\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(*client, "RCPT TO:<fwdout@example.test>\r\n"), "250 OK\r\n");
    EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
    // The domains cannot be read while the message ends.
    if (breakDatabase) db_.RunScript("ALTER TABLE [Domain] RENAME TO [DomainAway];\n");
    const std::string answer = Ask(*client, std::string(kMessage) + ".\r\n");
    if (breakDatabase) db_.RunScript("ALTER TABLE [DomainAway] RENAME TO [Domain];\n");
    return answer;
  };
  EXPECT_EQ(send(true), "451 Requested action aborted: local error in processing.\r\n");
  EXPECT_TRUE(QueueFileTexts().empty());
  EXPECT_EQ(StoredMessages(MailDir() / "root.box"), 0);

  EXPECT_EQ(send(false), "250 Message Accepted for Delivery.\r\n");
  const std::vector<std::string> queued = QueueFileTexts();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_THAT(queued[0], HasSubstr("\r\nfar@foreign.test\r\n"));
  EXPECT_EQ(StoredMessages(MailDir() / "root.box"), 1);
}

// A To: field folded over several lines is left out of a forward copy whole.
TEST_F(SmtpForwardingTest, FoldedToHeaderLeavesNoOrphanLineInTheCopy) {
  AccountSettings forward;
  forward.type = 1;
  AddForward(AddAccount("fwd", forward), "far@foreign.test");
  StartServer();
  Send("fwd@example.test", "alice@sender.test",
       "From: alice@sender.test\r\nTo: fwd@example.test,\r\n  boss@far.test,\r\n\tclerk@far.test\r\n"
       "Subject: quarterly report\r\n  for the board\r\n\r\nbody line\r\n  indented body line\r\n");
  const std::vector<std::string> queued = QueueFileTexts();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_THAT(queued[0], HasSubstr("\r\nFrom: alice@sender.test\r\nSubject: quarterly report\r\n  for the board\r\n"
                                   "To: far@foreign.test\r\n\r\nbody line\r\n  indented body line\r\n"));
  EXPECT_THAT(queued[0], Not(HasSubstr("boss@far.test")));
}

}  // namespace
}  // namespace ostrane
