/*
 * Answers colour and metric queries by the header's indexes. Color maps most indexes to a role of
 * the current application palette, read fresh on each call. Indexes without a palette counterpart
 * fall back to FixedColor. Metric reads the primary screen's size or the style's pixel metrics,
 * with fixed values when either is missing. The single instance is parented to qApp and filters
 * its events. It emits changed() on palette, font or style changes, so callers re-query rather
 * than relying on cached values.
 */
#include "platform/gui/SystemColors.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QScreen>
#include <QStyle>

namespace ostrane::gui {
namespace {

// The classic desktop colours, used where the palette has no counterpart.
QColor FixedColor(int index) {
  // Color reaches this only for indexes outside its own switch. Any index not listed here,
  // including out-of-range ones, gives black.
  switch (index) {
    case COLOR_SCROLLBAR: return QColor(192, 192, 192);
    case COLOR_BACKGROUND: return QColor(0, 128, 128);
    case COLOR_ACTIVECAPTION: return QColor(0, 0, 128);
    case COLOR_INACTIVECAPTION: return QColor(128, 128, 128);
    case COLOR_MENU: return QColor(192, 192, 192);
    case COLOR_WINDOW: return QColor(255, 255, 255);
    case COLOR_WINDOWFRAME: return QColor(0, 0, 0);
    case COLOR_MENUTEXT: return QColor(0, 0, 0);
    case COLOR_WINDOWTEXT: return QColor(0, 0, 0);
    case COLOR_CAPTIONTEXT: return QColor(255, 255, 255);
    case COLOR_ACTIVEBORDER: return QColor(192, 192, 192);
    case COLOR_INACTIVEBORDER: return QColor(192, 192, 192);
    case COLOR_APPWORKSPACE: return QColor(128, 128, 128);
    case COLOR_HIGHLIGHT: return QColor(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return QColor(255, 255, 255);
    case COLOR_BTNFACE: return QColor(192, 192, 192);
    case COLOR_BTNSHADOW: return QColor(128, 128, 128);
    case COLOR_GRAYTEXT: return QColor(128, 128, 128);
    case COLOR_BTNTEXT: return QColor(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return QColor(192, 192, 192);
    case COLOR_BTNHIGHLIGHT: return QColor(255, 255, 255);
    case COLOR_3DDKSHADOW: return QColor(0, 0, 0);
    case COLOR_3DLIGHT: return QColor(223, 223, 223);
    default: return QColor(0, 0, 0);
  }
}

// A style's metric, or the fixed value when the style gives none.
int StyleMetric(QStyle::PixelMetric metric, int fixed) {
  // A missing style, or a metric of 0 or less, yields the fixed value. For example, a style
  // reporting PM_TitleBarHeight as 0 gives 19 for SM_CYCAPTION and 18 for SM_CXSIZE.
  const int value = QApplication::style() ? QApplication::style()->pixelMetric(metric) : 0;
  return value > 0 ? value : fixed;
}

}  // namespace

SystemColors& SystemColors::Instance() {
  // Built on the first call, so a QApplication must already exist; the constructor dereferences
  // qApp.
  static SystemColors* instance = new SystemColors;  // lives as long as the application
  return *instance;
}

// Filtering qApp sees the events sent to the application object itself, which is where the
// application-wide palette, font and style change events are checked for.
SystemColors::SystemColors() : QObject(qApp) { qApp->installEventFilter(this); }

// The palette is fetched on every call, so after changed() the next call already returns the new
// colours.
QColor SystemColors::Color(int index) const {
  const QPalette palette = QApplication::palette();
  switch (index) {
    case COLOR_ACTIVECAPTION: return palette.color(QPalette::Active, QPalette::Highlight);
    case COLOR_CAPTIONTEXT: return palette.color(QPalette::Active, QPalette::HighlightedText);
    // The inactive caption colours come from the Inactive colour group, and gray text from the
    // Disabled group. All other cases use the Active group.
    case COLOR_INACTIVECAPTION: return palette.color(QPalette::Inactive, QPalette::Mid);
    case COLOR_INACTIVECAPTIONTEXT: return palette.color(QPalette::Inactive, QPalette::Light);
    case COLOR_WINDOW: return palette.color(QPalette::Active, QPalette::Base);
    case COLOR_WINDOWTEXT: return palette.color(QPalette::Active, QPalette::Text);
    case COLOR_MENU: return palette.color(QPalette::Active, QPalette::Window);
    case COLOR_MENUTEXT: return palette.color(QPalette::Active, QPalette::WindowText);
    case COLOR_HIGHLIGHT: return palette.color(QPalette::Active, QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT: return palette.color(QPalette::Active, QPalette::HighlightedText);
    case COLOR_BTNFACE: return palette.color(QPalette::Active, QPalette::Button);
    case COLOR_BTNTEXT: return palette.color(QPalette::Active, QPalette::ButtonText);
    case COLOR_BTNSHADOW: return palette.color(QPalette::Active, QPalette::Dark);
    case COLOR_BTNHIGHLIGHT: return palette.color(QPalette::Active, QPalette::Light);
    case COLOR_3DDKSHADOW: return palette.color(QPalette::Active, QPalette::Shadow);
    case COLOR_3DLIGHT: return palette.color(QPalette::Active, QPalette::Midlight);
    case COLOR_GRAYTEXT: return palette.color(QPalette::Disabled, QPalette::Text);
    // The window frame and COLOR_3DDKSHADOW share the Shadow role, so a style that changes one
    // changes both.
    case COLOR_WINDOWFRAME: return palette.color(QPalette::Active, QPalette::Shadow);
    default: return FixedColor(index);
  }
}

int SystemColors::Metric(int index) const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  switch (index) {
    // Without a primary screen, the size falls back to 1024x768, the same fallback the splash uses
    // for centring.
    case SM_CXSCREEN: return screen ? screen->geometry().width() : 1024;
    case SM_CYSCREEN: return screen ? screen->geometry().height() : 768;
    case SM_CYCAPTION: return StyleMetric(QStyle::PM_TitleBarHeight, 19);
    case SM_CXSIZE:
    // Caption buttons are one pixel less than the title bar: a height of 19 gives 18.
    case SM_CYSIZE: return StyleMetric(QStyle::PM_TitleBarHeight, 19) - 1;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return StyleMetric(QStyle::PM_DefaultFrameWidth, 3);
    case SM_CXFRAME:
    case SM_CYFRAME: return StyleMetric(QStyle::PM_MdiSubWindowFrameWidth, 4);
    case SM_CXICON:
    case SM_CYICON: return StyleMetric(QStyle::PM_LargeIconSize, 32);
    case SM_CXSMICON:
    case SM_CYSMICON: return StyleMetric(QStyle::PM_SmallIconSize, 16);
    // Indexes with no case here give 0, including gaps such as 2, 3 and 9.
    default: return 0;
  }
}

bool SystemColors::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp) {
    switch (event->type()) {
      case QEvent::ApplicationPaletteChange:
      case QEvent::ApplicationFontChange:
      case QEvent::StyleChange:
        emit changed();
        break;
      default:
        break;
    }
  }
  // Events are only observed, never consumed: the base result is returned for every event.
  return QObject::eventFilter(watched, event);
}

}  // namespace ostrane::gui
