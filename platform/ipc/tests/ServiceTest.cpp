/*
 * Drives a helper program as the service CORVANE through StartService, ControlService and
 * QueryServiceStatus, checking the status reported at each state. The fixture sets environment
 * variables for the helper: the service name, a log file where each control received is written as
 * a line, and an exit delay. Tests start the service with StartRunning, send controls or signals,
 * and follow the state until the process is gone. The destructor kills any service process still
 * reported, so no test inherits a running service.
 */
#include "platform/ipc/Service.h"

#include "platform/ipc/ServiceFiles.h"
#include "platform/ipc/tests/IpcTestSupport.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ipc::testsupport::HelperProgram;
using ipc::testsupport::ProcessRuns;
using ipc::testsupport::ReadFile;
using ipc::testsupport::WaitUntil;

constexpr const char* kService = "CORVANE";

// Compares every field, so a test can check that controls the service ignores leave its whole
// status unchanged.
bool operator==(const ServiceStatus& a, const ServiceStatus& b) {
  return a.serviceType == b.serviceType && a.currentState == b.currentState &&
         a.controlsAccepted == b.controlsAccepted && a.win32ExitCode == b.win32ExitCode &&
         a.serviceExitCode == b.serviceExitCode && a.checkPoint == b.checkPoint &&
         a.waitHint == b.waitHint && a.pid == b.pid;
}

class ServiceTest : public ::testing::Test {
 protected:
  // env_ is declared before the ScopedEnv members, so its root already exists when log_ builds its
  // path from it.
  ServiceTest()
      : service_("OSTRANE_TEST_SERVICE", kService),
        log_("OSTRANE_TEST_LOG", (env_.root() / "controls.txt").string()),
        delay_("OSTRANE_TEST_EXIT_DELAY_MS", "300") {}
  ~ServiceTest() override {
    // Never leave a helper service behind.
    pid_t pid = QueryServiceStatus(kService).pid;
    if (pid > 0) kill(pid, SIGKILL);
  }

  // Starts the helper as the service and waits until it reports RUNNING.
  ServiceStatus StartRunning() {
    EXPECT_TRUE(StartService(kService, HelperProgram()));
    ServiceStatus status;
    // status keeps the last value read, so the caller gets the RUNNING status together with its
    // pid.
    EXPECT_TRUE(WaitUntil([&] { return (status = QueryServiceStatus(kService)).currentState == SERVICE_RUNNING; }));
    return status;
  }

  // Waits for the stop to show as STOP_PENDING with `waitHint`, then for the process to go.
  void ExpectStopPendingUntilGone(pid_t pid, std::uint32_t waitHint) {
    ServiceStatus pending;
    // The first state other than RUNNING must be STOP_PENDING, carrying the control's wait hint
    // and the same pid.
    ASSERT_TRUE(WaitUntil([&] { return (pending = QueryServiceStatus(kService)).currentState != SERVICE_RUNNING; }));
    EXPECT_EQ(pending.currentState, SERVICE_STOP_PENDING);
    EXPECT_EQ(pending.waitHint, waitHint);
    EXPECT_EQ(pending.pid, pid);
    ASSERT_TRUE(WaitUntil([&] {
      ServiceStatus now = QueryServiceStatus(kService);
      if (now.currentState == SERVICE_STOPPED) return true;
      // Until the process has gone the state stays STOP_PENDING.
      EXPECT_EQ(now.currentState, SERVICE_STOP_PENDING);
      EXPECT_EQ(now.waitHint, waitHint);
      return false;
    }));
    // Once the state is STOPPED, the status names no pid.
    EXPECT_EQ(QueryServiceStatus(kService).pid, 0);
    // ProcessRuns counts a zombie as ended, so this wait does not depend on anyone reaping the
    // process.
    EXPECT_TRUE(WaitUntil([&] { return !ProcessRuns(pid); }, std::chrono::seconds(20)));
  }

  ostrane::testing::IsolatedRunEnvironment env_;
  ostrane::testing::ScopedEnv service_;
  ostrane::testing::ScopedEnv log_;
  ostrane::testing::ScopedEnv delay_;
};

TEST_F(ServiceTest, RunsWithItsPidAndIgnoresPauseAndInterrogate) {
  const ServiceStatus running = StartRunning();
  EXPECT_GT(running.pid, 0);
  EXPECT_TRUE(ProcessRuns(running.pid));
  EXPECT_EQ(running.serviceType, 0x110u);
  EXPECT_EQ(running.controlsAccepted, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN);
  EXPECT_EQ(running.waitHint, 0u);
  EXPECT_FALSE(StartService(kService, HelperProgram()));  // already runs

  EXPECT_TRUE(ControlService(kService, SERVICE_CONTROL_PAUSE));
  EXPECT_TRUE(ControlService(kService, SERVICE_CONTROL_INTERROGATE));
  // The helper logs each control as "control N" in the order received. With both lines present,
  // the equality below shows that both controls were taken and ignored.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(env_.root() / "controls.txt") == "control 2\ncontrol 4\n"; }));
  EXPECT_TRUE(QueryServiceStatus(kService) == running);
  EXPECT_TRUE(ProcessRuns(running.pid));
}

