#include "serverhost/ServerApp.h"

#include "platform/diag/ServerMessageBox.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/ProgramWindow.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/ShutdownSignals.h"
#include "platform/ipc/UserRunDir.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/loop/EventLoop.h"
#include "serverhost/DescriptorLimit.h"
#include "serverhost/TraceLog.h"

#include <csignal>
#include <filesystem>

namespace ostrane {
namespace {

constexpr std::uint32_t kServiceStopWaitHint = 10000;
constexpr std::uint32_t kServiceShutdownWaitHint = 20000;
constexpr int kStartFailed = 1;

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
  RaiseDescriptorLimit();
  if (!IsServiceCommandLine(commandLine_)) {
    // Before any other thread exists, so that every thread leaves the
    // signals to the watcher.
    WatchShutdownSignals([this] { RequestClose(); });
    return RunProgramBody();
  }

  // The dispatcher cannot start when another instance of the service runs.
  int exitCode = kStartFailed;
  bool ran = StartServiceCtrlDispatcher(
      profile_.serviceName, [this, &exitCode] { exitCode = ServiceMain(); },
      [this](std::uint32_t control) { ServiceCtrlHandler(control); });
  if (!ran) {
    if (QueryServiceStatus(profile_.serviceName).currentState != SERVICE_STOPPED) {
      ReportRunningInstance();
    } else {
      const std::string why = ipc::PrepareUserRunDir("services");
      ServerMessageBox(profile_.traceWord, why.empty() ? "Cannot start the service dispatcher." : why);
    }
    return kStartFailed;
  }
  return exitCode;
}

// Reports "running" at once (before the database or the listener are open) and
// runs the program body on this thread. When the body ends (a second instance,
// a failed start) the service reports itself stopped with the body's exit code,
// which ends the dispatcher.
int CServerApp::ServiceMain() {
  ServiceStatus status;
  status.currentState = SERVICE_RUNNING;
  status.controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  SetServiceStatus(profile_.serviceName, status);

  int exitCode = RunProgramBody();

  status.currentState = SERVICE_STOPPED;
  status.controlsAccepted = 0;
  status.win32ExitCode = static_cast<std::uint32_t>(exitCode);
  SetServiceStatus(profile_.serviceName, status);
  return exitCode;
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
  RequestClose();
}

void CServerApp::RequestClose() {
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
  int exitCode = kStartFailed;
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
  if (instanceMutex_->AlreadyExists()) {
    ReportRunningInstance();
    return false;
  }
  if (!instanceMutex_->Owned()) {
    // Without the guard a second copy could run beside this one unnoticed.
    ServerMessageBox(profile_.traceWord, instanceMutex_->Error());
    return false;
  }

  // Socket start-up: a peer that goes away while a reply is sent must give an
  // error on that send, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  mainWindow_ = MakeMainFrame();
  // The lock file goes with the process, once its window has gone.
  mainWindow_->SetBeforeExit([this] { instanceMutex_.reset(); });
  return mainWindow_->Create();
}

void CServerApp::ReportRunningInstance() const {
  std::string text = "Another instance is already running";
  // Only a window the kernel shows to belong to a running copy of this program
  // names its pid: anyone can make a window of that title.
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (auto window = ec ? std::nullopt : ipc::FindProgramWindow(profile_.windowTitle, self, false)) {
    text += " (pid " + std::to_string(window->owner.Pid()) + ")";
  }
  ServerMessageBox(profile_.traceWord, text + ".");
}

}  // namespace ostrane
