/*
 * Starts helper programs under setpriv as nobody, with no supplementary groups, so they can occupy
 * what this suite's programs share in the run directory. The small Python programs forge a window
 * endpoint, hold a service's lock, status and control files, race for a name, or plant links to
 * /etc, and OtherUsersServer runs a whole server on its own copy of the database. The helper
 * objects hold their children as OtherUserProcess, which kills and reaps a child that was not
 * waited for. Readiness is found by polling what the scripts leave behind, the forged socket's
 * name or the squatter's "ready" log line, each within 10 s.
 */
#include "testing/OtherUser.h"

#include "platform/base/Paths.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Children are spawned with this process's environment, so they see the variables the test has
// set.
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

// Races for a name: "keep" makes a directory whenever the name is free,
// "dir" and "link" make a directory or a link to /etc and remove it again.
// Writes how often it made the name to its log (now and then, replaced whole).
constexpr const char* kRacer = R"(
import os, sys
path, mode, log = sys.argv[1:4]
made = 0
while True:
    try:
        if mode == 'link':
            os.symlink('/etc', path)
        else:
            os.mkdir(path)
        made += 1
        if made % 64 == 0:
            with open(log + '.new', 'w') as out:
                out.write(str(made))
            os.replace(log + '.new', log)
    except OSError:
        pass
    if mode == 'keep':
        continue
    try:
        if mode == 'link':
            os.unlink(path)
        else:
            os.rmdir(path)
    except OSError:
        pass
)";

// Runs the program (argv[0] a full path) to its end; throws unless it exits with 0.
void RunToEnd(std::vector<std::string> args) {
  // The argv pointers point into the strings of `args`, which is why `args` is taken by value and
  // kept alive across the spawn.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  // A spawn failure, a waitpid error, death by a signal and a non-zero exit all end in the same
  // exception. posix_spawn does not search PATH, so argv[0] must be a full path.
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
      ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(args[0] + " failed");
  }
}

}  // namespace

