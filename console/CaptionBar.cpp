/*
 * Paints the console window's caption and handles its buttons and dragging. paintEvent keeps one
 * pixmap for the inactive state and one for the active state. Both are dropped when the caption's
 * size changes or ForceRebuild is called, and only the one needed is built again. Mouse press,
 * move and release track the wizards button and the close and minimise buttons. A press anywhere
 * else starts a system move of the window. An event filter on the window follows activation,
 * enabling and title or icon changes, and a system colour change forces a rebuild.
 */
#include "console/CaptionBar.h"

#include "console/CaptionGradient.h"
#include "console/ConsoleArt.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/SystemColors.h"
#include "serverhost/ServerMessages.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace ostrane::console {

using gui::GetSysColor;
using gui::GetSystemMetrics;

namespace {

// Converts to and from the Qt-free Rgb used by the gradient code.
Rgb ToRgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }
QColor ToQColor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

int ButtonWidth() { return GetSystemMetrics(gui::SM_CXSIZE); }
// A frame button's square, shrunk by one pixel at top and bottom.
QRect ButtonRect(int x) { return QRect(x, 1, GetSystemMetrics(gui::SM_CXSIZE) - 2, GetSystemMetrics(gui::SM_CYSIZE) - 2); }

// Draws a bevel lit on the top and left and shadowed on the bottom and right; pressed swaps the
// two pens. The glyph sits a quarter of the size in from each edge, one pixel more at top and
// left. Glyph 0 is a bar, 1 a box, and any other value a cross.
void DrawFrameButton(QPainter& p, const QRect& r, int glyph, bool enabled, bool pressed) {
  p.fillRect(r, GetSysColor(gui::COLOR_BTNFACE));
  const QColor light = GetSysColor(gui::COLOR_BTNHIGHLIGHT);
  const QColor dark = GetSysColor(gui::COLOR_3DDKSHADOW);
  p.setPen(pressed ? dark : light);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pressed ? light : dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.setPen(QPen(enabled ? GetSysColor(gui::COLOR_BTNTEXT) : GetSysColor(gui::COLOR_GRAYTEXT), 1.5));
  const QRect g = r.adjusted(r.width() / 4 + 1, r.height() / 4 + 1, -r.width() / 4, -r.height() / 4);
  switch (glyph) {
    case 0:  // minimise
      p.drawLine(g.left(), g.bottom(), g.right(), g.bottom());
      break;
    case 1:  // maximise
      p.drawRect(g);
      break;
    default:  // close
      p.drawLine(g.topLeft(), g.bottomRight());
      p.drawLine(g.bottomLeft(), g.topRight());
      break;
  }
}

}  // namespace

CaptionBar::CaptionBar(QWidget* window) : QWidget(window), window_(window) {
  // Every paint covers the whole widget with a pixmap, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  window_->installEventFilter(this);
  // Colours and metrics may change together, so the pictures are rebuilt and the size hint, which
  // comes from system metrics, is offered again.
  connect(&gui::SystemColors::Instance(), &gui::SystemColors::changed, this, gui::Guarded([this] {
            ForceRebuild();
            updateGeometry();
          }));
}

QString CaptionBar::CaptionText() { return QString::fromLatin1(kConsoleWindowTitle); }

QSize CaptionBar::sizeHint() const {
  // The caption height less one border.
  return QSize(200, GetSystemMetrics(gui::SM_CYCAPTION) - GetSystemMetrics(gui::SM_CYBORDER));
}

QRect CaptionBar::CloseButtonRect() const { return ButtonRect(width() - ButtonWidth() - 2); }

QRect CaptionBar::MinimizeButtonRect() const {
  // Leaves one button slot for maximise. With SM_CXSIZE 18 and width 300, close starts at 280,
  // maximise at 262, minimise at 246 and, from Layout, wizards at 230.
  return ButtonRect(CloseButtonRect().x() - ButtonWidth() - (ButtonWidth() - 2));
}

void CaptionBar::Layout() {
  // Only the wizards rectangle is cached. It is set at paint, so before the first paint it is
  // empty and no click can hit it.
  wizardsButton_ = ButtonRect(MinimizeButtonRect().x() - (ButtonWidth() - 2));
}

void CaptionBar::ForceRebuild() {
  force_ = true;
  update();
}

void CaptionBar::SetActive(bool active) {
  // active_ starts at -1, so the first call always repaints.
  if (active_ == (active ? 1 : 0)) return;
  active_ = active ? 1 : 0;
  update();
}

