#pragma once

// Stopping a server from a GUI program without ever blocking the GUI thread.
// The stop itself is ipc::ProgramStop (WM_CLOSE to the server's window, the
// orderly shutdown, the owner held by a pidfd); here the pidfd is watched on
// the event loop. A server still running after the grace period
// (Durations::serverStopGrace) is killed. finished() tells when it has gone and
// whether it had to be killed; the object then deletes itself. A caller that
// must not kill unasked passes confirmKill: it is asked when the grace is over,
// and a "no" waits one more grace period before it asks again.

#include <QObject>

#include "platform/ipc/ProgramStop.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace ostrane::gui {

class ServerStop : public QObject {
  Q_OBJECT

 public:
  // Starts stopping the server with that window title running `executable`.
  // Returns nullptr when no such window exists (there is nothing to stop).
  static ServerStop* Start(const std::string& windowTitle, const std::filesystem::path& executable,
                           QObject* parent = nullptr, std::function<bool()> confirmKill = {});
  ~ServerStop() override;

  pid_t Pid() const { return stop_->Pid(); }

 signals:
  // The server has ended; `killed` when the grace period ran out first.
  void finished(bool killed);

 private:
  ServerStop(std::unique_ptr<ipc::ProgramStop> stop, QObject* parent, std::function<bool()> confirmKill);
  void OnGraceOver();
  void OnExited();

  std::unique_ptr<ipc::ProgramStop> stop_;
  std::function<bool()> confirmKill_;
  bool killed_ = false;
  bool exited_ = false;
  QSocketNotifier* exitNotifier_;
  QTimer* graceTimer_;
};

}  // namespace ostrane::gui
