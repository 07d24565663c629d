#include "serverhost/ServerApp.h"

#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/Service.h"
#include "platform/loop/EventLoop.h"
#include "serverhost/TraceLog.h"

#include <csignal>

namespace ostrane {
namespace {

constexpr std::uint32_t kServiceStopWaitHint = 10000;
constexpr std::uint32_t kServiceShutdownWaitHint = 20000;

std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace

CServerApp::CServerApp(const ServerProfile& profile) : profile_(profile) {}

CServerApp::~CServerApp() = default;

bool CServerApp::DebugMode() const { return IsDebugCommandLine(commandLine_); }

int CServerApp::Main(int argc, char** argv) {
  commandLine_ = JoinArguments(argc, argv);
  SetTraceIdentity(profile_.traceWord, profile_.sessionTraceBufferSize);
  if (!IsServiceCommandLine(commandLine_)) return RunProgramBody();

  // A dispatcher that cannot start (another instance of the service runs) ends
  // the program silently.
  bool ran = StartServiceCtrlDispatcher(
      profile_.serviceName, [this] { ServiceMain(); },
      [this](std::uint32_t control) { ServiceCtrlHandler(control); });
  return ran ? 0 : 1;
}

// Reports "running" at once (before the database or the listener are open) and
// runs the program body on this thread. When the body ends (a second instance)
// the service reports itself stopped, which ends the dispatcher.
void CServerApp::ServiceMain() {
  ServiceStatus status;
  status.currentState = SERVICE_RUNNING;
  status.controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  SetServiceStatus(profile_.serviceName, status);

  int exitCode = RunProgramBody();

  status.currentState = SERVICE_STOPPED;
  status.controlsAccepted = 0;
  status.win32ExitCode = static_cast<std::uint32_t>(exitCode);
  SetServiceStatus(profile_.serviceName, status);
}

// STOP and SHUTDOWN report STOP_PENDING and close the main window, which ends
// the process; the state stays STOP_PENDING until the process has gone. Other
// controls change nothing and report nothing.
void CServerApp::ServiceCtrlHandler(std::uint32_t control) {
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_SHUTDOWN) return;
  ServiceStatus status;
  status.currentState = SERVICE_STOP_PENDING;
  status.controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  status.waitHint = control == SERVICE_CONTROL_STOP ? kServiceStopWaitHint : kServiceShutdownWaitHint;
  SetServiceStatus(profile_.serviceName, status);

  std::lock_guard<std::mutex> lock(windowMutex_);
  if (publishedWindow_ != nullptr) {
    publishedWindow_->PostClose();
  } else {
    closeRequested_ = true;
  }
}

void CServerApp::PublishMainWindow() {
  std::lock_guard<std::mutex> lock(windowMutex_);
  publishedWindow_ = mainWindow_.get();
  if (closeRequested_) publishedWindow_->PostClose();
}

int CServerApp::RunProgramBody() {
  EventLoop loop;
  int exitCode = 0;
  if (InitInstance()) {
    PublishMainWindow();
    exitCode = loop.Run();
  }
  // The window goes before the loop it is registered with.
  std::lock_guard<std::mutex> lock(windowMutex_);
  publishedWindow_ = nullptr;
  mainWindow_.reset();
  return exitCode;
}

bool CServerApp::InitInstance() {
  instanceMutex_ = std::make_unique<NamedMutex>(profile_.MutexName());
  if (instanceMutex_->AlreadyExists()) return false;

  // Socket start-up: a peer that goes away while a reply is sent must give an
  // error on that send, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  mainWindow_ = MakeMainFrame();
  return mainWindow_->Create();
}

}  // namespace ostrane
