/*
 * Paints the tools' pictures with QPainter from fixed colours and coordinates. Two private helpers
 * draw an envelope and a server tower. The public functions compose them into the installer
 * picture and the flight animation's frames. A third draws the patch icon at two sizes.
 */
#include "tools/common/ToolArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ostrane::tools {
namespace {

const QColor kInk(30, 60, 120);
const QColor kPaper(255, 244, 200);

// An envelope: its body plus two lines from the top corners to the centre, forming the flap.
void DrawLetter(QPainter& p, const QRectF& body) {
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(kPaper);
  p.drawRect(body);
  p.drawLine(body.topLeft(), body.center());
  p.drawLine(body.topRight(), body.center());
}

// A tower case with drive bays and a green light.
void DrawServer(QPainter& p, const QRectF& box) {
  QLinearGradient shade(box.topLeft(), box.topRight());
  shade.setColorAt(0, QColor(120, 130, 150));
  shade.setColorAt(1, QColor(70, 80, 100));
  p.setPen(QPen(QColor(30, 30, 40), 1.5));
  p.setBrush(shade);
  p.drawRoundedRect(box, 3, 3);
  p.setBrush(QColor(40, 40, 50));
  // Each bay is an eighth of the box's height. Three bays sit at one, two and three eighths down,
  // each 0.6 of a bay tall and inset 4 px at the sides. A box 110 tall gives bays of 13.75.
  const qreal bay = box.height() / 8;
  for (int i = 1; i <= 3; ++i) p.drawRect(QRectF(box.left() + 4, box.top() + i * bay, box.width() - 8, bay * 0.6));
  p.setBrush(QColor(60, 220, 90));
  // The green light sits 7 px in from the bottom-right corner, with radius 2.5.
  p.drawEllipse(QPointF(box.right() - 7, box.bottom() - 7), 2.5, 2.5);
}

}  // namespace

QPixmap InstallerPicture() {
  QPixmap picture(120, 200);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 200);
  sky.setColorAt(0, QColor(20, 50, 120));
  sky.setColorAt(1, QColor(110, 160, 230));
  // A new QPixmap's contents are undefined; the gradient fill covers all of it before anything is
  // drawn.
  p.fillRect(picture.rect(), sky);
  DrawServer(p, QRectF(40, 70, 50, 110));
  DrawLetter(p, QRectF(12, 20, 34, 24));
  DrawLetter(p, QRectF(60, 34, 28, 20));
  return picture;
}

std::vector<QPixmap> MailFlightFrames() {
  constexpr int kFrames = 12;
  std::vector<QPixmap> frames;
  for (int i = 0; i < kFrames; ++i) {
    QPixmap frame(96, 48);
    // Each frame is filled first, for the same reason: a new pixmap's contents are undefined.
    frame.fill(QColor(236, 236, 236));
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    DrawServer(p, QRectF(68, 4, 24, 40));
    // The letter flies along an arc and shrinks into the server.
    const qreal t = static_cast<qreal>(i) / (kFrames - 1);
    // The letter shrinks from full size down to 0.4 of it.
    const qreal scale = 1.0 - 0.6 * t;
    // x moves from 4 to 66, just short of the server's left side at 68.
    const qreal x = 4 + t * 62;
    // 4t(1-t) peaks at 1 when t is 0.5, so the letter rises from y 22 to about 8 and falls back to
    // 22. At i=5, t is about 0.4545, giving y of about 8.1.
    const qreal y = 22 - 14 * 4 * t * (1 - t);
    DrawLetter(p, QRectF(x, y, 22 * scale, 15 * scale));
    frames.push_back(frame);
  }
  return frames;
}

// Drawn at 32 x 32 and scaled for the small size.
static QPixmap PatchPicture(int size) {
  QPixmap picture(size, size);
  // Transparent, so the icon's corners show whatever lies behind it.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // The drawing uses 32-unit coordinates; size 16 scales everything by 0.5.
  p.scale(size / 32.0, size / 32.0);
  p.setPen(QPen(QColor(40, 60, 40), 1.5));
  p.setBrush(QColor(150, 190, 150));
  p.drawRect(QRectF(5, 8, 22, 18));
  p.drawEllipse(QRectF(5, 22, 22, 8));
  // The top ellipse is drawn last, so it covers the body's top edge and reads as the drum's lid.
  p.drawEllipse(QRectF(5, 4, 22, 8));
  p.setBrush(QColor(240, 200, 150));
  // The plaster is a rounded bar centred at (16,18), tilted 30 degrees.
  p.translate(16, 18);
  p.rotate(-30);
  p.drawRoundedRect(QRectF(-12, -3.5, 24, 7), 3, 3);
  return picture;
}

QIcon PatchIcon() {
  QIcon icon;
  // Both sizes are added, so QIcon picks the closer one for each use.
  for (int size : {16, 32}) icon.addPixmap(PatchPicture(size));
  return icon;
}

}  // namespace ostrane::tools
