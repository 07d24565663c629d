/*
 * Keeps each service's lock, status and control paths under the services directory, plus a
 * process-wide record of the one service this process holds. AcquireServiceLock takes a POSIX
 * write lock on the lock file and records the name and the dispatcher's stop eventfd;
 * ReleaseServiceLock closes the lock and clears the record. ServiceLockHolder, HeldByThisProcess
 * and NotifyServiceStopped answer from that record for this process, and ask the kernel with
 * F_GETLK for others. Status is one space-separated line, written to a per-pid file and renamed
 * over the status path, then read back in the same field order.
 */
#include "platform/ipc/ServiceFiles.h"

#include "platform/base/Paths.h"
#include "platform/ipc/UserRunDir.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ostrane::ipc {
namespace {

namespace fs = std::filesystem;

// The service this process runs. POSIX record locks belong to the process and are
// dropped when it closes any descriptor of the file, so this process never opens its
// own lock file a second time: questions about its own service are answered here.
struct HeldService {
  // Guards name and stoppedEventFd, which the dispatcher thread and the service's threads reach
  // concurrently.
  std::mutex mutex;
  std::string name;  // empty: this process runs no service
  int stoppedEventFd = -1;
};

HeldService& Held() {
  static HeldService held;
  return held;
}

fs::path ServiceFile(const std::string& serviceName, const char* suffix) {
  return ServicesDir() / (SafeObjectName(serviceName) + suffix);
}

// l_start 0 from SEEK_SET with l_len 0 covers the whole file, including any length it grows to.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

fs::path ServicesDir() { return UserRunDir() / "services"; }
fs::path ServiceLockPath(const std::string& serviceName) { return ServiceFile(serviceName, ".lock"); }
fs::path ServiceStatusPath(const std::string& serviceName) { return ServiceFile(serviceName, ".status"); }
fs::path ServiceControlPath(const std::string& serviceName) { return ServiceFile(serviceName, ".control"); }

bool WriteServiceStatus(const std::string& serviceName, const ServiceStatus& status) {
  const fs::path path = ServiceStatusPath(serviceName);
  fs::path aside = path;
  // The pid in the temporary name keeps two processes writing at once from sharing one file.
  aside += "." + std::to_string(::getpid()) + ".new";
  {
    std::ofstream out(aside, std::ios::trunc);
    out << status.pid << ' ' << status.currentState << ' ' << status.waitHint << ' '
        << status.checkPoint << ' ' << status.controlsAccepted << ' ' << status.win32ExitCode << ' '
        << status.serviceExitCode << ' ' << status.serviceType << '\n';
    // Flushed before the check, so a failed write shows in the stream state before anything is
    // renamed.
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  // The rename replaces the status file in one step, so a reader sees the old line or the new one,
  // never part of one.
  fs::rename(aside, path, ec);
  if (ec) fs::remove(aside, ec);
  return !ec;
}

std::optional<ServiceStatus> ReadServiceStatus(const std::string& serviceName) {
  if (!UserRunDirTrusted()) return std::nullopt;
  std::ifstream in(ServiceStatusPath(serviceName));
  ServiceStatus status;
  long long pid = 0;
  // Fields are read in the order WriteServiceStatus writes them. A missing file or a short or
  // non-numeric line yields nullopt.
  if (!(in >> pid >> status.currentState >> status.waitHint >> status.checkPoint >>
        status.controlsAccepted >> status.win32ExitCode >> status.serviceExitCode >>
        status.serviceType)) {
    return std::nullopt;
  }
  status.pid = static_cast<pid_t>(pid);
  return status;
}

bool HeldByThisProcess(const std::string& serviceName) {
  std::lock_guard lock(Held().mutex);
  return !Held().name.empty() && Held().name == SafeObjectName(serviceName);
}

pid_t ServiceLockHolder(const std::string& serviceName) {
  // Answered from the record, because opening and then closing the lock file here would drop this
  // process's own lock.
  if (HeldByThisProcess(serviceName)) return ::getpid();
  // A lock in a directory another user could have made says nothing about our service.
  if (!UserRunDirTrusted()) return 0;
  int fd = ::open(ServiceLockPath(serviceName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  struct flock query = WholeFile(F_WRLCK);
  pid_t holder = 0;
  // A write-lock query conflicts with any lock another process holds, and l_pid names that holder;
  // F_UNLCK means the lock is free.
  if (::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK) holder = query.l_pid;
  ::close(fd);
  return holder;
}

int AcquireServiceLock(const std::string& serviceName, int stoppedEventFd) {
  std::lock_guard lock(Held().mutex);
  // A second service in one process is refused.
  if (!Held().name.empty()) return -1;
  if (!UserRunDirTrusted()) return -1;
  int fd = ::open(ServiceLockPath(serviceName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct flock exclusive = WholeFile(F_WRLCK);
  // F_SETLK fails at once, without waiting, when another process holds the lock.
  if (::fcntl(fd, F_SETLK, &exclusive) != 0) {
    ::close(fd);
    return -1;
  }
  // Stored in safe form so that HeldByThisProcess and NotifyServiceStopped match any name with the
  // same safe form.
  Held().name = SafeObjectName(serviceName);
  Held().stoppedEventFd = stoppedEventFd;
  return fd;
}

void ReleaseServiceLock(int lockFd) {
  std::lock_guard lock(Held().mutex);
  ::close(lockFd);
  Held().name.clear();
  Held().stoppedEventFd = -1;
}

bool NotifyServiceStopped(const std::string& serviceName) {
  std::lock_guard lock(Held().mutex);
  if (Held().name.empty() || Held().name != SafeObjectName(serviceName)) return false;
  // Makes the eventfd readable, which wakes the poll in the dispatcher.
  return ::eventfd_write(Held().stoppedEventFd, 1) == 0;
}

}  // namespace ostrane::ipc