void ShareRunDirectory(const IsolatedRunEnvironment& env) {
  // Mode 0755 lets other users pass through the root to run/ without letting them write in the
  // root itself.
  fs::permissions(env.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  for (const fs::path& dir : {env.RunDir(), env.RunDir() / "windows"}) {
    fs::create_directories(dir);
    // Mode 1777 lets any user create entries, and the sticky bit keeps one user from removing or
    // renaming another's.
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
  }
}

OtherUserProcess::OtherUserProcess(const std::vector<std::string>& command) {
  // setpriv execs the command after switching the real and effective ids, so pid_ ends up as the
  // command's own process and the destructor's kill reaches it.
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
  // pid_ is 0 once the child has been waited for, so a pid the kernel may since have reused is
  // never signalled.
  if (pid_ == 0) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

int OtherUserProcess::Wait() {
  int status = 0;
  // The loop retries only on EINTR. Any other waitpid error also ends it, and pid_ is cleared
  // either way. A second call returns 0.
  while (pid_ != 0 && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
  return status;
}

ForgedWindow::ForgedWindow(const std::string& title, pid_t claimedPid)
    : forger_({"/usr/bin/python3", "-c", kForger, (RunDir() / "windows").string(), title,
               std::to_string(claimedPid)}) {
  // path_ is declared before forger_, so it is still empty here while the forger runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const fs::path windows = RunDir() / "windows";
  while (path_.empty()) {
    std::error_code ec;
    // The error_code keeps a windows directory that does not exist yet from throwing; the loop
    // just tries again.
    for (const auto& entry : fs::directory_iterator(windows, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with("@" + std::to_string(claimedPid) + "@99.sock")) path_ = entry.path();
    }
    if (!path_.empty()) break;
    // The exception still destroys the constructed forger_, whose destructor kills the script.
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the forged window did not appear");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// log_ is declared before squatter_, so it is already set when the script is given it. The service
// name and this process's pid keep separate test processes from sharing a log.
SquattedRunFiles::SquattedRunFiles(const fs::path& dir, const std::string& mutexName,
                                   const std::string& serviceName)
    : log_(RunDir() / ("squatter-" + SafeObjectName(serviceName) + "-" + std::to_string(::getpid()) + ".log")),
      squatter_({"/usr/bin/python3", "-c", kSquatter, dir.string(), SafeObjectName(mutexName), SafeObjectName(serviceName),
                 log_.string()}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Received() stays -1 until the script has written "ready", which comes only after every lock is
  // taken and the control socket is bound.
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
    // A "ready" line sets the count to 0, and each later "control" line adds one. The lines ready,
    // control, control give 2; a missing log gives -1.
    if (line == "ready") received = 0;
    if (line == "control") ++received;
  }
  return received;
}

NameRacers::NameRacers(const fs::path& path)
    : log_(RunDir() / ("racer-" + std::to_string(::getpid()) + "-")) {
  // One racer per mode, all started at once and killed when the vector's elements are destroyed.
  for (const char* mode : {"keep", "dir", "link"}) {
    racers_.push_back(std::make_unique<OtherUserProcess>(
        std::vector<std::string>{"/usr/bin/python3", "-c", kRacer, path.string(), mode, log_.string() + mode}));
  }
}

long NameRacers::Made() const {
  long made = 0;
  for (const char* mode : {"keep", "dir", "link"}) {
    std::ifstream log(log_.string() + mode);
    long count = 0;
    // A log that is still missing (fewer than 64 makes so far) counts as 0. The script swaps its
    // log in with os.replace, so a read never sees half a number.
    if (log >> count) made += count;
  }
  return made;
}

void PlantLinks(const fs::path& dir, const std::string& prefix, const std::vector<std::string>& suffixes) {
  // The list sits in the run directory and is made readable to all, so nobody can open it; this
  // assumes the run directory has been shared with ShareRunDirectory.
  const fs::path list = RunDir() / ("planted-" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(list);
    for (const std::string& suffix : suffixes) out << prefix << suffix << "\n";
  }
  fs::permissions(list, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The script splits the list on whitespace, so each name must be free of whitespace.
  OtherUserProcess planter({"/usr/bin/python3", "-c",
                            "import os, sys\n"
                            "for name in open(sys.argv[2]).read().split():\n"
                            "    os.symlink('/etc', os.path.join(sys.argv[1], name))\n",
                            dir.string(), list.string()});
  const int status = planter.Wait();
  // The list is removed before the status is checked, so a failed planting does not leave it
  // behind.
  fs::remove(list);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("nobody could not plant the links");
}

OtherUsersServer::OtherUsersServer(const fs::path& executable, const fs::path& database, const fs::path& odbcinstIni,
                                   const fs::path& odbcIni, const std::string& sql)
    : dir_(RunDir().parent_path() / ("nobody-" + executable.filename().string())) {
  for (const char* sub : {"ini", "etc", "xdg", "queue", "mail"}) fs::create_directories(dir_ / sub);
  const fs::path copy = dir_ / "ostrane.db";
  // copy_file throws if the copy already exists, so each run root can hold one such server per
  // executable name.
  fs::copy_file(database, copy);
  fs::copy_file(odbcinstIni, dir_ / "ini" / "odbcinst.ini");
  {
    std::ifstream in(odbcIni);
    std::ofstream out(dir_ / "ini" / "odbc.ini");
    for (std::string line; std::getline(in, line);) {
      // Every line starting with "Database" is replaced by a line naming the copy; all other lines
      // pass through unchanged.
      out << (line.starts_with("Database") ? "Database = " + copy.string() : line) << "\n";
    }
  }
  // QueDir moves into dir_, and each domain's Dir becomes dir_/mail/ followed by the domain name
  // ("||" is SQLite's concatenation), so example.test gives "<dir_>/mail/example.test". The
  // caller's `sql` runs after these updates.
  const std::string statements = "UPDATE [Admin] SET [QueDir] = '" + (dir_ / "queue").string() +
                                 "'; UPDATE [Domain] SET [Dir] = '" + (dir_ / "mail").string() + "/' || [Name]; " + sql;
  RunToEnd({"/usr/bin/sqlite3", "-batch", copy.string(), statements});
  // The ownership change comes after every file is written, so nobody owns the database, the ini
  // files and the directories.
  RunToEnd({"/bin/chown", "-R", "nobody:nogroup", dir_.string()});
  // Mode 0700 keeps other users, the test's own included, out of nobody's directory; root is not
  // kept out.
  fs::permissions(dir_, fs::perms::owner_all);
  // After `sh -c` and its script, the next two arguments become $0 and $1: the executable and the
  // stderr file. env, sh and the server each replace the process before them, so Pid() is the
  // server's.
  server_ = std::make_unique<OtherUserProcess>(std::vector<std::string>{
      "/usr/bin/env", "ODBCSYSINI=" + (dir_ / "ini").string(), "ODBCINI=" + (dir_ / "ini" / "odbc.ini").string(),
      "OSTRANE_CONFIG_DIR=" + (dir_ / "etc").string(), "XDG_CONFIG_HOME=" + (dir_ / "xdg").string(),
      "HOME=" + dir_.string(), "/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", executable.string(),
      (dir_ / "stderr.txt").string()});
}

// A missing stderr file gives an empty string.
std::string OtherUsersServer::Stderr() const {
  std::ifstream in(dir_ / "stderr.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace ostrane::testing
