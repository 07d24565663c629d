/*
 * Draws the control's pictures with QPainter, so no picture file is needed. ButtonPicture paints a
 * grey bevelled 32-pixel square, then a base sign (an envelope for the address arts, a person for
 * the account arts), then DrawMark's coloured mark over it. The down picture swaps the bevel's
 * light and dark edges and moves both signs one pixel lower and right. AccountPicture paints on
 * the transparent green and masks it out afterwards. CBitmapButton keeps both button pictures and
 * swaps its icon on press and release.
 */
#include "remoteadmin/control/ControlArt.h"

#include <QPainter>
#include <QPolygon>

namespace ostrane::falkrin {
namespace {

// The side of every button picture; DrawMark's fixed coordinates (at most 29, plus one when down)
// stay inside it.
constexpr int kButtonSize = 32;
const QColor kTransparentGreen(0, 255, 0);

// A head and shoulders, the account's sign.
void DrawPerson(QPainter& p, int x, int y, int size, const QColor& colour) {
  p.setPen(colour.darker(160));
  p.setBrush(colour);
  // The head is a circle a third of `size` wide, centred across; the shoulders are the upper half
  // (0 to 180 degrees, in Qt's sixteenths of a degree) of a circle two thirds wide just below it.
  // For size 18 at (2, 3): head 6 x 6 at (8, 3), shoulders from a 12 x 12 box at (5, 10).
  p.drawEllipse(x + size / 3, y, size / 3, size / 3);
  p.drawChord(x + size / 6, y + size / 3 + 1, size * 2 / 3, size * 2 / 3, 0, 180 * 16);
}

// Draws the mark of `art` in the button's lower right, every point moved by `shift`. The plain
// black 2-pixel pen serves the list and the glass; the other marks set their own coloured pen.
// AddUser and AddIt share the plus, DeleteUser and DelIt the cross.
void DrawMark(QPainter& p, ButtonArt art, int shift) {
  const int s = shift;
  p.setPen(QPen(Qt::black, 2));
  switch (art) {
    case ButtonArt::AddUser:
    case ButtonArt::AddIt:  // a plus
      p.setPen(QPen(QColor(0, 128, 0), 3));
      p.drawLine(22 + s, 20 + s, 22 + s, 30 + s);
      p.drawLine(17 + s, 25 + s, 27 + s, 25 + s);
      break;
    case ButtonArt::DeleteUser:
    case ButtonArt::DelIt:  // a cross
      p.setPen(QPen(QColor(192, 0, 0), 3));
      p.drawLine(18 + s, 20 + s, 27 + s, 29 + s);
      p.drawLine(27 + s, 20 + s, 18 + s, 29 + s);
      break;
    case ButtonArt::ListUser:  // lines of a list
      // Three rows four pixels apart: y 20, 24 and 28 when up.
      for (int row = 0; row < 3; ++row) p.drawLine(17 + s, 20 + row * 4 + s, 29 + s, 20 + row * 4 + s);
      break;
    case ButtonArt::LookupUser:  // a magnifying glass
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(17 + s, 17 + s, 8, 8);
      p.drawLine(24 + s, 24 + s, 29 + s, 29 + s);
      break;
    case ButtonArt::EditUser:  // a pencil
      p.setPen(QPen(QColor(160, 100, 0), 3));
      p.drawLine(18 + s, 29 + s, 28 + s, 19 + s);
      break;
  }
}

}  // namespace

QPixmap ButtonPicture(ButtonArt art, bool down) {
  QPixmap picture(kButtonSize, kButtonSize);
  picture.fill(QColor(192, 192, 192));
  QPainter p(&picture);
  const int last = kButtonSize - 1;
  // The bevel: up lights the top and left edges and darkens the bottom and right, so the button
  // looks raised; down swaps the two colours so it looks sunk.
  p.setPen(down ? QColor(64, 64, 64) : Qt::white);
  p.drawLine(0, 0, last, 0);
  p.drawLine(0, 0, 0, last);
  p.setPen(down ? Qt::white : QColor(64, 64, 64));
  p.drawLine(last, 0, last, last);
  p.drawLine(0, last, last, last);
  // Pressed pictures draw everything one pixel lower and right: the plus's vertical stroke runs
  // from (23, 21) to (23, 31) instead of (22, 20) to (22, 30).
  const int shift = down ? 1 : 0;
  if (art == ButtonArt::AddIt || art == ButtonArt::DelIt) {
    // An address: a small envelope.
    p.setPen(QColor(30, 60, 120));
    p.setBrush(QColor(255, 244, 200));
    p.drawRect(3 + shift, 5 + shift, 16, 11);
    p.drawLine(3 + shift, 5 + shift, 11 + shift, 11 + shift);
    p.drawLine(19 + shift, 5 + shift, 11 + shift, 11 + shift);
  } else {
    DrawPerson(p, 2 + shift, 3 + shift, 18, QColor(90, 140, 220));
  }
  DrawMark(p, art, shift);
  return picture;
}

// Any `image` other than the forward and auto-responder numbers, kUserImage included, gets the
// plain person.
QPixmap AccountPicture(int image) {
  QPixmap picture(16, 16);
  picture.fill(kTransparentGreen);
  {
    QPainter p(&picture);
    switch (image) {
      case kForwardImage:  // a person with an arrow going on
        DrawPerson(p, 0, 1, 11, QColor(90, 140, 220));
        p.setPen(QPen(QColor(0, 100, 0), 2));
        p.drawLine(8, 11, 15, 11);
        p.drawLine(12, 8, 15, 11);
        p.drawLine(12, 14, 15, 11);
        break;
      case kAutoResponderImage:  // a person with a reply envelope
        DrawPerson(p, 0, 1, 11, QColor(90, 140, 220));
        p.setPen(QColor(30, 60, 120));
        p.setBrush(QColor(255, 244, 200));
        p.drawRect(8, 9, 7, 5);
        p.drawLine(8, 9, 11, 12);
        p.drawLine(15, 9, 11, 12);
        break;
      default:  // a user
        DrawPerson(p, 1, 1, 14, QColor(90, 140, 220));
        break;
    }
  }
  // Every pixel still pure green becomes transparent, so the list's own background shows round the
  // drawing.
  picture.setMask(picture.createMaskFromColor(kTransparentGreen));
  return picture;
}

QImage LoginPicture() {
  QImage picture(kLoginPictureWidth, kLoginPictureHeight, QImage::Format_RGB32);
  // A null image is handed back unpainted, for the caller to test.
  if (picture.isNull()) return picture;
  picture.fill(QColor(192, 192, 192));
  QPainter p(&picture);
  p.setPen(Qt::white);  // a raised frame
  p.drawLine(0, 0, kLoginPictureWidth - 1, 0);
  p.drawLine(0, 0, 0, kLoginPictureHeight - 1);
  p.setPen(QColor(64, 64, 64));
  p.drawLine(1, kLoginPictureHeight - 1, kLoginPictureWidth - 1, kLoginPictureHeight - 1);
  p.drawLine(kLoginPictureWidth - 1, 1, kLoginPictureWidth - 1, kLoginPictureHeight - 1);
  // A key: bow, shank and two bits.
  p.setPen(QPen(QColor(150, 110, 20), 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(5, 9, 10, 10);
  p.drawLine(15, 14, 27, 14);
  p.drawLine(23, 14, 23, 19);
  p.drawLine(27, 14, 27, 18);
  p.setPen(QColor(0, 0, 128));
  QFont font = p.font();
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(30, 2, 56, 27), Qt::AlignCenter, QStringLiteral("Falkrin"));
  return picture;
}

CBitmapButton::CBitmapButton(ButtonArt art, const QString& name, const QString& objectName, QWidget* parent)
    : QPushButton(parent), up_(ButtonPicture(art, false)), down_(ButtonPicture(art, true)) {
  setObjectName(objectName);
  setAccessibleName(name);
  setIcon(up_);
  // The icon size equals the picture's size, so the picture is shown without scaling.
  setIconSize(QSize(kButtonSize, kButtonSize));
  setFlat(true);
  // The icon swaps on press and back on release, so the down picture shows only while the button
  // is held.
  connect(this, &QPushButton::pressed, this, [this] { setIcon(down_); });
  connect(this, &QPushButton::released, this, [this] { setIcon(up_); });
}

}  // namespace ostrane::falkrin
