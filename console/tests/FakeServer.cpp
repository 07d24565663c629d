// A stand-in for a server program, copied by the tests under the name of a server
// ("corvane", "sellivo", "dunmere") into a directory of their own. Its name picks
// the window title and service name it uses. Each start appends "start PID" to
// <name>.log beside it. Without arguments it registers the window and ends on
// WM_CLOSE ("close" in the log), unless <name>.ignore-close exists beside it;
// with "-s" it runs as the service and ends on its STOP control.
#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <unistd.h>

using namespace ostrane;

namespace {

std::filesystem::path Self() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::string Name() { return Self().filename().string(); }

void Log(const std::string& line) {
  std::ofstream(Self().parent_path() / (Name() + ".log"), std::ios::app) << line << std::endl;
}

std::string Title() {
  std::string title = Name() + " Server";
  title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
  return title;
}

std::string ServiceName() {
  std::string name = Name();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

int RunWindow() {
  WindowEndpoint endpoint(Title());
  const bool ignoreClose = std::filesystem::exists(Self().parent_path() / (Name() + ".ignore-close"));
  for (;;) {
    pollfd readable{endpoint.Fd(), POLLIN, 0};
    ::poll(&readable, 1, -1);
    Msg m;
    while (endpoint.Receive(m)) {
      if (m.message == WM_CLOSE && !ignoreClose) {
        Log("close");
        return 0;
      }
    }
  }
}

void ServiceMain() {
  ServiceStatus status;
  status.currentState = SERVICE_RUNNING;
  status.controlsAccepted = SERVICE_ACCEPT_STOP;
  SetServiceStatus(ServiceName(), status);
}

void ServiceHandler(std::uint32_t control) {
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_SHUTDOWN) return;
  ServiceStatus stopped;
  stopped.currentState = SERVICE_STOPPED;
  SetServiceStatus(ServiceName(), stopped);
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  Log("start " + std::to_string(::getpid()));
  if (argc == 2 && std::string(argv[1]) == "-s") {
    return StartServiceCtrlDispatcher(ServiceName(), ServiceMain, ServiceHandler) ? 0 : 2;
  }
  return argc == 1 ? RunWindow() : 64;
}
