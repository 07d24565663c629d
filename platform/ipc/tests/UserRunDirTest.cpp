// Single-instance locks and service files in the shared run directory, with
// another local user (nobody) beside root: neither user's copy of a program
// holds the other's off, a lock or control endpoint that nobody made under
// root's name is never obeyed, and a name nobody may not use is refused.

#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/UserRunDir.h"
#include "platform/ipc/tests/IpcTestSupport.h"
#include "testing/OtherUser.h"
#include "testing/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrane {
namespace {

namespace fs = std::filesystem;
using ipc::testsupport::HelperProgram;
using ipc::testsupport::ReadFile;
using ipc::testsupport::WaitUntil;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class UserRunDirTest : public ::testing::Test {
 protected:
  UserRunDirTest() { ostrane::testing::ShareRunDirectory(env_); }
  ~UserRunDirTest() override {
    if (pid_t pid = QueryServiceStatus("CORVANE").pid; pid > 0) ::kill(pid, SIGKILL);
  }

  // Starts the helper as nobody taking the mutex `name`; returns what it reported.
  std::string NobodyTakes(const std::string& name) {
    const auto status = env_.RunDir() / ("nobody-" + std::to_string(nobody_.size()));
    nobody_.push_back(std::make_unique<ostrane::testing::OtherUserProcess>(
        std::vector<std::string>{HelperProgram().string(), "mutex", name, status.string()}));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(status); }));
    return ReadFile(status);
  }

  static uid_t Nobody() { return ::getpwnam("nobody")->pw_uid; }

  // Entries of the run directory that were moved aside from root's own name.
  std::vector<fs::path> MovedAside() const {
    std::vector<fs::path> moved;
    for (const auto& entry : fs::directory_iterator(env_.RunDir())) {
      if (entry.path().filename().string().starts_with("user-0.moved-")) moved.push_back(entry.path());
    }
    return moved;
  }

  ostrane::testing::IsolatedRunEnvironment env_;
  ostrane::testing::ScopedEnv service_{"OSTRANE_TEST_SERVICE", "CORVANE"};
  std::vector<std::unique_ptr<ostrane::testing::OtherUserProcess>> nobody_;
};

TEST_F(UserRunDirTest, AnotherUsersCopyNeitherHoldsOffNorIsHeldOff) {
  ASSERT_EQ(::geteuid(), 0u) << "needs root";
  EXPECT_EQ(NobodyTakes("Prevent2ndInst_CORVANE"), "owned");
  NamedMutex corvane("Prevent2ndInst_CORVANE");
  EXPECT_TRUE(corvane.Owned()) << corvane.Error();

  NamedMutex sellivo("Prevent2ndInst_SELLIVO");
  EXPECT_TRUE(sellivo.Owned()) << sellivo.Error();
  EXPECT_EQ(NobodyTakes("Prevent2ndInst_SELLIVO"), "owned");
  // Each user's second copy is still held off by its first.
  EXPECT_EQ(NobodyTakes("Prevent2ndInst_SELLIVO"), "exists");
  EXPECT_TRUE(NamedMutex("Prevent2ndInst_SELLIVO").AlreadyExists());

  struct stat own {};
  ASSERT_EQ(::lstat(ipc::UserRunDir().c_str(), &own), 0);
  EXPECT_TRUE(S_ISDIR(own.st_mode));
  EXPECT_EQ(own.st_mode & 0777, 0700u);
  EXPECT_EQ(own.st_uid, 0u);
}

