/*
 * Paints a frameless window's caption into two cached pixmaps, one per active state, and handles
 * its mouse input. BuildPicture lays out the strip through CaptionStrip and CaptionBands, draws
 * the icon and three frame buttons, and places the two title parts with PlaceCaptionTitle.
 * paintEvent reuses a picture until the size changes or ForceRebuild is called. Presses elsewhere
 * start a window move once the pointer travels.
 */
#include "toolkit/frame/KitCaptionBar.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/SystemColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace ostrane::toolkit {

using gui::GetSysColor;
using gui::GetSystemMetrics;

namespace {

Rgb ToRgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }
QColor ToQColor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// Draws a one-pixel bevel: light on top and left, dark on bottom and right, swapped while pressed.
// The glyph sits in a rect inset by a quarter of each side: a line for 1, a box for 2 and a cross
// for anything else.
void DrawFrameButton(QPainter& p, const QRect& r, int glyph, bool pressed) {
  p.fillRect(r, GetSysColor(gui::COLOR_BTNFACE));
  const QColor light = GetSysColor(gui::COLOR_BTNHIGHLIGHT);
  const QColor dark = GetSysColor(gui::COLOR_3DDKSHADOW);
  p.setPen(pressed ? dark : light);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pressed ? light : dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.setPen(QPen(GetSysColor(gui::COLOR_BTNTEXT), 1.5));
  const QRect g = r.adjusted(r.width() / 4 + 1, r.height() / 4 + 1, -r.width() / 4, -r.height() / 4);
  switch (glyph) {
    case 1: p.drawLine(g.left(), g.bottom(), g.right(), g.bottom()); break;  // minimise
    case 2: p.drawRect(g); break;                                          // maximise
    default:                                                               // close
      p.drawLine(g.topLeft(), g.bottomRight());
      p.drawLine(g.bottomLeft(), g.topRight());
      break;
  }
}

}  // namespace

CaptionTitle SplitCaptionTitle(const QString& title) {
  const qsizetype dash = title.indexOf(QLatin1Char('-'));
  if (dash < 0) return {title, {}};
  // The dash goes with the upright part: 'Report - Editor' splits into 'Report ' and '- Editor'.
  return {title.left(dash), title.mid(dash)};
}

CaptionTitlePlaces PlaceCaptionTitle(const CaptionTitle& title, const QFont& italic, const QFont& upright,
                                     int stripWidth, int alignment, int border) {
  const QFontMetricsF italicMetrics(italic);
  const QFontMetricsF uprightMetrics(upright);
  const auto width = [](const QFontMetricsF& m, const QString& text) {
    return static_cast<int>(std::ceil(m.horizontalAdvance(text)));
  };
  const int textWidth = width(italicMetrics, title.italic) + width(uprightMetrics, title.upright);
  int x = CaptionTextStart(alignment, stripWidth, textWidth, border);
  const auto place = [&](const QString& part, const QFontMetricsF& m, int& at, QString& shown) {
    at = x;
    // A part with nothing to show, or with no room left, still gets the current x but stays empty.
    if (part.isEmpty() || x >= stripWidth) return;
    const int room = stripWidth - x;
    shown = width(m, part) <= room ? part : m.elidedText(part, Qt::ElideRight, room);
    // x advances by what was shown, so the upright part starts where the italic one ends. Example:
    // strip 100, border 1, left-aligned, italic 70 wide: italic goes at 1, and upright goes at 71
    // with 29 pixels, elided if wider.
    x += width(m, shown);
  };
  CaptionTitlePlaces places;
  place(title.italic, italicMetrics, places.italicX, places.italicShown);
  place(title.upright, uprightMetrics, places.uprightX, places.uprightShown);
  return places;
}

KitCaptionBar::KitCaptionBar(QWidget* window) : QWidget(window), window_(window) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // New system colours change the bands, buttons and text, so both pictures are rebuilt.
  connect(&gui::SystemColors::Instance(), &gui::SystemColors::changed, this, gui::Guarded([this] { ForceRebuild(); }));
}

