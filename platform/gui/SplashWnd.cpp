/*
 * Shows at most one splash window at a time, tracked through a guarded pointer that nulls itself
 * when the window is deleted. ShowSplash builds a CSplashWnd, which paints its picture, centres
 * itself, watches every event of the application and arms a timer that calls HideSplash. A key or
 * mouse press seen by that watch also calls HideSplash and is swallowed. HideSplash clears the
 * pointer before closing the window; closing deletes it, and its destructor removes the watch.
 * SetSplashAllowed gates ShowSplash, and SplashAllowedBy derives that setting from the command
 * line.
 */
#include "platform/gui/SplashWnd.h"

#include "platform/gui/Durations.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <cstring>

namespace ostrane::gui {
namespace {

bool g_splashAllowed = true;
// A QPointer becomes null when the window is destroyed by any path, such as its parent being
// deleted, so the checks below never see a dangling splash.
QPointer<CSplashWnd> g_splash;

// Only presses count. Releases, moves and wheel events pass through. The second click of a double
// click arrives as a DblClick event rather than a Press, so it is listed too.
bool IsInputPress(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The title is centred in the picture with 40 px cut off the bottom, so it sits above the middle.
// The subtitle is centred in the area starting 70 px down, so it sits below. The border rect is
// shrunk by 1 so its right and bottom edges stay inside the 420x240 pixmap.
QPixmap CSplashWnd::SplashPicture() {
  QPixmap picture(420, 240);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, picture.width(), picture.height());
  gradient.setColorAt(0.0, QColor(12, 40, 96));
  gradient.setColorAt(1.0, QColor(40, 120, 176));
  painter.fillRect(picture.rect(), gradient);
  painter.setPen(QColor(255, 255, 255));
  QFont title(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
  painter.setFont(title);
  painter.drawText(picture.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("Ostrane"));
  QFont line(QStringLiteral("DejaVu Sans"), 11);
  painter.setFont(line);
  painter.drawText(picture.rect().adjusted(0, 70, 0, 0), Qt::AlignCenter, QStringLiteral("Mail Server Suite"));
  painter.setPen(QColor(255, 255, 255, 120));
  painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  return picture;
}

CSplashWnd::CSplashWnd(QWidget* parent, const QPixmap& picture)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(picture) {
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::ArrowCursor);
  setFixedSize(picture_.size());
  // Centre over the parent, or on the screen without one.
  const QRect area = parent && parent->isVisible() ? parent->frameGeometry()
                     : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                        : QRect(0, 0, 1024, 768);
  // Example: a parent frame at (100,50) sized 1000x800 has centre (599,449). The splash rect's
  // centre is (209,119), so the splash moves to (390,330).
  move(area.center() - rect().center());
  qApp->installEventFilter(this);
  // The timer calls HideSplash, which closes whichever splash is current. It is bound to this
  // window, so it is dropped if the window is deleted first.
  SingleShot(CurrentDurations().splash, this, [] { HideSplash(); });
}

CSplashWnd::~CSplashWnd() { qApp->removeEventFilter(this); }

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
  // Only events delivered to widgets count as input, each once.
  if (watched->isWidgetType() && FilterSplashInput(event)) return true;
  return QWidget::eventFilter(watched, event);
}

void SetSplashAllowed(bool allowed) { g_splashAllowed = allowed; }

// argv[0] is skipped. A switch matches only with exactly one leading '-' or '/' and the exact
// case, so "--Embedding" and "-embedding" still allow the splash.
bool SplashAllowedBy(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* word : {"Embedding", "Automation"}) {
      if ((argv[i][0] == '-' || argv[i][0] == '/') && std::strcmp(argv[i] + 1, word) == 0) return false;
    }
  }
  return true;
}

void ShowSplash(QWidget* parent, const QPixmap& picture) {
  // A second call while a splash is shown does nothing; it does not swap the picture.
  if (!g_splashAllowed || g_splash) return;
  auto* splash = new CSplashWnd(parent, picture);
  g_splash = splash;
  splash->show();
  // Showing a window can deliver input already queued (a key pressed at
  // once), which hides the splash on the spot: it is painted only while it is
  // still the one shown (a hidden one is deleted later, not yet).
  if (g_splash == splash) splash->repaint();
}

bool FilterSplashInput(const QEvent* event) {
  // HideSplash clears g_splash before the window is gone, so presses arriving while the filter is
  // still installed are no longer consumed.
  if (!g_splash || !IsInputPress(event->type())) return false;
  HideSplash();
  return true;
}

void HideSplash() {
  CSplashWnd* splash = g_splash.data();
  if (!splash) return;
  // Cleared before close() so that any call re-entered during closing finds no splash and returns.
  g_splash = nullptr;
  QWidget* mainWindow = splash->parentWidget();
  splash->close();  // deletes it (WA_DeleteOnClose)
  if (mainWindow) mainWindow->update();
}

CSplashWnd* CurrentSplash() { return g_splash; }

}  // namespace ostrane::gui
