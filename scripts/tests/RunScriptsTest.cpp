// scripts/run.sh and scripts/stop.sh with the built servers, in the test's own
// network and mount namespace: run.sh reports each server it started once the
// server listens, says so for one that already runs, and fails naming the one
// that does not listen; stop.sh ends every server the orderly way.

#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "testing/OtherUser.h"
#include "testing/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ScriptResult {
  int status = -1;
  std::string out;
  std::string err;
};

class RunScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto resolvConf = env_.root() / "resolv.conf";
    std::ofstream(resolvConf) << "nameserver 127.0.0.1\n";
    ASSERT_EQ(::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0)
        << "needs the test's mount namespace";
  }

  // Whatever a case left running is stopped; a server stop.sh could not end is killed.
  void TearDown() override {
    Script("stop.sh");
    for (const auto& pid : Pids()) ::kill(pid, SIGKILL);
  }

  ScriptResult Script(const std::string& name) {
    const auto out = env_.root() / "out.txt";
    const auto err = env_.root() / "err.txt";
    const std::string command = (SourceDir() / "scripts" / name).string() + " >" + out.string() + " 2>" + err.string();
    ScriptResult result;
    int status = std::system(command.c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(out);
    result.err = ReadText(err);
    return result;
  }

  // The pids of the servers' window endpoints.
  std::vector<pid_t> Pids() const {
    std::vector<pid_t> pids;
    std::error_code ec;
    static const std::regex name("[^@]*@[^@]*@([0-9]+)@[0-9]+\\.sock");
    for (const auto& entry : std::filesystem::directory_iterator(env_.RunDir() / "windows", ec)) {
      std::smatch match;
      const std::string file = entry.path().filename();
      if (std::regex_match(file, match, name)) pids.push_back(std::stoi(match[1]));
    }
    return pids;
  }

  IsolatedRunEnvironment env_;
  ScopedEnv bin_{"OSTRANE_BIN_DIR", BinDir().string()};
  ScopedEnv sysIni_{"ODBCSYSINI", env_.root().string()};
  ScopedEnv userIni_{"ODBCINI", (env_.root() / "odbc.ini").string()};
  ScopedEnv db_{"OSTRANE_DB", (env_.root() / "lib" / "ostrane.db").string()};
  ScopedEnv spool_{"OSTRANE_SPOOL_DIR", (env_.root() / "spool").string()};
  // No display: run.sh starts the servers only, not the console.
  ScopedEnv display_{"DISPLAY", ""};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", ""};
};

TEST_F(RunScriptsTest, RunStartsEachServerOnceAndStopEndsThemInOrder) {
  ScriptResult run = Script("run.sh");
  SCOPED_TRACE("run.sh said: " + run.out + run.err);
  ASSERT_EQ(run.status, 0);
  EXPECT_THAT(run.out, MatchesRegex("(.*\n)?started corvane \\(pid [0-9]+, port 25\\)\nstarted sellivo \\(pid "
                                    "[0-9]+, port 110\\)\nstarted dunmere \\(pid [0-9]+, port 998\\)\n"));
  for (unsigned port : {25u, 110u, 998u}) EXPECT_TRUE(IsListening(port)) << port;
  EXPECT_EQ(Pids().size(), 3u);

  // What the running servers wrote so far stays in their logs when run.sh runs again.
  for (const char* server : {"corvane", "sellivo", "dunmere"}) {
    std::ofstream(env_.RunDir() / (std::string(server) + ".log"), std::ios::app) << "earlier output\n";
  }
  ScriptResult again = Script("run.sh");
  for (const char* server : {"corvane", "sellivo", "dunmere"}) {
    EXPECT_EQ(ReadText(env_.RunDir() / (std::string(server) + ".log")), "earlier output\n") << server;
    EXPECT_FALSE(std::filesystem::exists(env_.RunDir() / (std::string(server) + ".log.starting"))) << server;
  }
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("corvane: already running (pid "));
  EXPECT_THAT(again.out, HasSubstr("sellivo: already running (pid "));
  EXPECT_THAT(again.out, HasSubstr("dunmere: already running (pid "));
  EXPECT_THAT(again.out, ::testing::Not(HasSubstr("started")));

  // A session open at the stop hears the forced reply.
  LineClient client("127.0.0.1", 25);
  ASSERT_THAT(client.ReadLine().value_or(""), ::testing::StartsWith("220 "));
  const std::vector<pid_t> pids = Pids();
  ScriptResult stop = Script("stop.sh");
  EXPECT_EQ(stop.status, 0) << stop.err;
  EXPECT_THAT(stop.out, HasSubstr("stopped corvane (pid "));
  EXPECT_THAT(stop.out, HasSubstr("stopped sellivo (pid "));
  EXPECT_THAT(stop.out, HasSubstr("stopped dunmere (pid "));
  EXPECT_EQ(client.ReadLine(), "421 System forces timeout.\r\n");
  for (pid_t pid : pids) EXPECT_NE(::kill(pid, 0), 0) << pid << " still runs";
  EXPECT_TRUE(Pids().empty());
  for (unsigned port : {25u, 110u, 998u}) EXPECT_FALSE(IsListening(port)) << port;
  EXPECT_EQ(Script("stop.sh").out, "no server runs\n");
}

