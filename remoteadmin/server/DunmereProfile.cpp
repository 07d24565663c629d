#include "remoteadmin/server/DunmereProfile.h"

#include "serverhost/ServerMessages.h"

namespace ostrane::dunmere {

const ServerProfile& DunmereProfile() {
  static const ServerProfile profile = [] {
    ServerProfile p;
    p.serviceName = "DUNMERE";
    p.traceWord = "Dunmere";
    p.sessionTraceBufferSize = 512;
    p.windowTitle = "Dunmere Server";
    p.versionFile = "dunmere";
    p.idleCheckMessage = WM_IDLE_CHECK;
    p.sweepFirst = std::chrono::milliseconds(4500);
    p.sweepInterval = std::chrono::milliseconds(30000);
    p.idle.limitSeconds = 240;
    p.idle.idleReply = "+OK Idle Time Out\r\n";
    p.idle.forcedReply = "+OK System forces timeout.\r\n";
    // A stop lets sessions finish what they are doing (a rewrite at QUIT), with
    // the forced reply, within the shutdown's bounded wait.
    p.closeSessionsAtShutdown = true;
    return p;
  }();
  return profile;
}

}  // namespace ostrane::dunmere
