// The service side: the dispatcher a program run with "-s" blocks in, and its status reports.

#include "platform/ipc/Service.h"
#include "platform/ipc/ServiceFiles.h"
#include "platform/ipc/UnixDatagram.h"
#include "platform/ipc/UserRunDir.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ostrane {
namespace {

// Everything the dispatcher sets up, undone in reverse order when it returns.
class DispatcherResources {
 public:
  // Only records the name; nothing is acquired until SetUp, so the destructor decides what to undo
  // by checking each descriptor against -1, which also covers a SetUp that stopped half way.
  explicit DispatcherResources(std::string serviceName) : name_(std::move(serviceName)) {}
  // Undoes SetUp in reverse. The stop eventfd is closed last, after ReleaseServiceLock has cleared
  // the process record that holds it, so NotifyServiceStopped, which writes to it under the same
  // mutex, never sees a closed descriptor.
  ~DispatcherResources() {
    if (controlFd_ >= 0) {
      ::close(controlFd_);
      ::unlink(ipc::ServiceControlPath(name_).c_str());
    }
    if (lockFd_ >= 0) {
      ::unlink(ipc::ServiceStatusPath(name_).c_str());
      ipc::ReleaseServiceLock(lockFd_);
    }
    if (signalFd_ >= 0) ::close(signalFd_);
    // Restores the caller's mask only when SetUp changed it; maskChanged_ tells a real saved mask
    // from the zeroed default.
    if (maskChanged_) ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    if (stoppedFd_ >= 0) ::close(stoppedFd_);
  }
  DispatcherResources(const DispatcherResources&) = delete;
  DispatcherResources& operator=(const DispatcherResources&) = delete;

  bool SetUp() {
    // PrepareUserRunDir returns an empty string on success. The control path length is checked
    // here, so an overlong name fails before any lock or file is made.
    if (!ipc::PrepareUserRunDir("services").empty() || !ipc::FitsSocketAddress(ipc::ServiceControlPath(name_))) {
      return false;
    }
    // Made before the lock because AcquireServiceLock records it for NotifyServiceStopped. It is
    // non-blocking and never read, only polled.
    stoppedFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stoppedFd_ < 0) return false;
    // Returns -1 when another process holds the lock or this process already runs a service.
    lockFd_ = ipc::AcquireServiceLock(name_, stoppedFd_);
    if (lockFd_ < 0) return false;
    ServiceStatus starting;
    starting.currentState = SERVICE_START_PENDING;
    starting.pid = ::getpid();
    // Written before the endpoint is bound, so a controller querying now finds a START_PENDING
    // report carrying this pid.
    if (!ipc::WriteServiceStatus(name_, starting)) return false;
    try {
      // BindDatagramSocket throws when it cannot create or bind; here that becomes a plain false.
      controlFd_ = ipc::BindDatagramSocket(ipc::ServiceControlPath(name_));
    } catch (const std::exception&) {
      return false;
    }
    // SIGTERM is read from a signalfd, so it must stay blocked in every thread: the
    // threads started from here on inherit this mask.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // The old mask is kept in previousMask_ so the destructor can restore it after the dispatcher
    // returns.
    if (::pthread_sigmask(SIG_BLOCK, &term, &previousMask_) != 0) return false;
    maskChanged_ = true;
    // Non-blocking, so DeliverSignals ends its read loop once no SIGTERM is pending.
    signalFd_ = ::signalfd(-1, &term, SFD_CLOEXEC | SFD_NONBLOCK);
    return signalFd_ >= 0;
  }

  // Waits for controls and SIGTERM and hands them to `handler` until the service reports
  // that it stopped.
  void Dispatch(const std::function<void(std::uint32_t)>& handler) {
    // Dispatch reads revents by index, so the order control, signal, stopped must stay.
    std::array<pollfd, 3> watched{{{controlFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}, {stoppedFd_, POLLIN, 0}}};
    for (;;) {
      // A timeout of -1 waits without limit. Any error other than EINTR ends dispatching, and the
      // caller then joins the service thread.
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Controls and signals are delivered before the stop event is checked, so ones arriving in
      // the same wakeup still reach the handler.
      if (watched[0].revents & POLLIN) DeliverControls(handler);
      if (watched[1].revents & POLLIN) DeliverSignals(handler);
      if (watched[2].revents & POLLIN) return;
    }
  }

 private:
  void DeliverControls(const std::function<void(std::uint32_t)>& handler) {
    for (;;) {
      // Larger than a control code, so a longer datagram reports more than 4 bytes and is skipped
      // instead of being read as its first 4.
      unsigned char buffer[16];
      // MSG_DONTWAIT lets the loop drain every queued datagram and end at EAGAIN.
      ssize_t got = ::recv(controlFd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (got != sizeof(std::uint32_t)) continue;  // not a control code
      std::uint32_t control;
      std::memcpy(&control, buffer, sizeof control);
      handler(control);
    }
  }

  void DeliverSignals(const std::function<void(std::uint32_t)>& handler) {
    signalfd_siginfo info;
    while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      handler(SERVICE_CONTROL_STOP);
    }
  }

  std::string name_;
  int stoppedFd_ = -1;
  int lockFd_ = -1;
  int controlFd_ = -1;
  int signalFd_ = -1;
  sigset_t previousMask_{};
  bool maskChanged_ = false;
};

}  // namespace

bool StartServiceCtrlDispatcher(const std::string& serviceName, std::function<void()> serviceMain,
                                std::function<void(std::uint32_t control)> handler) {
  DispatcherResources resources(serviceName);
  if (!resources.SetUp()) return false;
  std::thread serviceThread;
  try {
    // std::thread throws std::system_error when no thread can be started; the resources are then
    // undone by their destructor.
    serviceThread = std::thread(std::move(serviceMain));
  } catch (const std::system_error&) {
    return false;
  }
  // Returns once SetServiceStatus reports SERVICE_STOPPED or poll fails. The lock and endpoint are
  // freed only after serviceMain has been joined.
  resources.Dispatch(handler);
  serviceThread.join();
  return true;
}

bool SetServiceStatus(const std::string& serviceName, const ServiceStatus& status) {
  // Only the process holding the lock may report; any other caller gets false and nothing is
  // written.
  if (!ipc::HeldByThisProcess(serviceName)) return false;
  ServiceStatus reported = status;
  if (reported.pid == 0) reported.pid = ::getpid();
  if (!ipc::WriteServiceStatus(serviceName, reported)) return false;
  // Wakes the dispatcher only after the STOPPED line is on disk, so a query made after the lock is
  // freed never sees an older state.
  if (reported.currentState == SERVICE_STOPPED) ipc::NotifyServiceStopped(serviceName);
  return true;
}

}  // namespace ostrane
