/*
 * Paints the monitor's pictures in code and exposes the name of its compiled-in button resources.
 * SplashPicture and AboutPicture each draw the same eye emblem with DrawEmblem, on a green
 * gradient or a flat green. ButtonImagesName registers the statically linked resources the first
 * time it is called, so the name it returns can be resolved.
 */
#include "monitor/PryvelArt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// The library's resources are linked statically: they are registered once,
// before the first look-up.
static void InitMonitorResources() { Q_INIT_RESOURCE(monitor); }

namespace ostrane::monitor {
namespace {

// An eye over a row of log lines, the monitor's emblem.
void DrawEmblem(QPainter& painter, const QRect& area) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(255, 255, 255), 3));
  // The eye spans the full width and half the height, centred vertically. For QRect(170, 30, 80,
  // 60), whose centre is (209, 59), this gives x 169, y 44, width 80 and height 30.
  const QRect eye(area.center().x() - area.width() / 2, area.center().y() - area.height() / 4, area.width(),
                  area.height() / 2);
  QPainterPath outline;
  outline.moveTo(eye.left(), eye.center().y());
  // Control points half a height beyond the top and bottom bow the two curves into an almond
  // shape.
  outline.quadTo(eye.center().x(), eye.top() - eye.height() / 2, eye.right(), eye.center().y());
  outline.quadTo(eye.center().x(), eye.bottom() + eye.height() / 2, eye.left(), eye.center().y());
  painter.drawPath(outline);
  painter.setBrush(QColor(255, 255, 255));
  // The pupil's radius is half the eye's height; in the splash that is 15.
  const int pupil = eye.height() / 2;
  painter.drawEllipse(eye.center(), pupil, pupil);
  // Clearing the brush keeps the caller's later drawing unfilled.
  painter.setBrush(Qt::NoBrush);
}

}  // namespace

QString ButtonImagesName() {
  // A function-local static runs the registration once, even across threads, and before the first
  // name is handed out.
  static const bool registered = (InitMonitorResources(), true);
  (void)registered;
  return QStringLiteral(":/pryvel/buttons");
}

QPixmap SplashPicture() {
  QPixmap picture(420, 240);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, picture.width(), picture.height());
  gradient.setColorAt(0.0, QColor(16, 72, 56));
  gradient.setColorAt(1.0, QColor(48, 150, 120));
  painter.fillRect(picture.rect(), gradient);
  DrawEmblem(painter, QRect(170, 30, 80, 60));
  painter.setPen(QColor(255, 255, 255));
  painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 30, QFont::Bold));
  // The title is centred between y 60 and the bottom edge less 20, below the emblem; the tagline
  // is centred from y 140 down.
  painter.drawText(picture.rect().adjusted(0, 60, 0, -20), Qt::AlignCenter, QStringLiteral("Pryvel"));
  painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
  painter.drawText(picture.rect().adjusted(0, 140, 0, 0), Qt::AlignCenter, QStringLiteral("Debug-output monitor"));
  painter.setPen(QColor(255, 255, 255, 120));
  // Shrinking the rectangle by one pixel keeps the right and bottom edges of the border inside the
  // pixmap.
  painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  return picture;
}

QPixmap AboutPicture() {
  QPixmap picture(48, 48);
  picture.fill(QColor(32, 110, 88));
  QPainter painter(&picture);
  // The emblem area is inset from the 48-pixel square, so the eye is 36 pixels wide.
  DrawEmblem(painter, QRect(6, 12, 36, 24));
  return picture;
}

}  // namespace ostrane::monitor
