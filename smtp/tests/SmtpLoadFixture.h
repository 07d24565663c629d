#pragma once

// Sessions that send tagged messages, for the load and crash tests.

#include "smtp/tests/MailboxAudit.h"
#include "smtp/tests/SmtpServerFixture.h"

#include <string>
#include <vector>

namespace ostrane {

class SmtpLoadTest : public testing::SmtpServerFixture {
 protected:
  // One message with a unique tag to `user`; true when it was accepted: as a
  // client sees it, any 2xx reply to its "." is an acceptance.
  static bool SendTagged(testing::LineClient& client, const std::string& user, const std::string& tag) {
    return SendTagged(client, std::vector<std::string>{user}, tag);
  }
  // The same to every one of `users`.
  static bool SendTagged(testing::LineClient& client, const std::vector<std::string>& users, const std::string& tag) {
    if (Ask(client, "MAIL FROM:<load@sender.test>\r\n") != "250 OK\r\n") return false;
    for (const std::string& user : users) {
      if (Ask(client, "RCPT TO:<" + user + "@example.test>\r\n") != "250 OK\r\n") return false;
    }
    if (Ask(client, "DATA\r\n").rfind("354 ", 0) != 0) return false;
    std::string body = "Subject: " + tag + "\r\n\r\n";
    for (int i = 0; i < 20; ++i) body += "line " + std::to_string(i) + " of message " + tag + "\r\n";
    return Ask(client, body + ".\r\n").rfind('2', 0) == 0;
  }

  std::size_t Count(const std::string& user) { return testing::ReadIndex(MailDir() / (user + ".vyn")).records.size(); }
};

}  // namespace ostrane
