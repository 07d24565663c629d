#pragma once

// A server program the console started, with its standard error passed through
// the console: what it writes goes on to the console's own standard error as
// before, and its last line is kept, so that a server that ends before its
// listener was ever up (its port taken, no data source) can be shown with its
// own reason. Everything runs on the GUI thread's event loop through socket
// notifiers on the pipe and on the process's pidfd: nothing here waits.
//
// The pipe's writing end is non-blocking, so a server never waits for the
// console to read; once the console has ended, what a server it started writes
// on its standard error is lost.

#include "platform/diag/UniqueFd.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <string>
#include <sys/types.h>

class QSocketNotifier;

namespace ostrane::console {

class StartedServer : public QObject {
  Q_OBJECT

 public:
  // Starts `executable` detached; Pid() is 0 when it could not be started.
  StartedServer(const std::filesystem::path& executable, QObject* parent);
  ~StartedServer() override;

  pid_t Pid() const { return pid_; }
  // Looks whether the server's listener is up; once it was, its end is no failed start.
  void NoteWhetherListening();
  // The console asked it to stop: its end is no failed start either.
  void ExpectEnd() { endExpected_ = true; }

 signals:
  // The server ended before it listened, without being asked to, and left `reason`
  // (the last line on its standard error) behind.
  void failedToStart(const QString& reason);

 private:
  void ReadOutput();
  void OnEnded();
  void Keep(const char* data, std::size_t size);
  void FinishLine();

  pid_t pid_ = 0;
  UniqueFd output_;  // the pipe's reading end
  UniqueFd pidfd_;
  QSocketNotifier* outputNotifier_ = nullptr;
  QSocketNotifier* endNotifier_ = nullptr;
  std::string partial_;   // the line being written
  std::string lastLine_;  // the last complete line that was not empty
  bool listened_ = false;
  bool endExpected_ = false;
};

}  // namespace ostrane::console
