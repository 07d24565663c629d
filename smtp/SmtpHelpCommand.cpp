// HELP: the summary of commands, or the lines of one topic.

#include "smtp/MailSession.h"

#include "smtp/MainFrame.h"

#include <array>
#include <cctype>
#include <vector>
#include <string_view>

namespace ostrane {
namespace {

struct HelpTopic {
  std::string_view word;
  std::vector<const char*> lines;
};

// Builds the table once, on first use, and keeps it static. The array size must equal the number
// of entries listed.
const std::array<HelpTopic, 13>& HelpTopics() {
  static const std::array<HelpTopic, 13> topics{{
      {"admn", {"214 ADMN <username>\r\n", "214    Logon as Admin User.\r\n"}},
      {"data",
       {"214 DATA\r\n", "214    Following text is collected as the message.\r\n", "214    End with a single dot.\r\n"}},
      {"ehlo", {"214 EHLO <hostname>\r\n", "214    Introduce yourself and request extended SMTP.\r\n"}},
      {"helo", {"214 HELO <hostname>\r\n", "214    Introduce yourself.\r\n"}},
      {"help",
       {"214 HELP <topic>\r\n", "214    The help command returns help on the topic.\r\n",
        "214    That is how you got this message.\r\n"}},
      {"mail", {"214 MAIL FROM: <sender>\r\n", "214    Specifies the sender of this mail.\r\n"}},
      {"noop", {"214 NOOP\r\n", "214    Do nothing. Return an OK.\r\n"}},
      {"pass", {"214 PASS <password>\r\n", "214    Used for login validation as Admin.\r\n"}},
      {"quit", {"214 QUIT\r\n", "214    End this session and Exit.\r\n"}},
      {"rcpt",
       {"214 RCPT TO: <recipient>\r\n", "214     Specifies the recipient.  Can be used any number of times.\r\n"}},
      {"rset", {"214 RSET\r\n", "214    Resets the system and its data buffers.\r\n"}},
      {"verb", {"214 VERB\r\n", "214    Verbose mode. Not yet implimented.\r\n"}},
      {"vrfy",
       {"214 VRFY <recipient>\r\n", "214     Verify an address.  If you want to see what it aliases\r\n",
        "214     to, use EXPN instead.\r\n"}},
  }};
  return topics;
}

}  // namespace

// Takes the argument's first word, up to the first whitespace, and lowercases it. If it names a
// topic, that topic's lines are sent, then an end line. Otherwise the general summary is sent. For
// example, "Rcpt foo" gives "rcpt": two topic lines, then "214 END of Help info.".
void CMailSession::CmdHelp() {
  std::string word;
  for (char c : argument_) {
    if (std::isspace(static_cast<unsigned char>(c))) break;
    // Characters past kWordMax are dropped while the scan goes on to the whitespace. So only the
    // first kWordMax characters of a longer word are compared.
    if (word.size() < kWordMax) word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  // A linear scan with exact comparison, so the order of the entries does not matter.
  for (const HelpTopic& topic : HelpTopics()) {
    if (topic.word != word) continue;
    // Each line already carries its 214 code and CR LF, so it is sent unchanged.
    for (const char* line : topic.lines) SendReply("%s", line);
    SendReply("214 END of Help info.\r\n");
    return;
  }
  // Reached for an empty argument or for any word that names no topic.
  SendReply("214 Welcome to Corvane v%s\r\n", frame_.Version().c_str());
  SendReply("214 Commands:\r\n");
  SendReply("214    HELO   EHLO   MAIL   RCPT   DATA\r\n");
  SendReply("214    RSET   NOOP   QUIT   HELP   VRFY\r\n");
  SendReply("214    EXPN   VERB   ADMN   PASS\r\n");
  SendReply("214 For more info use \"Help <topic>\"\r\n");
  SendReply("214 To report bugs in the implementation, write to the postmaster of this system.\r\n");
  SendReply("214 END of Help info\r\n");
}

}  // namespace ostrane
