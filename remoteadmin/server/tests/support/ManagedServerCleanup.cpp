#include "remoteadmin/server/tests/support/ManagedServerCleanup.h"

#include "platform/ipc/Process.h"
#include "platform/ipc/Service.h"
#include "testing/TestEnvironment.h"

#include <chrono>

namespace ostrane::dunmere::testing {

void EndManagedServers() {
  const auto bin = ostrane::testing::BinDir();
  TerminateProgramByWindow("Corvane Server", bin / "corvane");
  TerminateProgramByWindow("Sellivo Server", bin / "sellivo");
  TerminateProgramByWindow("Corvane Server", ostrane::testing::TestBinDir() / "dunmere_stubborn_server");
  for (const char* service : {"CORVANE", "SELLIVO"}) {
    pid_t pid = QueryServiceStatus(service).pid;
    // A pid of zero or less means no process to wait for.
    if (pid > 0) {
      ipc::WaitForProcessExit(pid, std::chrono::seconds(5));
    }
  }
}

}  // namespace ostrane::dunmere::testing