CaptionMetrics KitCaptionBar::Metrics() const {
  CaptionMetrics m;
  m.cxFrame = GetSystemMetrics(gui::SM_CXFRAME);
  m.cyFrame = GetSystemMetrics(gui::SM_CYFRAME);
  m.cxSize = GetSystemMetrics(gui::SM_CXSIZE);
  m.cySize = GetSystemMetrics(gui::SM_CYSIZE);
  m.cxBorder = GetSystemMetrics(gui::SM_CXBORDER);
  return m;
}

QSize KitCaptionBar::sizeHint() const { return QSize(200, GetSystemMetrics(gui::SM_CYSIZE)); }

QRect KitCaptionBar::StripRect() const {
  // This widget lies inside the sizing border, so the strip is measured on a
  // window as wide as the widget plus that border, then moved in by it.
  const CaptionMetrics m = Metrics();
  const toolkit::StripRect s = CaptionStrip(width() + 2 * m.cxFrame, m, CaptionParts{});
  // Example: a 300-wide widget with metrics 4, 18 and 1 measures a 308-wide window, giving strip
  // left 23, right 249 and width 226, moved in to x 19.
  return QRect(s.left - m.cxFrame, 0, s.width, height());
}

QRect KitCaptionBar::IconRect() const {
  const CaptionMetrics m = Metrics();
  return QRect(m.cxBorder, 1, m.cxSize - 1, height() - 2);
}

QRect KitCaptionBar::CloseButtonRect() const {
  const int size = GetSystemMetrics(gui::SM_CXSIZE);
  // The close button takes the last SM_CXSIZE columns less 2, one pixel in from top and bottom;
  // maximise and minimise sit one and two button widths further left.
  return QRect(width() - size, 1, size - 2, height() - 2);
}

QRect KitCaptionBar::MaximizeButtonRect() const { return CloseButtonRect().translated(-GetSystemMetrics(gui::SM_CXSIZE), 0); }

QRect KitCaptionBar::MinimizeButtonRect() const {
  return MaximizeButtonRect().translated(-GetSystemMetrics(gui::SM_CXSIZE), 0);
}

void KitCaptionBar::ForceRebuild() {
  force_ = true;
  update();
}

void KitCaptionBar::SetActive(bool active) {
  if (active_ == (active ? 1 : 0)) return;
  active_ = active ? 1 : 0;
  update();
}

void KitCaptionBar::SetAlignment(int alignment) {
  alignment_ = alignment;
  ForceRebuild();
}

