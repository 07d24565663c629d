/*
 * Holds and draws one toolbar button or separator. The owning toolbar sets its size, position and
 * style bits. A press runs through TBBS_PRESSED from MouseDown through MouseMove to MouseUp or
 * Cancel, and MouseUp yields the command to run. Draw builds the button off screen from face,
 * frame, image or disabled emboss, then copies it onto the toolbar. Images come from a horizontal
 * strip via ButtonImage and colours from the system colour table.
 */
#include "toolkit/toolbars/KitToolBarButton.h"

#include "platform/gui/SystemColors.h"
#include "toolkit/toolbars/KitCustomToolBar.h"

#include <QBitmap>
#include <QPainter>

namespace ostrane::toolkit {

using gui::GetSysColor;

// Builds an 8x8 checkerboard, face-coloured where x + y is even, so (0,0) is face and (1,0) is
// highlight, used as the brush for checked and indeterminate faces.
QPixmap DitherPattern() {
  QImage image(8, 8, QImage::Format_RGB32);
  const QRgb face = GetSysColor(gui::COLOR_BTNFACE).rgb();
  const QRgb light = GetSysColor(gui::COLOR_BTNHIGHLIGHT).rgb();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) image.setPixel(x, y, (x + y) % 2 == 0 ? face : light);
  return QPixmap::fromImage(image);
}

// With 16x15 images, index 2 is the rectangle at x 32, 16 wide. A negative index, a null strip or
// a rectangle past the strip's end gives a null pixmap.
QPixmap ButtonImage(const QPixmap& images, QSize size, int index) {
  const QRect source(index * size.width(), 0, size.width(), size.height());
  if (index < 0 || images.isNull() || !images.rect().contains(source)) return {};
  return images.copy(source);
}

namespace {

// The image centred, one pixel left of centre across (one pixel down and right more while sunken).
QPoint ImageOrigin(const QRect& r, const ButtonLook& look) {
  // For a 23x22 button and a 16x15 image: ((23 - 16) / 2 - 1, (22 - 15) / 2) = (2, 3).
  return QPoint((r.width() - look.imageSize.width()) / 2 - 1, (r.height() - look.imageSize.height()) / 2);
}

}  // namespace

KitToolBarButton::KitToolBarButton(int id, unsigned style) : id_(id), style_(style) {}

KitToolBarButton::~KitToolBarButton() = default;

// Does nothing until the button is attached to a toolbar.
void KitToolBarButton::Invalidate() {
  if (toolbar_) toolbar_->update(rect_);
}

void KitToolBarButton::RecalcSize(QSize imageSize) {
  // These sizes match the toolbar's: a separator is SeparatorWidth wide and a button is the image
  // plus 7 each way.
  if (IsSeparator()) rect_.setSize(QSize((imageSize.width() + 8) / 3, imageSize.height() + 7));
  else rect_.setSize(imageSize + QSize(7, 7));
}

void KitToolBarButton::MouseDown() { style_ |= TBBS_PRESSED; }

void KitToolBarButton::MouseMove(bool inside) {
  if (inside) style_ |= TBBS_PRESSED;
  else style_ &= ~TBBS_PRESSED;
}

void KitToolBarButton::Cancel() { style_ &= ~TBBS_PRESSED; }

// Pressed is cleared in every case. The identifier comes back only when a pressed, enabled,
// non-separator button is released inside it; a checkbox toggles checked and loses indeterminate.
int KitToolBarButton::MouseUp(bool inside) {
  const bool wasPressed = Is(TBBS_PRESSED);
  style_ &= ~TBBS_PRESSED;
  if (!inside || !wasPressed || Is(TBBS_DISABLED) || IsSeparator()) return 0;
  if (Is(TBBS_CHECKBOX)) {
    style_ ^= TBBS_CHECKED;
    style_ &= ~TBBS_INDETERMINATE;
  }
  return id_;
}

void KitToolBarButton::Draw(QPainter& painter, const ButtonLook& look) {
  if (rect_.isEmpty()) return;
  // Drawn on a face-coloured pixmap in button-local coordinates, then copied at the button's
  // position.
  QPixmap picture(rect_.size());
  picture.fill(GetSysColor(gui::COLOR_BTNFACE));
  {
    QPainter p(&picture);
    const QRect r(QPoint(0, 0), rect_.size());
    if (IsSeparator()) {
      DrawSeparator(p, r, look);
    } else {
      const bool plain = look.customizing;  // no hot, pressed or checked look while customising
      const bool pressed = !plain && Is(TBBS_PRESSED);
      const bool checked = !plain && Is(TBBS_CHECKED);
      // The dither lies under the face, which only draws frame lines, so it shows through as the
      // checked background.
      if (checked && !pressed) DrawChecked(p, r);
      DrawFace(p, r, look, pressed || checked);
      if (!pressed && !plain && Is(TBBS_INDETERMINATE)) DrawIndeterminate(p, r, look);
      else if (!pressed && !plain && Is(TBBS_DISABLED)) DrawDisabled(p, r, look);
      else DrawImage(p, r, look, pressed || checked);
      if (look.customizing && Is(TBBS_SELECTED)) DrawSelectedFrame(p, r);
    }
  }
  painter.drawPixmap(rect_.topLeft(), picture);
}