// The run directory is open to every user. Links another user left under the
// names of the servers' logs lead run.sh (as root) to write nothing through
// them, neither into a file nor into a directory: the logs are root's own files.
TEST_F(RunScriptsTest, RunWritesNoLogThroughLinksAnotherUserLeft) {
  ShareRunDirectory(env_);
  const auto precious = env_.root() / "precious";
  const auto trap = env_.root() / "trap";
  std::ofstream(precious) << "keep";
  std::filesystem::create_directory(trap);
  const std::string run = env_.RunDir().string();
  OtherUserProcess planter({"/bin/sh", "-c",
                            "ln -s '" + precious.string() + "' '" + run + "/corvane.log.starting' && ln -s '" +
                                trap.string() + "' '" + run + "/sellivo.log'"});
  ASSERT_EQ(planter.Wait(), 0);

  ScriptResult started = Script("run.sh");
  EXPECT_EQ(started.status, 0) << started.out << started.err;
  EXPECT_EQ(ReadText(precious), "keep");
  EXPECT_TRUE(std::filesystem::is_empty(trap));
  for (const char* server : {"corvane", "sellivo", "dunmere"}) {
    struct stat log {};
    ASSERT_EQ(::lstat((env_.RunDir() / (std::string(server) + ".log")).c_str(), &log), 0) << server;
    EXPECT_TRUE(S_ISREG(log.st_mode)) << server;
    EXPECT_EQ(log.st_uid, ::geteuid()) << server;
  }
}

// Nobody runs the suite's corvane too (its own database, SMTP on 2525, the
// shared run directory): stop.sh stops root's servers and never signals
// nobody's copy.
TEST_F(RunScriptsTest, StopLeavesAnotherUsersServerAlone) {
  ShareRunDirectory(env_);
  ScriptResult run = Script("run.sh");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  OtherUsersServer theirs(BinDir() / "corvane", env_.root() / "lib" / "ostrane.db", env_.root() / "odbcinst.ini",
                          env_.root() / "odbc.ini", "UPDATE [Ports] SET [Num] = 2525 WHERE [Name] = 'SMTP';");
  ASSERT_TRUE(WaitUntil([] { return IsListening(2525); }, std::chrono::seconds(30))) << theirs.Stderr();

  ScriptResult stop = Script("stop.sh");
  EXPECT_EQ(stop.status, 0) << stop.err;
  EXPECT_THAT(stop.out, HasSubstr("stopped corvane (pid "));
  EXPECT_THAT(stop.out, ::testing::Not(HasSubstr("(pid " + std::to_string(theirs.Pid()) + ")")));
  EXPECT_FALSE(IsListening(25));
  EXPECT_EQ(::kill(theirs.Pid(), 0), 0);
  EXPECT_TRUE(IsListening(2525));
  EXPECT_EQ(Script("stop.sh").out, "no server runs\n");
}

TEST_F(RunScriptsTest, RunNamesTheServerThatDoesNotListen) {
  int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(blocker, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(25);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(blocker, 5), 0);

  ScriptResult run = Script("run.sh");
  SCOPED_TRACE("run.sh said: " + run.out + run.err);
  EXPECT_NE(run.status, 0);
  EXPECT_THAT(run.err, HasSubstr("corvane: not listening on 25: Corvane: Failed to create socket for SMTP Listen "
                                 "Port. Error: 10048\n"));
  EXPECT_THAT(run.out, HasSubstr("started sellivo (pid "));
  EXPECT_THAT(run.out, HasSubstr("started dunmere (pid "));
  ::close(blocker);
}

}  // namespace
}  // namespace ostrane::testing
