#include "smtp/CorvaneProfile.h"

#include "serverhost/ServerMessages.h"
#include "smtp/MailSession.h"

namespace ostrane {

const ServerProfile& CorvaneProfile() {
  static const ServerProfile profile = [] {
    ServerProfile p;
    p.serviceName = "CORVANE";
    p.traceWord = "Corvane";
    p.sessionTraceBufferSize = 1024;
    p.windowTitle = "Corvane Server";
    p.versionFile = "corvane";
    p.idleCheckMessage = WM_SMTP_IDLE_CHECK;
    p.sweepFirst = std::chrono::milliseconds(10000);
    p.sweepInterval = std::chrono::milliseconds(10000);
    p.idle.limitSeconds = 120;
    p.idle.longLimitState = CMailSession::kStateData;
    p.idle.longLimitSeconds = 240;
    // 421: the server closes the channel, and a message not yet acknowledged
    // stays with its sender, who sends it again later.
    p.idle.idleReply = "421 Idle Time Out\r\n";
    p.idle.forcedReply = "421 System forces timeout.\r\n";
    p.console = ConsoleNotifications{WM_SMTP_SESSION_OPENED, WM_SMTP_SESSION_CLOSED, "Adding IP to List.",
                                     "Removing IP from List"};
    p.closeSessionsAtShutdown = true;
    p.shutdownGrace = std::chrono::milliseconds(2000);
    return p;
  }();
  return profile;
}

}  // namespace ostrane