QPixmap CaptionBar::BuildPicture(bool active) {
  const int w = width();
  const int h = height();
  QPixmap picture(w, h);
  QPainter p(&picture);
  if (active) {
    const std::vector<Rgb> columns = ActiveCaptionColumns(ToRgb(GetSysColor(gui::COLOR_ACTIVECAPTION)), w);
    for (int x = 0; x < w; ++x) p.fillRect(x, 0, 1, h, ToQColor(columns[x]));
  } else {
    p.fillRect(0, 0, w, h, GetSysColor(gui::COLOR_INACTIVECAPTION));
  }
  // The icon takes a button slot widened by two pixels.
  const QRect icon = ButtonRect(2).adjusted(0, 0, 2, 0);
  p.drawPixmap(icon, window_->windowIcon().pixmap(16, 16));
  DrawFrameButton(p, CloseButtonRect(), 2, true, pressedButton_ == 2);
  // Maximise is always drawn greyed and never pressed.
  DrawFrameButton(p, ButtonRect(CloseButtonRect().x() - ButtonWidth()), 1, false, false);
  DrawFrameButton(p, MinimizeButtonRect(), 0, true, pressedButton_ == 1);
  p.drawPixmap(wizardsButton_, WizardsButtonPicture(pressed_));

  // The text runs from three pixels past the icon to two pixels before the wizards button. It is
  // elided on the right and skipped when no room is left.
  const QRect textRect(icon.right() + 3, 0, wizardsButton_.x() - 2 - (icon.right() + 3), h);
  if (textRect.width() > 0) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    p.setFont(font);
    p.setPen(active ? ToQColor(ActiveCaptionTextColor(ToRgb(GetSysColor(gui::COLOR_CAPTIONTEXT))))
                    : GetSysColor(gui::COLOR_INACTIVECAPTIONTEXT));
    const QString text = QFontMetrics(font).elidedText(CaptionText(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  return picture;
}

void CaptionBar::paintEvent(QPaintEvent*) {
  // A new size or a forced rebuild drops both pictures and relays the wizards button before either
  // is built again.
  if (rect() != built_ || force_) {
    pictures_ = {};
    built_ = rect();
    force_ = false;
    Layout();
  }
  const int index = active_ == 1 ? 1 : 0;
  if (pictures_[index].isNull()) pictures_[index] = BuildPicture(index == 1);
  QPainter(this).drawPixmap(0, 0, pictures_[index]);
}

// Tested in this order: wizards, close, minimise, then drag. Only the wizards button sets
// tracking_, so only it changes look while the mouse moves.
void CaptionBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  if (wizardsButton_.contains(at)) {
    pressed_ = tracking_ = true;
    ForceRebuild();
  } else if (CloseButtonRect().contains(at)) {
    pressedButton_ = 2;
    ForceRebuild();
  } else if (MinimizeButtonRect().contains(at)) {
    pressedButton_ = 1;
    ForceRebuild();
  } else if (QWindow* handle = window_->windowHandle()) {
    handle->startSystemMove();
  }
}

void CaptionBar::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) return;
  const bool inside = wizardsButton_.contains(event->position().toPoint());
  if (inside != pressed_) {
    pressed_ = inside;
    ForceRebuild();
  }
}

// State is cleared and a rebuild asked for before any action runs. An action runs only when the
// release lands inside the same button that was pressed, so releasing elsewhere cancels it.
void CaptionBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const bool wasTracking = tracking_;
  const int button = pressedButton_;
  pressed_ = tracking_ = false;
  pressedButton_ = 0;
  ForceRebuild();
  if (wasTracking) {
    if (wizardsButton_.contains(at) && wizardsAction_) gui::GuardSlot(wizardsAction_);
  } else if (button == 2 && CloseButtonRect().contains(at)) {
    window_->close();
  } else if (button == 1 && MinimizeButtonRect().contains(at)) {
    window_->showMinimized();
  }
}

// Events are only watched, never consumed, so the window still gets them. Disabling shows the
// caption inactive; enabling waits for the next activation change.
bool CaptionBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::ActivationChange:
        SetActive(window_->isActiveWindow());
        break;
      case QEvent::EnabledChange:
        if (!window_->isEnabled()) SetActive(false);
        break;
      case QEvent::WindowTitleChange:
      case QEvent::WindowIconChange:
        ForceRebuild();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ostrane::console
