#pragma once

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl-C, the end of the session or terminal)
// end a GUI program the orderly way: its main window closes as by its close
// button, so the program saves what it saves on closing and gives up its window
// endpoint and single-instance lock. The signal handler does nothing but write
// the signal's number to a pipe (all it may safely do); the GUI thread reads the
// pipe through a QSocketNotifier and acts there.

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace ostrane::gui {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one object per program at a time. Throws
  // std::runtime_error when the pipe cannot be made.
  explicit TerminationSignals(QObject* parent = nullptr);
  // Gives the three signals their default action again.
  ~TerminationSignals() override;

  // Whether one of the signals has arrived (and been read on the GUI thread).
  bool Received() const { return received_; }

  // Closes `window` on the first signal, then ends the event loop (a window
  // hidden in the tray closes too); a window that refuses to close stays.
  void CloseOnSignal(QWidget& window);

 signals:
  void received(int signal);

 private:
  void Drain();

  QSocketNotifier* notifier_;
  bool received_ = false;
};

}  // namespace ostrane::gui
