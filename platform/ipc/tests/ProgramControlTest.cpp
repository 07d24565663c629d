#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"

#include "platform/ipc/tests/IpcTestSupport.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

namespace ostrane {
namespace {

using ipc::testsupport::HelperProgram;
using ipc::testsupport::ProcessRuns;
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

  EXPECT_TRUE(TerminateProgramByWindow("SELLIVO server"));
  EXPECT_FALSE(ProcessRuns(pid));  // gone by the time the call returns
  EXPECT_FALSE(FindWindow("Sellivo Server"));
  EXPECT_FALSE(TerminateProgramByWindow("Sellivo Server"));
}

TEST_F(ProgramControlTest, ProgramThatCannotStartGivesZero) {
  EXPECT_EQ(StartProgram(env_.root() / "missing"), 0);
  EXPECT_EQ(StartProgram("true"), 0);  // never searched for in PATH
}

}  // namespace
}  // namespace ostrane
