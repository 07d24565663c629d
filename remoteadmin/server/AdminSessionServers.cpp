// RESTART and STOP of the SMTP and POP3 servers. A server is stopped through
// its service (a STOP control) or, when it does not run as a service, the way
// the console stops it: its window is asked to close (the orderly shutdown, in
// which every session hears its forced reply), and the program is killed only
// when it has not ended after kStopGrace; it is started as a service when
// the registry value `Service` is 1, otherwise as a program from the executable
// beside this server. Each reply line claims only what happened: "has been
// shutdown" once the server is gone, "restarted successfully" once the new
// server listens; RESTART starts a server only once the stopped one has gone.
// The waits block only the session that asked (each session has its thread).

#include "platform/base/Paths.h"
#include "platform/diag/UniqueFd.h"
#include "platform/ipc/Process.h"
#include "platform/ipc/ProgramStop.h"
#include "platform/ipc/ProgramWindow.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/SocketOwner.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/loop/Clock.h"
#include "remoteadmin/server/AdminArguments.h"
#include "remoteadmin/server/AdminSession.h"
#include "remoteadmin/server/MainFrame.h"
#include "serverhost/ManagedServers.h"

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace ostrane::dunmere {
namespace {

using namespace std::chrono_literals;

// How long STOP and RESTART wait for the stopped server to be gone before they
// say it still runs.
constexpr std::chrono::milliseconds kStopWait = 10s;
// How long RESTART waits for the new server to listen: opening the database
// and the listener takes well under a second on an idle machine.
constexpr std::chrono::milliseconds kStartWait = 20s;
// How long a server program has for its orderly shutdown before it is killed:
// its sessions' forced replies, their lingering close and its last event rows
// take a few seconds at most.
constexpr std::chrono::milliseconds kStopGrace = 8s;
constexpr std::chrono::milliseconds kStopPoll = 50ms;

// The servers RESTART and STOP act on, by their word in any case; the remote
// administration server does not control itself.
const ManagedServer* FindControlledServer(std::string_view word) {
  const std::string lower = ToLowerAscii(word);
  for (const ManagedServer* server : {&CorvaneServer(), &SellivoServer()}) {
    if (lower == server->word) return server;
  }
  return nullptr;
}

const char* RestartFailedLine(const ManagedServer& server) {
  return &server == &CorvaneServer() ? "- Could not restart Mail Service.(Corvane)\r\n"
                                     : "- Could not restart POP Service.(Sellivo)\r\n";
}

// Neither a window another user made under the server's title nor another
// user's own copy of the server keeps it "running".
bool IsGone(const ManagedServer& server) {
  return !ipc::FindProgramWindow(server.windowTitle, ExecutableDir() / server.executable, false) &&
         QueryServiceStatus(server.serviceName).currentState == SERVICE_STOPPED;
}

bool WaitUntilGone(const ManagedServer& server) {
  const auto deadline = Clock::Get().Now() + kStopWait;
  while (!IsGone(server)) {
    if (Clock::Get().Now() >= deadline) return false;
    std::this_thread::sleep_for(kStopPoll);
  }
  return true;
}

// Whether the process started as the new server runs with its listener up
// within kStartWait. A server that cannot start (its port taken, no database)
// ends instead, having said why on its standard error.
bool WaitUntilListening(pid_t pid) {
  if (pid <= 0) return false;
  UniqueFd pidfd(ipc::OpenPidfd(pid));
  if (!pidfd) return false;  // ended already
  const auto deadline = Clock::Get().Now() + kStartWait;
  for (;;) {
    if (ipc::WaitPidfd(pidfd.Get(), 0ms)) return false;
    if (ipc::HoldsListeningTcpSocket(pid)) return !ipc::WaitPidfd(pidfd.Get(), 0ms);
    if (Clock::Get().Now() >= deadline) return false;
    std::this_thread::sleep_for(kStopPoll);
  }
}

}  // namespace

void CAdminSession::CmdRestart() { ControlServer(true); }

void CAdminSession::CmdStop() { ControlServer(false); }

void CAdminSession::ControlServer(bool restart) {
  const char* missing = restart
                            ? "- Missing Arguement.. use RESTART <arg>, where <arg> is either SELLIVO or CORVANE.\r\n"
                            : "- Missing Arguement.. use STOP <arg>, where <arg> is either SELLIVO or CORVANE.\r\n";
  if (!Meets(kFull | kLogin | kArgument, missing)) return;
  const ManagedServer* server = FindControlledServer(argument_);
  if (server == nullptr) {
    SendReply("- Unknown service \"%s\".\r\n", ToLowerAscii(argument_).c_str());
    return;
  }
  SendReply("+ Attempting to shutdown %s service....\r\n", server->displayName);
  StopServer(*server);
  const bool gone = WaitUntilGone(*server);
  if (gone) {
    SendReply("+ %s service has been shutdown....\r\n", server->displayName);
  } else {
    SendReply("- %s service is still running....\r\n", server->displayName);
  }
  if (!restart) return;

  // The reply keeps its four lines, the last one telling the outcome.
  SendReply("+ Preparing to restart %s....\r\n", server->displayName);
  if (gone && WaitUntilListening(StartServer(*server))) {
    SendReply("+ %s restarted successfully.\r\n", server->displayName);
  } else {
    SendReply("%s", RestartFailedLine(*server));
  }
}

void CAdminSession::StopServer(const ManagedServer& server) {
  if (StopNtService(server)) return;
  // Nothing happens when no such window exists.
  if (auto stop = ipc::ProgramStop::Start(server.windowTitle, ExecutableDir() / server.executable)) {
    stop->FinishWithin(kStopGrace);
  }
}

pid_t CAdminSession::StartServer(const ManagedServer& server) {
  if (frame_.ServiceFlag()) return StartNtService(server) ? QueryServiceStatus(server.serviceName).pid : 0;
  return StartProgram(ExecutableDir() / server.executable);
}

bool CAdminSession::StopNtService(const ManagedServer& server) {
  return ControlService(server.serviceName, SERVICE_CONTROL_STOP);
}

bool CAdminSession::StartNtService(const ManagedServer& server) {
  return StartService(server.serviceName, ExecutableDir() / server.executable);
}

}  // namespace ostrane::dunmere