TEST_F(ServiceTest, StopAndShutdownArePendingWithTheirWaitHintsUntilTheProcessIsGone) {
  struct Case {
    std::uint32_t control;
    std::uint32_t waitHint;
  };
  // Each case starts a fresh service once the previous one has gone, and expects that control's
  // own wait hint while pending: 10000 for stop, 20000 for shutdown.
  for (const Case& c : {Case{SERVICE_CONTROL_STOP, 10000}, Case{SERVICE_CONTROL_SHUTDOWN, 20000}}) {
    SCOPED_TRACE(c.control);
    const ServiceStatus running = StartRunning();
    EXPECT_TRUE(ControlService(kService, c.control));
    ExpectStopPendingUntilGone(running.pid, c.waitHint);
    EXPECT_FALSE(ControlService(kService, c.control));  // nothing runs to take it
  }
}

TEST_F(ServiceTest, SigtermActsAsStop) {
  const ServiceStatus running = StartRunning();
  // SIGTERM follows the same course as the stop control, with the 10000 wait hint, and the helper
  // logs it as control 1.
  ASSERT_EQ(kill(running.pid, SIGTERM), 0);
  ExpectStopPendingUntilGone(running.pid, 10000);
  EXPECT_EQ(ReadFile(env_.root() / "controls.txt"), "control 1\n");
}

TEST_F(ServiceTest, StartRightAfterStopRestartsTheService) {
  const ServiceStatus first = StartRunning();
  ASSERT_TRUE(ControlService(kService, SERVICE_CONTROL_STOP));
  // Starting while the first process is still STOP_PENDING must still yield a new RUNNING service
  // with another pid, by which time the first process is gone.
  ASSERT_TRUE(WaitUntil([&] { return QueryServiceStatus(kService).currentState == SERVICE_STOP_PENDING; }));
  const ServiceStatus second = StartRunning();
  EXPECT_NE(second.pid, first.pid);
  EXPECT_FALSE(ProcessRuns(first.pid));
}

TEST_F(ServiceTest, DispatcherReturnsOnceTheServiceReportsStopped) {
  // With this variable the helper reports STOPPED itself, and both the control and status files
  // are gone once its process has ended.
  ostrane::testing::ScopedEnv reportStopped("OSTRANE_TEST_REPORT_STOPPED", "1");
  const ServiceStatus running = StartRunning();
  ASSERT_TRUE(ControlService(kService, SERVICE_CONTROL_STOP));
  ASSERT_TRUE(WaitUntil([&] { return !ProcessRuns(running.pid); }));
  EXPECT_EQ(QueryServiceStatus(kService).currentState, SERVICE_STOPPED);
  EXPECT_FALSE(std::filesystem::exists(ipc::ServiceControlPath(kService)));
  EXPECT_FALSE(std::filesystem::exists(ipc::ServiceStatusPath(kService)));
}

TEST_F(ServiceTest, LeftoverStatusOfAKilledServiceReadsAsStopped) {
  const ServiceStatus running = StartRunning();
  kill(running.pid, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return !ProcessRuns(running.pid); }));
  ASSERT_TRUE(std::filesystem::exists(ipc::ServiceStatusPath(kService)));  // says RUNNING

  // The status file left by the killed process is read as STOPPED with pid 0, and a stop control
  // finds nothing to take it.
  const ServiceStatus stopped = QueryServiceStatus(kService);
  EXPECT_EQ(stopped.currentState, SERVICE_STOPPED);
  EXPECT_EQ(stopped.pid, 0);
  EXPECT_FALSE(ControlService(kService, SERVICE_CONTROL_STOP));
  StartRunning();  // the leftovers do not stand in the way
}

TEST_F(ServiceTest, StartFailsForAProgramThatCannotRun) {
  EXPECT_FALSE(StartService(kService, env_.root() / "missing"));
  EXPECT_FALSE(StartService(kService, "/bin/true", 5s));  // ends without taking the lock
  EXPECT_EQ(QueryServiceStatus(kService).currentState, SERVICE_STOPPED);
  EXPECT_FALSE(SetServiceStatus(kService, ServiceStatus{}));  // this process runs no service
}

}  // namespace
}  // namespace ostrane
