/*
 * Draws the console's pictures with QPainter at run time instead of loading image files. Each
 * function makes a fresh pixmap, fills it (transparent, or grey for the caption button), paints a
 * few shapes in fixed colours and returns it. Envelope is shared by the window icon and the fourth
 * launcher image, so both show the same letter. MakePictureButton wraps ButtonPicture in a
 * QPushButton that has no text of its own.
 */
#include "console/ConsoleArt.h"

#include <QPainter>
#include <QPolygon>
#include <QPushButton>

namespace ostrane::console {
namespace {

// The body is three quarters of `size` high and centred vertically; for size 16, h is 12 and the
// rectangle starts at y 2 with width 15 and height 11, so the one-pixel outline ends on the last
// pixel row and column. The two lines from the top corners to the centre make the flap.
QPixmap Envelope(int size, const QColor& paper, const QColor& ink) {
  QPixmap picture(size, size);
  // The transparent fill lets the strips above and below the body show whatever lies behind the
  // icon.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  const int h = size * 3 / 4;
  const QRect body(0, (size - h) / 2, size - 1, h - 1);
  p.setPen(ink);
  p.setBrush(paper);
  p.drawRect(body);
  p.drawLine(body.topLeft(), body.center());
  p.drawLine(body.topRight(), body.center());
  return picture;
}

}  // namespace

QIcon ConsoleIcon() {
  QIcon icon;
  // Both sizes go into one icon so Qt can pick the nearer one for each place it is shown instead
  // of scaling a single picture.
  for (int size : {16, 32}) icon.addPixmap(Envelope(size, QColor(255, 244, 200), QColor(30, 60, 120)));
  return icon;
}

// The light top and left edges with dark right and bottom edges make a raised button. `pressed`
// swaps the two colours so it looks sunk, and `shift` moves the wand and star one pixel down and
// right.
QPixmap WizardsButtonPicture(bool pressed) {
  QPixmap picture(16, 14);
  picture.fill(QColor(192, 192, 192));
  QPainter p(&picture);
  p.setPen(pressed ? QColor(64, 64, 64) : Qt::white);
  p.drawLine(0, 0, 15, 0);
  p.drawLine(0, 0, 0, 13);
  p.setPen(pressed ? Qt::white : QColor(64, 64, 64));
  p.drawLine(15, 0, 15, 13);
  p.drawLine(0, 13, 15, 13);
  // A wand with a star at its tip.
  const int shift = pressed ? 1 : 0;
  p.setPen(QPen(QColor(90, 60, 20), 2));
  p.drawLine(4 + shift, 11 + shift, 9 + shift, 6 + shift);
  p.setPen(QColor(200, 150, 0));
  p.setBrush(QColor(255, 215, 0));
  p.drawPolygon(QPolygon({QPoint(11 + shift, 1 + shift), QPoint(12 + shift, 4 + shift), QPoint(14 + shift, 4 + shift),
                          QPoint(12 + shift, 6 + shift), QPoint(11 + shift, 8 + shift), QPoint(10 + shift, 6 + shift),
                          QPoint(8 + shift, 4 + shift), QPoint(10 + shift, 4 + shift)}));
  return picture;
}

// Only 1, 2 and 3 have their own drawings; 4 and any other index fall to the default case and get
// the envelope.
QPixmap WizardImage(int index) {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case 1:  // a globe
      p.setPen(QPen(QColor(20, 60, 140), 2));
      p.setBrush(QColor(120, 180, 240));
      p.drawEllipse(3, 3, 26, 26);
      p.drawLine(3, 16, 29, 16);
      p.drawEllipse(10, 3, 12, 26);
      break;
    case 2:  // a domain: a house
      p.setPen(QPen(QColor(90, 50, 20), 2));
      p.setBrush(QColor(230, 200, 150));
      p.drawRect(7, 15, 18, 13);
      p.drawPolygon(QPolygon({QPoint(4, 16), QPoint(16, 4), QPoint(28, 16)}));
      break;
    case 3:  // help: a question mark in a circle
      p.setPen(QPen(QColor(20, 100, 40), 2));
      p.setBrush(QColor(200, 240, 200));
      p.drawEllipse(3, 3, 26, 26);
      // Qt substitutes another font when this family is not installed, so the glyph may differ
      // between machines.
      p.setFont(QFont("DejaVu Sans", 14, QFont::Bold));
      p.drawText(QRect(3, 3, 26, 26), Qt::AlignCenter, "?");
      break;
    default:  // the post wizard: a letter
      p.drawPixmap(0, 0, Envelope(32, QColor(255, 244, 200), QColor(30, 60, 120)));
      break;
  }
  return picture;
}

// The switch has no default, so an art value outside the four cases returns a fully transparent
// picture.
QIcon ButtonPicture(ButtonArt art) {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  switch (art) {
    case ButtonArt::Add:  // a green plus
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 140, 50));
      p.drawRect(6, 2, 4, 12);
      p.drawRect(2, 6, 12, 4);
      break;
    case ButtonArt::Delete:  // a red cross
      p.setPen(QPen(QColor(190, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(3, 3, 13, 13);
      p.drawLine(13, 3, 3, 13);
      break;
    case ButtonArt::Folder:  // a yellow folder
      p.setPen(QColor(140, 100, 10));
      p.setBrush(QColor(240, 200, 70));
      p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(6, 4), QPoint(8, 6), QPoint(15, 6), QPoint(15, 14), QPoint(1, 14)}));
      break;
    case ButtonArt::Save:  // a blue disk with its label and shutter
      p.setPen(QColor(20, 40, 100));
      p.setBrush(QColor(50, 90, 180));
      p.drawRect(1, 1, 14, 14);
      p.setBrush(Qt::white);
      p.drawRect(4, 1, 8, 5);
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(4, 9, 8, 6);
      break;
  }
  return QIcon(picture);
}

// The button is created with `parent`, so Qt deletes it together with the parent. Because the
// button shows no text, the tool tip is also set as its accessible name.
QPushButton* MakePictureButton(ButtonArt art, const QString& toolTip, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setIcon(ButtonPicture(art));
  button->setToolTip(toolTip);
  button->setAccessibleName(toolTip);
  return button;
}

}  // namespace ostrane::console
