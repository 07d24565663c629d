#pragma once

// Programs run as another local user (nobody), for tests of what such a user
// can make this machine's root programs do through the shared run directory.

#include "testing/TestEnvironment.h"

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrane::testing {

// Opens the test's run directory to every user as scripts/run.sh opens the
// real one: run/ and run/windows/ sticky and world-writable, the path to them
// searchable.
void ShareRunDirectory(const IsolatedRunEnvironment& env);

// A program run as nobody (its groups dropped), with the test's environment;
// killed by the destructor unless it was waited for.
class OtherUserProcess {
 public:
  explicit OtherUserProcess(const std::vector<std::string>& command);
  ~OtherUserProcess();
  OtherUserProcess(const OtherUserProcess&) = delete;
  OtherUserProcess& operator=(const OtherUserProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Waits until the program ends; its wait status.
  int Wait();

 private:
  pid_t pid_ = 0;
};

// A window endpoint made by nobody in the run directory: a socket under
// `title` whose name claims `claimedPid` as its owner, registered as the newest
// window of that title. Lives until destroyed.
class ForgedWindow {
 public:
  ForgedWindow(const std::string& title, pid_t claimedPid);
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  OtherUserProcess forger_;
};

// The files a program of this suite keeps for a single-instance lock and a
// service, made and held by nobody inside `dir` (created by nobody when
// missing): <dir>/locks/<SafeObjectName(mutexName)>.lock under flock,
// <dir>/services/<service>.lock under a POSIX write lock, a status naming
// nobody's process as running, and <dir>/services/<service>.control bound, each
// datagram it receives counted in Received(). Lives until destroyed.
class SquattedRunFiles {
 public:
  SquattedRunFiles(const std::filesystem::path& dir, const std::string& mutexName, const std::string& serviceName);
  // Datagrams nobody's control endpoint has received so far.
  int Received() const;

 private:
  std::filesystem::path log_;
  OtherUserProcess squatter_;
};

// A server program of the suite run by nobody beside this test's, as another
// local user would run their own copy: with the shared run directory, but its
// own copy of the database (`database`, reached through the unixODBC files
// `odbcinstIni` and `odbcIni` given, whose "Database =" line is pointed at the
// copy), changed by the SQL statements `sql` (its own ports, say); its queue
// and mailbox directories its own. Killed by the destructor.
class OtherUsersServer {
 public:
  OtherUsersServer(const std::filesystem::path& executable, const std::filesystem::path& database,
                   const std::filesystem::path& odbcinstIni, const std::filesystem::path& odbcIni,
                   const std::string& sql);
  pid_t Pid() const { return server_->Pid(); }
  // What it wrote to standard error so far.
  std::string Stderr() const;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<OtherUserProcess> server_;
};

// Nobody racing this machine's programs for the name `path` (in a world-
// writable directory) while it lives: one process keeps making a directory
// there whenever the name is free, one makes a directory there and removes it
// again, one does the same with a link to /etc, each as fast as it can.
class NameRacers {
 public:
  explicit NameRacers(const std::filesystem::path& path);
  // How often the racers made the name so far, as they last noted it (every
  // 64th time): a lower bound.
  long Made() const;

 private:
  std::filesystem::path log_;
  std::vector<std::unique_ptr<OtherUserProcess>> racers_;
};

// Links to /etc that nobody plants in `dir`, named `prefix` followed by each
// of `suffixes`; returns once every one is made.
void PlantLinks(const std::filesystem::path& dir, const std::string& prefix, const std::vector<std::string>& suffixes);

}  // namespace ostrane::testing
