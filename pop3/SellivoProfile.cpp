#include "pop3/SellivoProfile.h"

#include "pop3/POPSession.h"
#include "serverhost/ServerMessages.h"

namespace ostrane {

const ServerProfile& SellivoProfile() {
  static const ServerProfile profile = [] {
    ServerProfile p;
    p.serviceName = "SELLIVO";
    p.traceWord = "Sellivo";
    p.sessionTraceBufferSize = 512;
    p.windowTitle = "Sellivo Server";
    p.versionFile = "sellivo";
    p.idleCheckMessage = WM_IDLE_CHECK;
    p.sweepFirst = std::chrono::milliseconds(4500);
    p.sweepInterval = std::chrono::milliseconds(30000);
    p.idle.limitSeconds = 120;
    p.idle.exemptState = CPOPSession::POP_STATE_SENDING;
    // A timed-out session is closed without a reply, as POP3 clients expect:
    // any line would be read as the answer to the client's next command. The
    // forced reply at shutdown says the session failed.
    p.idle.idleReply = "";
    p.idle.forcedReply = "-ERR System forces timeout.\r\n";
    p.console = ConsoleNotifications{WM_POP3_SESSION_OPENED, WM_POP3_SESSION_CLOSED, "Adding IP to list.",
                                     "Removing IP from List."};
    // A stop lets sessions finish what they are doing (a rewrite at QUIT), with
    // the forced reply, within the shutdown's bounded wait.
    p.closeSessionsAtShutdown = true;
    return p;
  }();
  return profile;
}

}  // namespace ostrane
