#include "platform/gui/ServerStop.h"

#include "platform/gui/Durations.h"
#include "platform/ipc/Process.h"
#include "platform/ipc/WindowEndpoint.h"

#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <utility>
#include <unistd.h>

namespace ostrane::gui {

ServerStop* ServerStop::Start(const std::string& windowTitle, QObject* parent,
                              std::function<bool()> confirmKill) {
  const auto window = FindWindowNoCase(windowTitle);
  if (!window || window->ownerPid <= 0) return nullptr;
  // Hold the owner by a pidfd before anything is sent, and check it still owns the
  // window, so a pid reused after the server ended is never signalled.
  const int pidfd = ipc::OpenPidfd(window->ownerPid);
  if (pidfd < 0) return nullptr;
  if (GetWindowThreadProcessId(*window) != window->ownerPid) {
    ::close(pidfd);
    return nullptr;
  }
  auto* stop = new ServerStop(window->ownerPid, pidfd, parent, std::move(confirmKill));
  // A full queue or a window that just went: the grace timer and the pidfd still decide.
  PostMessage(*window, WM_CLOSE, 0, 0);
  return stop;
}

ServerStop::ServerStop(pid_t pid, int pidfd, QObject* parent, std::function<bool()> confirmKill)
    : QObject(parent),
      pid_(pid),
      pidfd_(pidfd),
      confirmKill_(std::move(confirmKill)),
      exitNotifier_(new QSocketNotifier(pidfd, QSocketNotifier::Read, this)),
      graceTimer_(new QTimer(this)) {
  // A pidfd becomes readable when the process has ended.
  connect(exitNotifier_, &QSocketNotifier::activated, this, &ServerStop::OnExited);
  graceTimer_->setSingleShot(true);
  connect(graceTimer_, &QTimer::timeout, this, &ServerStop::OnGraceOver);
  graceTimer_->start(CurrentDurations().serverStopGrace);
}

ServerStop::~ServerStop() {
  exitNotifier_->setEnabled(false);
  delete exitNotifier_;
  ::close(pidfd_);
}

void ServerStop::OnGraceOver() {
  if (confirmKill_) {
    // The question may run a modal loop in which the server ends after all.
    const bool kill = confirmKill_();
    if (exited_) return;
    if (!kill) {
      graceTimer_->start(CurrentDurations().serverStopGrace);
      return;
    }
  }
  // SIGKILL through the pidfd reaches exactly the process we watched; its end
  // arrives through the notifier like an orderly one.
  killed_ = ipc::SignalPidfd(pidfd_, SIGKILL);
}

void ServerStop::OnExited() {
  exited_ = true;
  exitNotifier_->setEnabled(false);
  graceTimer_->stop();
  emit finished(killed_);
  deleteLater();
}

}  // namespace ostrane::gui
