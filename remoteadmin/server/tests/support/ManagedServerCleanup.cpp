#include "remoteadmin/server/tests/support/ManagedServerCleanup.h"

#include "platform/ipc/Process.h"
#include "platform/ipc/Service.h"

#include <chrono>

namespace ostrane::dunmere::testing {

void EndManagedServers() {
  for (const char* title : {"Corvane Server", "Sellivo Server"}) TerminateProgramByWindow(title);
  for (const char* service : {"CORVANE", "SELLIVO"}) {
    pid_t pid = QueryServiceStatus(service).pid;
    if (pid > 0) {
      ipc::WaitForProcessExit(pid, std::chrono::seconds(5));
    }
  }
}

}  // namespace ostrane::dunmere::testing