QPixmap KitCaptionBar::BuildPicture(bool active) {
  QPixmap picture(size());
  // A null pixmap, as for an empty widget size, ends drawing here and is reported by paintEvent.
  if (picture.isNull()) return picture;
  QPainter p(&picture);
  const QRect strip = StripRect();
  const QColor caption = GetSysColor(active ? gui::COLOR_ACTIVECAPTION : gui::COLOR_INACTIVECAPTION);
  if (active) {
    // Left of the strip (the icon) stays black, right of it (the buttons) the caption colour.
    p.fillRect(QRect(0, 0, strip.left(), height()), Qt::black);
    p.fillRect(QRect(strip.right() + 1, 0, width() - strip.right() - 1, height()), caption);
    for (const CaptionBand& band : CaptionBands(ToRgb(caption), strip.width()))
      p.fillRect(strip.left() + band.left, 0, band.right - band.left, height(), ToQColor(band.colour));
  } else {
    p.fillRect(rect(), caption);
  }
  // The buttons' pressed look is part of the picture, which is why a press or a release forces a
  // rebuild.
  p.drawPixmap(IconRect().topLeft(), window_->windowIcon().pixmap(16, 16));
  DrawFrameButton(p, MinimizeButtonRect(), 1, pressedButton_ == 1);
  DrawFrameButton(p, MaximizeButtonRect(), 2, pressedButton_ == 2);
  DrawFrameButton(p, CloseButtonRect(), 3, pressedButton_ == 3);

  const int border = GetSystemMetrics(gui::SM_CXBORDER);
  const CaptionTitle title = SplitCaptionTitle(window_->windowTitle());
  QFont upright = QApplication::font("QMdiSubWindowTitleBar");
  upright.setBold(true);
  QFont italic = upright;
  italic.setItalic(true);
  const CaptionTitlePlaces places = PlaceCaptionTitle(title, italic, upright, strip.width(), alignment_, border);
  const int end = strip.right() + 1;
  // Clipped to the strip so an elided title never runs under the buttons or the icon.
  p.setClipRect(strip);
  const QColor text = GetSysColor(gui::COLOR_CAPTIONTEXT);
  // The italic part always uses the active caption text colour; only the upright part switches to
  // the inactive one.
  const QColor uprightText = active ? text : GetSysColor(gui::COLOR_INACTIVECAPTIONTEXT);
  const auto draw = [&](const QString& shown, int at, const QFont& font, const QColor& colour) {
    const int x = strip.left() + at;
    if (shown.isEmpty() || x >= end) return;
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(x, 0, end - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  };
  draw(places.italicShown, places.italicX, italic, text);
  draw(places.uprightShown, places.uprightX, upright, uprightText);
  return picture;
}

void KitCaptionBar::paintEvent(QPaintEvent*) {
  // Both cached pictures are dropped together, since each was built for the old size or state.
  if (size() != built_ || force_) {
    pictures_ = {};
    built_ = size();
    force_ = false;
  }
  // An active_ of -1, before the first activation, uses the inactive picture; only the picture
  // needed now is built.
  const int index = active_ == 1 ? 1 : 0;
  if (pictures_[index].isNull()) pictures_[index] = BuildPicture(index == 1);
  pictureMade_ = !pictures_[index].isNull();
  if (!pictureMade_) {
    emit pictureFailed();
    return;
  }
  QPainter(this).drawPixmap(0, 0, pictures_[index]);
}

void KitCaptionBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  pressedButton_ = MinimizeButtonRect().contains(at)   ? 1
                   : MaximizeButtonRect().contains(at) ? 2
                   : CloseButtonRect().contains(at)    ? 3
                                                       : 0;
  if (pressedButton_ != 0) ForceRebuild();
  // A press outside the buttons, the icon included, may start a move; a press on a button cancels
  // any pending move.
  movePress_ = pressedButton_ == 0 ? std::optional<QPoint>(at) : std::nullopt;
}

void KitCaptionBar::mouseMoveEvent(QMouseEvent* event) {
  // The window manager moves the window once the pointer has left the press
  // point; a press alone is left to Qt, which makes a double click of two.
  if (!movePress_ || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - *movePress_).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared first so that one press starts at most one system move; without a native window handle
  // nothing happens.
  movePress_.reset();
  if (QWindow* handle = window_->windowHandle()) handle->startSystemMove();
}

void KitCaptionBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  // A double click never starts a move, and on the buttons it does nothing, leaving them to press
  // and release.
  movePress_.reset();
  if (MinimizeButtonRect().contains(at) || MaximizeButtonRect().contains(at) || CloseButtonRect().contains(at)) return;
  // A double click on the strip maximises the window, or restores a maximised one.
  window_->isMaximized() ? window_->showNormal() : window_->showMaximized();
}

void KitCaptionBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) movePress_.reset();
  if (event->button() != Qt::LeftButton || pressedButton_ == 0) return;
  const QPoint at = event->position().toPoint();
  const int button = pressedButton_;
  pressedButton_ = 0;
  // The button is redrawn raised. It acts only when released over the same button it was pressed
  // on, so dragging off cancels it.
  ForceRebuild();
  if (button == 1 && MinimizeButtonRect().contains(at)) window_->showMinimized();
  else if (button == 2 && MaximizeButtonRect().contains(at)) window_->isMaximized() ? window_->showNormal() : window_->showMaximized();
  else if (button == 3 && CloseButtonRect().contains(at)) window_->close();
}

}  // namespace ostrane::toolkit
