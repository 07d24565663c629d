#pragma once

// The splash window shown at a GUI program's start: our own picture in a
// frameless window centred over the main window. It goes away after the splash
// duration (Durations::splash), on HideSplash, or at the first key or mouse
// press anywhere in the program, which it consumes.

#include <QPixmap>
#include <QWidget>

class QEvent;
class QTimer;

namespace ostrane::gui {

class CSplashWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CSplashWnd(QWidget* parent, const QPixmap& picture = SplashPicture());
  ~CSplashWnd() override;

  // The picture it shows.
  static QPixmap SplashPicture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPixmap picture_;
};

// Whether ShowSplash may show one (the command line's splash switch).
void SetSplashAllowed(bool allowed);
// False when the command line asks for a start without a splash (-Embedding,
// -Automation, or the same with '/'): starts for embedding or automation show none.
bool SplashAllowedBy(int argc, char** argv);
// Shows the splash with `picture` over `parent` when allowed and none is shown.
void ShowSplash(QWidget* parent, const QPixmap& picture = CSplashWnd::SplashPicture());
// While a splash is shown, a key or mouse-button press hides it and is consumed
// (true). The shown splash runs every event of the program through this.
bool FilterSplashInput(const QEvent* event);
// Hides the splash, if one is shown, and repaints the main window.
void HideSplash();
// The splash being shown, or nullptr.
CSplashWnd* CurrentSplash();

}  // namespace ostrane::gui