void KitToolBarButton::DrawSeparator(QPainter& p, const QRect& r, const ButtonLook& look) {
  // Flat buttons and wrapped separators show no line. Otherwise a shadow line and a highlight line
  // lie side by side at (16 + 8) / 6 = 4 for 16-wide images.
  if (!look.cool || Is(TBBS_WRAPPED)) return;
  const int at = (look.imageSize.width() + 8) / 6;
  const bool across = orientation_ != 0;  // a separator between buttons stacked vertically lies across
  p.setPen(GetSysColor(gui::COLOR_BTNSHADOW));
  if (across) p.drawLine(r.left(), at, r.right(), at);
  else p.drawLine(at, r.top(), at, r.bottom());
  p.setPen(GetSysColor(gui::COLOR_BTNHIGHLIGHT));
  if (across) p.drawLine(r.left(), at + 1, r.right(), at + 1);
  else p.drawLine(at + 1, r.top(), at + 1, r.bottom());
}

void KitToolBarButton::DrawFace(QPainter& p, const QRect& r, const ButtonLook& look, bool sunken) {
  const QColor light = GetSysColor(gui::COLOR_BTNHIGHLIGHT);
  const QColor shadow = GetSysColor(gui::COLOR_BTNSHADOW);
  auto frame = [&](const QRect& f, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(f.topLeft(), f.topRight());
    p.drawLine(f.topLeft(), f.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(f.bottomLeft(), f.bottomRight());
    p.drawLine(f.topRight(), f.bottomRight());
  };
  const QRect& outer = r;
  // The cool look frames only sunken or hot buttons, with one pixel, and draws nothing while
  // customising. The plain look always draws two nested frames, with their colours swapped when
  // sunken.
  if (look.cool) {
    if (look.customizing) return;
    if (sunken) frame(outer, shadow, light);
    else if (Is(TBBS_HOT)) frame(outer, light, shadow);
    return;
  }
  const QColor dark = GetSysColor(gui::COLOR_3DDKSHADOW);
  if (sunken) {
    frame(outer, dark, light);
    frame(outer.adjusted(1, 1, -1, -1), shadow, GetSysColor(gui::COLOR_BTNFACE));
  } else {
    frame(outer, light, dark);
    frame(outer.adjusted(1, 1, -1, -1), GetSysColor(gui::COLOR_3DLIGHT), shadow);
  }
}

void KitToolBarButton::DrawImage(QPainter& p, const QRect& r, const ButtonLook& look, bool sunken) {
  if (!look.images) return;
  const QPixmap image = ButtonImage(*look.images, look.imageSize, imageIndex_);
  if (image.isNull()) return;
  QPoint at = ImageOrigin(r, look);
  if (sunken) at += QPoint(1, 1);
  p.drawPixmap(at, image);
}

void KitToolBarButton::DrawDisabled(QPainter& p, const QRect& r, const ButtonLook& look) {
  if (!look.images) return;
  const QPixmap image = ButtonImage(*look.images, look.imageSize, imageIndex_);
  if (image.isNull()) return;
  // The image's drawing (what is neither face nor highlight) as a mask, embossed.
  const QImage source = image.toImage();
  // Alpha is masked off so only colour decides; pixels matching face or highlight stay
  // transparent.
  const QRgb face = GetSysColor(gui::COLOR_BTNFACE).rgb() & 0xFFFFFF;
  const QRgb light = GetSysColor(gui::COLOR_BTNHIGHLIGHT).rgb() & 0xFFFFFF;
  QImage mask(source.size(), QImage::Format_ARGB32);
  mask.fill(Qt::transparent);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) {
      const QRgb c = source.pixel(x, y) & 0xFFFFFF;
      if (c != face && c != light) mask.setPixel(x, y, 0xFF000000);
    }
  auto tinted = [&](const QColor& colour) {
    QImage t = mask;
    QPainter tp(&t);
    tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tp.fillRect(t.rect(), colour);
    return t;
  };
  // The highlight copy sits one pixel down and right, under the shadow copy.
  const QPoint at = ImageOrigin(r, look);
  p.drawImage(at + QPoint(1, 1), tinted(GetSysColor(gui::COLOR_BTNHIGHLIGHT)));
  p.drawImage(at, tinted(GetSysColor(gui::COLOR_BTNSHADOW)));
}

void KitToolBarButton::DrawChecked(QPainter& p, const QRect& r) { p.fillRect(r, QBrush(DitherPattern())); }

void KitToolBarButton::DrawIndeterminate(QPainter& p, const QRect& r, const ButtonLook& look) {
  // The dither is inset two pixels, and the image sits unsunken on it.
  p.fillRect(r.adjusted(2, 2, -2, -2), QBrush(DitherPattern()));
  DrawImage(p, r, look, false);
}

void KitToolBarButton::DrawSelectedFrame(QPainter& p, const QRect& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(GetSysColor(gui::COLOR_BTNTEXT));
  // Draws a solid band 3 pixels thick along each edge in the text colour.
  const int w = 3;
  p.drawRect(QRect(r.left(), r.top(), r.width(), w));
  p.drawRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w));
  p.drawRect(QRect(r.left(), r.top(), w, r.height()));
  p.drawRect(QRect(r.right() - w + 1, r.top(), w, r.height()));
}

}  // namespace ostrane::toolkit
