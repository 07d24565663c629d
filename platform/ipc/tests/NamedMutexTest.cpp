/*
 * Checks a named mutex across processes: a helper process takes the mutex by name and writes what
 * it saw to a status file, which the test reads while checking its own NamedMutex objects of the
 * same name. The mutex shows as taken while its holder lives and can be owned afresh once that
 * holder is killed. When the owning object is destroyed, its lock file goes away.
 */
#include "platform/ipc/NamedMutex.h"

#include "platform/ipc/UserRunDir.h"
#include "platform/ipc/tests/IpcTestSupport.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrane {
namespace {

using ipc::testsupport::ChildProcess;
using ipc::testsupport::ReadFile;
using ipc::testsupport::WaitUntil;

class NamedMutexTest : public ::testing::Test {
 protected:
  // Starts a helper that takes the mutex `name`; `report` receives what it saw.
  std::unique_ptr<ChildProcess> StartHelper(const std::string& name, std::string& report) {
    // Each helper gets its own numbered status file, so a later helper's report is never read from
    // an earlier helper's file.
    const auto status = env_.root() / ("mutex-" + std::to_string(++helpers_));
    auto child = std::make_unique<ChildProcess>(std::vector<std::string>{"mutex", name, status.string()});
    // The file appearing is the only sign that the helper has tried the mutex. The wait's result
    // is not checked: on a timeout ReadFile finds no file and report comes back empty, which fails
    // the caller's expectation.
    WaitUntil([&] { return std::filesystem::exists(status); });
    report = ReadFile(status);
    return child;
  }
  ostrane::testing::IsolatedRunEnvironment env_;
  int helpers_ = 0;
};

TEST_F(NamedMutexTest, SecondProgramSeesTheFirstUntilItDies) {
  std::string report;
  auto first = StartHelper("Prevent2ndInst_CORVANE", report);
  EXPECT_EQ(report, "owned");
  {
    NamedMutex second("Prevent2ndInst_CORVANE");
    EXPECT_TRUE(second.AlreadyExists());
    EXPECT_FALSE(second.Owned());
    NamedMutex other("Prevent2ndInst_SELLIVO");
    EXPECT_FALSE(other.AlreadyExists());
  }
  first->Kill();  // the kernel frees the lock of a killed program

  // With the helper killed, third is the new owner, so the helper started after it reports
  // "exists".
  NamedMutex third("Prevent2ndInst_CORVANE");
  EXPECT_FALSE(third.AlreadyExists());
  EXPECT_TRUE(third.Owned());
  auto fourth = StartHelper("Prevent2ndInst_CORVANE", report);
  EXPECT_EQ(report, "exists");
}

TEST_F(NamedMutexTest, OwnerRemovesItsLockFileWhenItLetsGo) {
  const auto locks = ipc::UserRunDir() / "locks";
  {
    NamedMutex owner("Prevent2ndInst_DUNMERE");
    ASSERT_TRUE(owner.Owned());
    // The lock file exists in locks only while owner holds the mutex, and destroying owner empties
    // the directory again.
    EXPECT_FALSE(std::filesystem::is_empty(locks));
  }
  EXPECT_TRUE(std::filesystem::is_empty(locks));
  NamedMutex next("Prevent2ndInst_DUNMERE");
  EXPECT_TRUE(next.Owned());
}

}  // namespace
}  // namespace ostrane