// Nobody made root's directory first and holds a lock, a service lock, a
// status saying "running" and a control endpoint in it: root's service is
// taken for stopped until it starts, starts, and its STOP reaches it alone.
TEST_F(UserRunDirTest, AnEntryNobodyMadeUnderRootsNameIsMovedAsideAndNeverObeyed) {
  ostrane::testing::SquattedRunFiles squat(ipc::UserRunDir(), "Prevent2ndInst_CORVANE", "CORVANE");
  EXPECT_FALSE(ipc::UserRunDirTrusted());
  EXPECT_EQ(QueryServiceStatus("CORVANE").currentState, SERVICE_STOPPED);
  EXPECT_FALSE(ControlService("CORVANE", SERVICE_CONTROL_STOP));

  ASSERT_TRUE(StartService("CORVANE", HelperProgram()));
  EXPECT_TRUE(ipc::UserRunDirTrusted());
  ASSERT_EQ(MovedAside().size(), 1u);
  struct stat moved {};
  ASSERT_EQ(::lstat(MovedAside()[0].c_str(), &moved), 0);
  EXPECT_EQ(moved.st_uid, Nobody());
  ASSERT_TRUE(WaitUntil([] { return QueryServiceStatus("CORVANE").currentState == SERVICE_RUNNING; }));
  const pid_t service = QueryServiceStatus("CORVANE").pid;
  EXPECT_TRUE(NamedMutex("Prevent2ndInst_CORVANE").Owned());

  ASSERT_TRUE(ControlService("CORVANE", SERVICE_CONTROL_STOP));
  EXPECT_TRUE(WaitUntil([&] { return !ipc::testsupport::ProcessRuns(service); }, std::chrono::seconds(20)));
  EXPECT_EQ(squat.Received(), 0);
}

// Nobody plants links under the names an entry found under root's name used to
// be moved aside to (for the pids to come), and three processes of nobody's
// race for root's name as fast as they can (making it whenever it is free;
// making a directory or a link there and removing it again). Each time root's
// directory is wanted, it is root's own and ready; what nobody had made there
// was moved aside, and no directory root made for the exchange is left behind.
TEST_F(UserRunDirTest, NobodyRacingForRootsNameNeverKeepsItFromBeingReady) {
  ASSERT_EQ(::geteuid(), 0u) << "needs root";
  std::vector<std::string> names;
  for (pid_t pid = ::getpid(); pid < ::getpid() + 100; ++pid) {
    for (int n = 0; n < 8; ++n) names.push_back(std::to_string(pid) + "-" + std::to_string(n));
  }
  ostrane::testing::PlantLinks(env_.RunDir(), "user-0.moved-", names);
  ostrane::testing::NameRacers racers(ipc::UserRunDir());
  ASSERT_TRUE(WaitUntil([&] { return racers.Made() > 0; }));

  constexpr int kStarts = 200;
  const auto began = std::chrono::steady_clock::now();
  for (int start = 0; start < kStarts; ++start) {
    std::error_code ec;
    fs::remove_all(ipc::UserRunDir(), ec);  // root's own from the start before, or whatever is there now
    ASSERT_EQ(ipc::PrepareUserRunDir("locks"), "") << "start " << start;
    EXPECT_TRUE(ipc::UserRunDirTrusted()) << "start " << start;
    EXPECT_TRUE(fs::is_directory(ipc::UserRunDir() / "locks")) << "start " << start;
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  std::size_t nobodys = 0;
  for (const fs::path& moved : MovedAside()) {
    struct stat entry {};
    ASSERT_EQ(::lstat(moved.c_str(), &entry), 0);
    EXPECT_EQ(entry.st_uid, Nobody()) << moved;  // nothing of root's was left beside
    ++nobodys;
  }
  std::cout << kStarts << " starts in " << took.count() << " ms while nobody made the name at least " << racers.Made()
            << " times; " << nobodys - names.size() << " of nobody's entries moved aside\n";
}

// Root's entry (a directory, a link) under nobody's name: nobody's program
// refuses to run unguarded, says why, and leaves the entry alone.
TEST_F(UserRunDirTest, AnEntryOfAnotherUserUnderItsNameIsRefused) {
  const fs::path nobodys = env_.RunDir() / ("user-" + std::to_string(Nobody()));
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "directory");
    if (link) {
      fs::create_directory_symlink(env_.root(), nobodys);
    } else {
      fs::create_directory(nobodys);
      fs::permissions(nobodys, fs::perms::owner_all);
    }
    const std::string report = NobodyTakes("Prevent2ndInst_CORVANE");
    EXPECT_THAT(report, StartsWith("refused: "));
    EXPECT_THAT(report, HasSubstr(nobodys.string()));
    EXPECT_TRUE(fs::exists(fs::symlink_status(nobodys)));
    fs::remove(nobodys);
  }
}

}  // namespace
}  // namespace ostrane
