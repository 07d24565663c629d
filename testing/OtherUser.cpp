#include "testing/OtherUser.h"

#include "platform/base/Paths.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ostrane::testing {
namespace {

namespace fs = std::filesystem;

// Binds the endpoint, names its title in the record beside it (stamped as
// registered last of all), and stays. Names as the suite makes them:
// "<safe title>@<FNV-1a hash of the title>@<pid>@<sequence>.sock".
constexpr const char* kForger = R"(
import os, re, socket, sys, time
windows, title, pid = sys.argv[1], sys.argv[2], sys.argv[3]
h = 14695981039346656037
for c in title.encode():
    h = ((h ^ c) * 1099511628211) % (1 << 64)
stem = os.path.join(windows, '%s@%016x@%s@99' % (re.sub(r'[^A-Za-z0-9._-]', '_', title), h, pid))
with open(stem + '.title', 'w') as record:
    record.write('%d\n%s' % (9 * 10**18, title))
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(stem + '.sock')
while True:
    time.sleep(3600)
)";

// Makes and holds a lock and service files as the suite lays them out, in the
// directory given, and logs one line per control datagram; writes "ready" to the
// log when everything is held.
constexpr const char* kSquatter = R"(
import fcntl, os, socket, struct, sys
base, mutex, service, log = sys.argv[1:5]
for sub in ('locks', 'services'):
    os.makedirs(os.path.join(base, sub), exist_ok=True)
if os.stat(base).st_uid == os.getuid():
    os.chmod(base, 0o777)
held = open(os.path.join(base, 'locks', mutex + '.lock'), 'w')
fcntl.flock(held, fcntl.LOCK_EX)
lock = open(os.path.join(base, 'services', service + '.lock'), 'w')
fcntl.lockf(lock, fcntl.LOCK_EX)
with open(os.path.join(base, 'services', service + '.status'), 'w') as status:
    status.write('%d 4 0 0 5 0 0 272' % os.getpid())
control = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
control.bind(os.path.join(base, 'services', service + '.control'))
with open(log, 'a') as out:
    print('ready', file=out)
while True:
    control.recv(64)
    with open(log, 'a') as out:
        print('control', file=out)
)";

}  // namespace

void ShareRunDirectory(const IsolatedRunEnvironment& env) {
  fs::permissions(env.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  for (const fs::path& dir : {env.RunDir(), env.RunDir() / "windows"}) {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
  }
}

OtherUserProcess::OtherUserProcess(const std::vector<std::string>& command) {
  std::vector<std::string> args{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start setpriv");
  }
}

OtherUserProcess::~OtherUserProcess() {
  if (pid_ == 0) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

int OtherUserProcess::Wait() {
  int status = 0;
  while (pid_ != 0 && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
  return status;
}

ForgedWindow::ForgedWindow(const std::string& title, pid_t claimedPid)
    : forger_({"/usr/bin/python3", "-c", kForger, (RunDir() / "windows").string(), title,
               std::to_string(claimedPid)}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const fs::path windows = RunDir() / "windows";
  while (path_.empty()) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(windows, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with("@" + std::to_string(claimedPid) + "@99.sock")) path_ = entry.path();
    }
    if (!path_.empty()) break;
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the forged window did not appear");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

SquattedRunFiles::SquattedRunFiles(const fs::path& dir, const std::string& mutexName,
                                   const std::string& serviceName)
    : log_(RunDir() / ("squatter-" + SafeObjectName(serviceName) + "-" + std::to_string(::getpid()) + ".log")),
      squatter_({"/usr/bin/python3", "-c", kSquatter, dir.string(), SafeObjectName(mutexName), SafeObjectName(serviceName),
                 log_.string()}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Received() < 0) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the squatter did not get ready");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int SquattedRunFiles::Received() const {
  std::ifstream log(log_);
  std::string line;
  int received = -1;
  while (std::getline(log, line)) {
    if (line == "ready") received = 0;
    if (line == "control") ++received;
  }
  return received;
}

}  // namespace ostrane::testing
