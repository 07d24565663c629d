#pragma once

// Programs run as another local user (nobody), for tests of what such a user
// can make this machine's root programs do through the shared run directory.

#include "testing/TestEnvironment.h"

#include <filesystem>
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

}  // namespace ostrane::testing
