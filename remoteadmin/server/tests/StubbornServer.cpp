// A stand-in for the SMTP server run as the service "CORVANE" that registers
// the server's window and ignores every control, so a stop request never ends
// it. Only a kill does.

#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"

#include <unistd.h>

int main() {
  using namespace ostrane;
  StartServiceCtrlDispatcher(
      "CORVANE",
      [] {
        ServiceStatus status;
        status.currentState = SERVICE_RUNNING;
        status.controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
        SetServiceStatus("CORVANE", status);
        WindowEndpoint window("Corvane Server");
        for (;;) pause();
      },
      [](std::uint32_t) {});
  return 0;
}
