/*
 * Tests ServerStop, which finds a server's window by title, asks it to close, and kills the
 * process when it has not ended within Durations::serverStopGrace. ScopedDurations sets the grace
 * for a single test. StopAndWait runs the event loop until the finished signal reports whether the
 * server was killed, then until the object has deleted itself.
 */
#include "platform/gui/Durations.h"
#include "platform/gui/ServerStop.h"
#include "platform/ipc/tests/IpcTestSupport.h"
#include "platform/ipc/WindowEndpoint.h"
#include "testing/TestEnvironment.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace ostrane::gui {
namespace {

using ipc::testsupport::ChildProcess;
using ipc::testsupport::ReadFile;
using ipc::testsupport::WaitUntil;

class ServerStopTest : public ::testing::Test {
 protected:
  // Stops the server and runs the event loop until it reports; the result is
  // `killed`, and whether a timer of the GUI thread fired during the wait.
  struct Outcome {
    bool killed = false;
    bool timerFiredWhileWaiting = false;
  };
  Outcome StopAndWait(const std::string& title) {
    Outcome outcome;
    // The QPointer becomes null once ServerStop deletes itself, which the second wait below relies
    // on.
    QPointer<ServerStop> stop = ServerStop::Start(title);
    EXPECT_NE(stop, nullptr);
    if (!stop) return outcome;
    QSignalSpy finished(stop.data(), &ServerStop::finished);
    // The 20 ms timer records whether the stop was still pending when it fired. True shows that
    // waiting for the grace did not block the GUI thread.
    QTimer::singleShot(20, [&] { outcome.timerFiredWhileWaiting = finished.isEmpty(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000));
    if (!finished.isEmpty()) outcome.killed = finished[0][0].toBool();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stop.isNull(); }, 20000));  // it deletes itself
    return outcome;
  }

  testing::IsolatedRunEnvironment run;
};

TEST_F(ServerStopTest, AServerThatEndsOnCloseIsNotKilled) {
  Durations longGrace;
  longGrace.serverStopGrace = std::chrono::seconds(30);
  ScopedDurations durations(longGrace);
  const auto log = run.root() / "window.log";
  ChildProcess server({"window", "Corvane Server", log.string()});
  ASSERT_TRUE(WaitUntil([] { return FindWindow("Corvane Server").has_value(); }));

  // The lowercase title still reaches the window registered with capitals, so the title match
  // ignores case.
  const Outcome outcome = StopAndWait("corvane server");
  EXPECT_FALSE(outcome.killed);
  EXPECT_EQ(ReadFile(log), "16 0 0\n");  // WM_CLOSE reached it
  EXPECT_EQ(server.WaitExit(std::chrono::seconds(5)), 0);
}

TEST_F(ServerStopTest, AServerThatIgnoresCloseIsKilledAfterTheGrace) {
  Durations shortGrace;
  shortGrace.serverStopGrace = std::chrono::milliseconds(300);
  ScopedDurations durations(shortGrace);
  ChildProcess server({"idle-window", "Sellivo Server"});
  ASSERT_TRUE(WaitUntil([] { return FindWindow("Sellivo Server").has_value(); }));

  const Outcome outcome = StopAndWait("Sellivo Server");
  EXPECT_TRUE(outcome.killed);
  EXPECT_TRUE(outcome.timerFiredWhileWaiting);
  auto status = server.WaitExit(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value());
  // Once the 300 ms grace has passed, the process ends by SIGKILL rather than by a normal exit.
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
}

TEST_F(ServerStopTest, NothingToStopWithoutTheWindow) {
  EXPECT_EQ(ServerStop::Start("Dunmere Server"), nullptr);
}

}  // namespace
}  // namespace ostrane::gui
