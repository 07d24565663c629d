#include "platform/ipc/Process.h"
#include "platform/ipc/ProgramStop.h"
#include "platform/ipc/ProgramWindow.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"

#include "platform/ipc/tests/IpcTestSupport.h"
#include "testing/OtherUser.h"
#include "testing/TestEnvironment.h"

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ostrane {
namespace {

using ipc::testsupport::ChildProcess;
using ipc::testsupport::HelperProgram;
using ipc::testsupport::ProcessRuns;
using ipc::testsupport::ReadFile;
using ipc::testsupport::WaitUntil;

class ProgramControlTest : public ::testing::Test {
 protected:
  ostrane::testing::IsolatedRunEnvironment env_;
};

TEST_F(ProgramControlTest, StartedProgramIsKilledThroughItsWindow) {
  const pid_t pid = StartProgram(HelperProgram(), {"idle-window", "Sellivo Server"});
  ASSERT_GT(pid, 0);
  std::optional<WindowRef> window;
  ASSERT_TRUE(WaitUntil([&] { return (window = FindWindow("Sellivo Server")).has_value(); }));
  EXPECT_EQ(window->ownerPid, pid);
  EXPECT_EQ(getsid(pid), pid);  // a session of its own

  EXPECT_TRUE(TerminateProgramByWindow("SELLIVO server", HelperProgram()));
  EXPECT_FALSE(ProcessRuns(pid));  // gone by the time the call returns
  EXPECT_FALSE(FindWindow("Sellivo Server"));
  EXPECT_FALSE(TerminateProgramByWindow("Sellivo Server", HelperProgram()));
}

TEST_F(ProgramControlTest, ProgramThatCannotStartGivesZero) {
  EXPECT_EQ(StartProgram(env_.root() / "missing"), 0);
  EXPECT_EQ(StartProgram("true"), 0);  // never searched for in PATH
}

// The run directory is shared by every local user, who can bind a socket there
// under any title whose name claims any pid. Only a window whose owner the
// kernel shows holding its socket, of the user owning the socket and running
// the expected program, is ever asked to close or signalled.
class ForgedWindowTest : public ProgramControlTest {
 protected:
  void SetUp() override { ostrane::testing::ShareRunDirectory(env_); }
};

TEST_F(ForgedWindowTest, AForgedWindowNeverGetsItsNamedProcessSignalled) {
  const auto log = env_.root() / "window.log";
  ChildProcess server({"window", "Sellivo Server", log.string()});
  ASSERT_TRUE(WaitUntil([] { return FindWindow("Sellivo Server").has_value(); }));
  const pid_t sleeper = StartProgram("/bin/sleep", {"600"});
  ASSERT_GT(sleeper, 0);

  struct Claim {
    const char* whose;
    pid_t pid;
  };
  for (const Claim& claim : {Claim{"a root process", sleeper}, Claim{"the server itself", server.pid()},
                             Claim{"this test", ::getpid()}}) {
    SCOPED_TRACE(claim.whose);
    ostrane::testing::ForgedWindow forged("Sellivo Server", claim.pid);
    ASSERT_EQ(FindWindow("Sellivo Server")->endpoint, forged.Path());  // the newest by its record
    auto found = ipc::FindProgramWindow("SELLIVO server", HelperProgram());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->owner.Pid(), server.pid());
    EXPECT_NE(found->window.endpoint, forged.Path());
  }
  // The real window, of another program than the one expected, does not count either.
  EXPECT_FALSE(ipc::FindProgramWindow("Sellivo Server", ostrane::testing::BinDir() / "sellivo"));

  {
    ostrane::testing::ForgedWindow forged("Sellivo Server", sleeper);
    auto stop = ipc::ProgramStop::Start("Sellivo Server", HelperProgram());
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->Pid(), server.pid());
    EXPECT_FALSE(stop->FinishWithin(std::chrono::seconds(10)));  // ended on its WM_CLOSE
    EXPECT_EQ(ReadFile(log), "16 0 0\n");

    // Only the forged window is left: there is nothing to stop.
    EXPECT_EQ(ipc::ProgramStop::Start("Sellivo Server", HelperProgram()), nullptr);
    EXPECT_FALSE(TerminateProgramByWindow("Sellivo Server", HelperProgram()));
  }
  EXPECT_TRUE(ProcessRuns(sleeper));
  const int pidfd = ipc::OpenPidfd(sleeper);
  ipc::SignalPidfd(pidfd, SIGKILL);
  ::close(pidfd);
}

// Another user may run the program too: its copy is that user's, and a
// program controls its own user's copies only. Neither an older nor a newer
// copy of nobody's is found, asked to close or signalled.
TEST_F(ForgedWindowTest, AnotherUsersCopyIsNeverTakenForThisUsers) {
  ostrane::testing::OtherUserProcess older({HelperProgram().string(), "idle-window", "Sellivo Server"});
  ASSERT_TRUE(WaitUntil([&] { return FindWindow("Sellivo Server")->ownerPid == older.Pid(); }));
  EXPECT_FALSE(ipc::FindProgramWindow("Sellivo Server", HelperProgram()));
  EXPECT_EQ(ipc::ProgramStop::Start("Sellivo Server", HelperProgram()), nullptr);
  EXPECT_FALSE(TerminateProgramByWindow("Sellivo Server", HelperProgram()));

  ChildProcess ours({"idle-window", "Sellivo Server"});
  ASSERT_TRUE(WaitUntil([&] { return FindWindow("Sellivo Server")->ownerPid == ours.pid(); }));
  ostrane::testing::OtherUserProcess newer({HelperProgram().string(), "idle-window", "Sellivo Server"});
  ASSERT_TRUE(WaitUntil([&] { return FindWindow("Sellivo Server")->ownerPid == newer.Pid(); }));
  auto found = ipc::FindProgramWindow("Sellivo Server", HelperProgram());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->owner.Pid(), ours.pid());
  EXPECT_TRUE(TerminateProgramByWindow("Sellivo Server", HelperProgram()));
  EXPECT_FALSE(ProcessRuns(ours.pid()));
  EXPECT_FALSE(TerminateProgramByWindow("Sellivo Server", HelperProgram()));
  EXPECT_TRUE(ProcessRuns(older.Pid()));
  EXPECT_TRUE(ProcessRuns(newer.Pid()));
}

}  // namespace
}  // namespace ostrane
