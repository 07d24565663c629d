// Forward accounts and auto-responders: the queue files and mailbox copies
// they produce, byte for byte apart from the dates.

#include "smtp/tests/SmtpServerFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <cctype>
#include <unistd.h>

namespace ostrane {
namespace {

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
  void Send(const std::string& recipient, const std::string& sender = "alice@sender.test") {
    auto client = Connect();
    EXPECT_THAT(Ask(*client, "HELO me\r\n"), StartsWith("250 "));
    EXPECT_EQ(Ask(*client, "MAIL FROM:<" + sender + ">\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(*client, "RCPT TO:<" + recipient + ">\r\n"), "250 OK\r\n");
    EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
    EXPECT_EQ(Ask(*client, std::string(kMessage) + ".\r\n"), "250 Message Accepted for Delivery.\r\n");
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
  StartServer();
  Send("fwd@example.test");
  EXPECT_TRUE(QueueEmpty());
  EXPECT_EQ(WithoutDates(ReadFile(MailDir() / "root.box")),
            ForwardHead("root@example.test") + ForwardedText("root@example.test"));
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
            "To: alice@sender.test\r\nFrom: auto@example.test\r\nSubject: Re: away\r\n\r\nI am away.\r\n\r\n"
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
            "To: alice@sender.test\r\nFrom: auto@example.test\r\nSubject: AutoResponce\r\n\r\n\r\n");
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

}  // namespace
}  // namespace ostrane
