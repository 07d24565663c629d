#include "platform/gui/ServerStop.h"

#include "platform/gui/Durations.h"

#include <QSocketNotifier>
#include <QTimer>

#include <utility>

namespace ostrane::gui {

ServerStop* ServerStop::Start(const std::string& windowTitle, const std::filesystem::path& executable,
                              QObject* parent, std::function<bool()> confirmKill) {
  std::unique_ptr<ipc::ProgramStop> stop = ipc::ProgramStop::Start(windowTitle, executable);
  if (!stop) return nullptr;
  return new ServerStop(std::move(stop), parent, std::move(confirmKill));
}

ServerStop::ServerStop(std::unique_ptr<ipc::ProgramStop> stop, QObject* parent, std::function<bool()> confirmKill)
    : QObject(parent),
      stop_(std::move(stop)),
      confirmKill_(std::move(confirmKill)),
      exitNotifier_(new QSocketNotifier(stop_->Pidfd(), QSocketNotifier::Read, this)),
      graceTimer_(new QTimer(this)) {
  // A pidfd becomes readable when the process has ended.
  connect(exitNotifier_, &QSocketNotifier::activated, this, &ServerStop::OnExited);
  graceTimer_->setSingleShot(true);
  connect(graceTimer_, &QTimer::timeout, this, &ServerStop::OnGraceOver);
  graceTimer_->start(CurrentDurations().serverStopGrace);
}

ServerStop::~ServerStop() {
  // The notifier goes before the pidfd it watches (closed with stop_).
  exitNotifier_->setEnabled(false);
  delete exitNotifier_;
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
  killed_ = stop_->Kill();
}

void ServerStop::OnExited() {
  exited_ = true;
  exitNotifier_->setEnabled(false);
  graceTimer_->stop();
  emit finished(killed_);
  deleteLater();
}

}  // namespace ostrane::gui
