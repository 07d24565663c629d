// HELP: the general text, or the text of one of ten topics.

#include "remoteadmin/server/AdminArguments.h"
#include "remoteadmin/server/AdminSession.h"

#include <vector>
#include <string_view>

namespace ostrane::dunmere {
namespace {

// Where the general text tells administrators to report bugs.
constexpr char kSupportAddress[] = "postmaster@localhost";

// One help topic: the lowercase word that selects it and the reply lines sent for it, each already
// ending in CRLF.
struct HelpTopic {
  std::string_view word;
  std::vector<const char*> lines;
};

// Searched in this order by CmdHelp against the lowercased argument, so each word here must be
// lowercase or it can never match; STOP is listed in the general text but has no entry, so HELP
// STOP gets the general text.
const HelpTopic kHelpTopics[] = {
    {"user", {"+ USER <username>\r\n", "+    Log in as Administrator User.\r\n"}},
    {"help",
     {"+ HELP <topic>\r\n", "+    The help command returns help on the topic.\r\n",
      "+    That is how you got this message.\r\n"}},
    {"noop", {"+ NOOP\r\n", "+    Do nothing. Return an OK.\r\n"}},
    {"pass", {"+ PASS <password>\r\n", "+    Used for login validation as Admin.\r\n"}},
    {"quit", {"+ QUIT\r\n", "+    End this session and Exit.\r\n"}},
    {"rset", {"+ RSET\r\n", "+    Resets the system and its data buffers.\r\n"}},
    {"domain",
     {"+ DOMAIN <#>\r\n", "+    Selects which domain you wish to work on.(In multi-domain environments)\r\n",
      "+    DOMAIN by itself without a number LISTS all possible domains you may edit.\r\n"}},
    {"adduser",
     {"+ ADDUSER <username> <password> <#>\r\n",
      "+    Adds a user if one doesn't exist in the selected domain \r\n",
      "+    by the given username. # is either one(1) or zero(0)... \r\n",
      "+    to either disable(1) or enable(0) the account\r\n"}},
    {"chpass", {"+ CHPASS <username> <password>\r\n", "+    Changes the password of <username> to <password>.\r\n"}},
    {"restart",
     {"+ RESTART <service>\r\n", "+    Starts or restarts a service. Possible services are SELLIVO and CORVANE.\r\n"}},
};

}  // namespace

void CAdminSession::CmdHelp() {
  // Only the first word counts, folded to lowercase, so "HELP Domain extra" shows the domain
  // topic.
  std::string topic = ToLowerAscii(FirstWord(argument_));
  for (const HelpTopic& help : kHelpTopics) {
    if (help.word != topic) continue;
    // Each line goes through "%s" so a percent sign in the help text is sent as it stands rather
    // than read as a format.
    for (const char* line : help.lines) SendReply("%s", line);
    SendReply("+ END of Help info.\r\n");
    return;
  }
  // Reached when nothing matched, including an empty argument or an unknown word.
  SendReply("+ Welcome to Dunmere v%s\r\n", version_.c_str());
  for (const char* line : {"+ Commands:\r\n", "+    USER    PASS    DOMAIN  ADDUSER  \r\n",
                           "+    RSET    NOOP    QUIT    HELP\r\n", "+    CHPASS  RESTART STOP\r\n", "+    \r\n",
                           "+ For more info use \"Help <topic>\"\r\n"}) {
    SendReply("%s", line);
  }
  SendReply("+ To report bugs in Dunmere email: %s\r\n", kSupportAddress);
  SendReply("+ END of Help info\r\n");
}

}  // namespace ostrane::dunmere
