// The console program itself: a termination signal closes its window the
// orderly way, leaving neither its window endpoint nor its instance lock, and a
// start after the program was killed outright takes over what it left.

#include "console/tests/ConsoleTestFixture.h"
#include "platform/base/Paths.h"
#include "platform/ipc/UserRunDir.h"
#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/ServerMessages.h"
#include "testing/TestEnvironment.h"

#include <QProcess>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

namespace ostrane::console {
namespace {

class VynProcessTest : public testsupport::ConsoleTest {
 protected:
  // Starts vyn on the offscreen platform and waits until its window is registered.
  std::unique_ptr<QProcess> Start() {
    auto vyn = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    vyn->setProcessEnvironment(environment);
    vyn->start(QString::fromStdString((testing::BinDir() / "vyn").string()), {});
    EXPECT_TRUE(vyn->waitForStarted(10000));
    // Watched in the directory, not looked up: a lookup would itself remove
    // endpoints whose owner has gone.
    const qint64 pid = vyn->processId();
    EXPECT_TRUE(QTest::qWaitFor([&] { return EndpointFilesOf(pid) == 2; }, 20000))
        << vyn->readAllStandardError().toStdString();
    return vyn;
  }

  // The endpoint files (socket and record) in the run directory that belong to `pid`.
  static int EndpointFilesOf(qint64 pid) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(RunDir() / "windows", ec)) {
      // Named "<title>@<hash>@<pid>@<sequence>" with a suffix.
      if (entry.path().filename().string().find("@" + std::to_string(pid) + "@") != std::string::npos) ++count;
    }
    return count;
  }

  static std::filesystem::path LockFile() {
    return ipc::UserRunDir() / "locks" / (SafeObjectName("Prevent2ndInst_OSTRANE") + ".lock");
  }
};

TEST_F(VynProcessTest, TerminationSignalsCloseTheWindowAndLeaveNoEndpointOrLock) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    auto vyn = Start();
    const qint64 pid = vyn->processId();
    ASSERT_TRUE(std::filesystem::exists(LockFile()));
    ASSERT_GT(EndpointFilesOf(pid), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), signal), 0);
    ASSERT_TRUE(vyn->waitForFinished(10000));
    EXPECT_EQ(vyn->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vyn->exitCode(), 0) << vyn->readAllStandardError().toStdString();
    EXPECT_EQ(EndpointFilesOf(pid), 0);
    EXPECT_FALSE(std::filesystem::exists(LockFile()));
    EXPECT_FALSE(FindWindow(kConsoleWindowTitle).has_value());
  }
}

TEST_F(VynProcessTest, AStartAfterSigkillTakesOverTheStaleEndpointAndLock) {
  auto killed = Start();
  const qint64 killedPid = killed->processId();
  ASSERT_EQ(::kill(static_cast<pid_t>(killedPid), SIGKILL), 0);
  ASSERT_TRUE(killed->waitForFinished(10000));
  ASSERT_GT(EndpointFilesOf(killedPid), 0);  // left behind
  ASSERT_TRUE(std::filesystem::exists(LockFile()));

  auto next = Start();
  EXPECT_EQ(EndpointFilesOf(killedPid), 0);
  auto window = FindWindow(kConsoleWindowTitle);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->ownerPid, next->processId());
  ASSERT_EQ(::kill(static_cast<pid_t>(next->processId()), SIGTERM), 0);
  ASSERT_TRUE(next->waitForFinished(10000));
  EXPECT_EQ(next->exitCode(), 0);
  EXPECT_FALSE(std::filesystem::exists(LockFile()));
}

}  // namespace
}  // namespace ostrane::console
