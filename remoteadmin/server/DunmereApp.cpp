#include "remoteadmin/server/DunmereApp.h"

#include "platform/diag/Registry.h"
#include "remoteadmin/server/DunmereProfile.h"
#include "remoteadmin/server/MainFrame.h"

namespace ostrane::dunmere {

CDunmereApp::CDunmereApp() : CServerApp(DunmereProfile()) {}

bool CDunmereApp::ReadServiceFlag() { return RegQueryDword(kSuiteKey, "Service") == 1u; }

// Runs after the single-instance guard, so a second instance reads nothing.
std::unique_ptr<CServerFrame> CDunmereApp::MakeMainFrame() {
  return std::make_unique<CMainFrame>(Profile(), DebugMode(), ReadServiceFlag());
}

}  // namespace ostrane::dunmere
