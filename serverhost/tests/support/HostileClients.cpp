/*
 * Gives hostile-client tests a view of a running server through /proc, plus raw loopback sockets
 * and a fixture that starts the server under test. Each /proc reader takes one look and ignores
 * errors, giving -1 or a zero count when nothing can be read, so tests compare snapshots taken
 * before and after a client acts. SetUp must spawn the server only after the sanitizer options and
 * database are in place, then run one full session, and TearDown scans what the server wrote to
 * standard error.
 */
#include "serverhost/tests/support/HostileClients.h"

#include "serverhost/SessionThread.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane::testing {

using namespace std::chrono_literals;

void PrintTo(const ServerCase& server, std::ostream* out) { *out << server.program; }

// ---- the server process as /proc shows it ----------------------------------------------

namespace {

std::string ProcFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A "Name:  value" field of /proc/<pid>/status as a number (kB for sizes).
long StatusField(pid_t pid, const std::string& name) {
  std::istringstream status(ProcFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    // The prefix test includes the colon so a name cannot match a longer field, and stol skips the
    // blanks and stops at the unit, so "VmRSS:   10240 kB" gives 10240.
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

}  // namespace

long Threads(pid_t pid) { return StatusField(pid, "Threads"); }

namespace {

// The process's threads by whether they wait idle for a session, from one look at /proc.
long ThreadsThatAre(pid_t pid, bool idle) {
  long count = 0;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    // Each task entry is one thread, and its comm holds the name followed by a newline, hence the
    // appended "\n"; an unreadable comm reads as empty and counts as not idle.
    if ((ProcFile(it->path().string() + "/comm") == std::string(CSessionThread::kIdleName) + "\n") == idle) ++count;
  }
  return count;
}

}  // namespace

long ActiveThreads(pid_t pid) { return ThreadsThatAre(pid, false); }
long IdleThreads(pid_t pid) { return ThreadsThatAre(pid, true); }
long RssKiB(pid_t pid) { return StatusField(pid, "VmRSS"); }

namespace {

// Open descriptors whose target does (`ofDatabase`) or does not begin with the database file's path.
long CountDescriptors(pid_t pid, const std::filesystem::path& databaseFile, bool ofDatabase) {
  std::error_code ignored;
  long count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    std::string target = std::filesystem::read_symlink(it->path(), ignored).string();
    // A prefix match, so files whose names extend the database path count with the database, while
    // an unreadable link gives an empty target and counts as other.
    if ((target.rfind(databaseFile.string(), 0) == 0) == ofDatabase) ++count;
  }
  return count;
}

}  // namespace

long Descriptors(pid_t pid, const std::filesystem::path& databaseFile) {
  return CountDescriptors(pid, databaseFile, false);
}

long Sockets(pid_t pid) {
  std::error_code ignored;
  long count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    if (std::filesystem::read_symlink(it->path(), ignored).string().rfind("socket:", 0) == 0) ++count;
  }
  return count;
}

long DatabaseDescriptors(pid_t pid, const std::filesystem::path& databaseFile) {
  return CountDescriptors(pid, databaseFile, true);
}

std::string DescriptorTargets(pid_t pid) {
  std::string list;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    list += it->path().filename().string() + "->" + std::filesystem::read_symlink(it->path(), ignored).string() + " ";
  }
  return list;
}

namespace {

// CPU time used, from a /proc stat file (the process's or one thread's).
std::chrono::milliseconds CpuOf(const std::string& statFile) {
  std::string stat = ProcFile(statFile);
  // The fields after the command name (which may hold blanks) start after ')'.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
  }
  // Multiplying before dividing keeps fractions of a second, so 250 ticks at 100 per second give
  // 250 * 1000 / 100 = 2500 ms.
  return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

}  // namespace

std::chrono::milliseconds MainThreadCpu(pid_t pid) {
  // The task whose id equals the pid is the main thread, so this is its time alone, while the
  // process stat sums every thread.
  return CpuOf("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
}
std::chrono::milliseconds ProcessCpu(pid_t pid) { return CpuOf("/proc/" + std::to_string(pid) + "/stat"); }

// ---- raw clients ------------------------------------------------------------------------------

namespace {


sockaddr_in Loopback(unsigned port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

int Connect(unsigned port, bool nonBlocking) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_in address = Loopback(port);
  // A non-blocking connect may report EINPROGRESS, which counts as success; any other failure
  // closes the socket.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Reset(int fd) {
  // Linger on with zero time makes close drop unsent data and send a reset.
  linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(fd);
}

void ServerProcessTest::SetUp() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Set before the spawn because the child inherits the test's environment.
  sanitizerOptions_.emplace("ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=0");
  db_.SeedFirstInstallation();
  const ServerCase& server = GetParam();
  server_ = std::make_unique<ServerProcess>(BinDir() / server.program, std::vector<std::string>{},
                                            env_.root() / "stderr.txt");
  // Stopping once the server has exited reports a failed start with its stderr instead of waiting
  // out the timeout.
  ASSERT_TRUE(WaitUntil([&] { return IsListening(server.port) || !server_->Running(); })) << server_->Stderr();
  ASSERT_TRUE(server_->Running()) << server_->Stderr();
  // Greeting, QUIT and the awaited close make one complete session.
  auto warmUp = Greeted();
  ASSERT_TRUE(warmUp);
  warmUp->Send("QUIT\r\n");
  EXPECT_TRUE(warmUp->WaitForClose());
}

void ServerProcessTest::TearDown() {
  // Null when SetUp failed before the spawn.
  std::string errors = server_ ? server_->Stderr() : "";
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

std::unique_ptr<LineClient> ServerProcessTest::Greeted(std::chrono::milliseconds timeout) {
  auto client = std::make_unique<LineClient>("127.0.0.1", GetParam().port);
  if (!client->Connected()) return nullptr;
  std::string greeting = client->ReadLine(timeout).value_or("<none>");
  if (greeting.rfind(GetParam().greetingStart, 0) != 0) {
    ADD_FAILURE() << "greeting: " << greeting;
    return nullptr;
  }
  return client;
}

void ServerProcessTest::ExpectAnswers(LineClient& client) {
  // A failed ASSERT here returns only from this method.
  ASSERT_TRUE(client.Send(GetParam().noop));
  EXPECT_EQ(client.ReadLine().value_or("<none>"), GetParam().noopReply);
}

}  // namespace ostrane::testing
