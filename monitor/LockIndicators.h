#pragma once

// The CAP, NUM and SCRL panes of the status bar: each shows its name while its
// lock key is on and is blank otherwise, or always blank where the keyboard's
// lock state cannot be read (offscreen, Wayland). The state comes from an
// injectable source, polled on the status refresh timer.

#include <QObject>

#include <functional>
#include <optional>

class QLabel;
class QStatusBar;
class QTimer;

namespace ostrane::monitor {

struct LockKeys {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// The lock keys now, or nothing when they cannot be read.
using LockStateSource = std::function<std::optional<LockKeys>()>;

// The keyboard's indicators through the X server the program shows on (the
// xcb platform only); nothing on any other platform.
std::optional<LockKeys> X11LockState();

class LockIndicators : public QObject {
  Q_OBJECT

 public:
  // Adds the three panes (object names "IndicatorCAP", "IndicatorNUM",
  // "IndicatorSCRL") to `statusBar` and shows the state at once.
  LockIndicators(QStatusBar* statusBar, LockStateSource source);

  void SetSource(LockStateSource source);
  // Reads the source and shows what it says.
  void Poll();

 private:
  LockStateSource source_;
  QLabel* caps_;
  QLabel* num_;
  QLabel* scroll_;
  QTimer* timer_;
};

}  // namespace ostrane::monitor
