#pragma once

// The caption a frame paints itself while its custom caption is on: the
// window's icon, the strip with the title (60 bands from black to the
// active-caption colour while the frame is active, a solid fill while not; the
// title in italic up to its first '-', the rest upright) and the minimise,
// maximise and close buttons. Both pictures are kept until the size, the title,
// the icon, a pressed button or the system colours change. Dragging the strip
// moves the window; a double click on it maximises or restores the window.

#include "toolkit/frame/CaptionGeometry.h"

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <array>
#include <optional>

namespace ostrane::toolkit {

// The title as the caption draws it: the part before the first '-' in italic,
// the rest (from the '-' on) upright. Without '-' the whole title is italic.
struct CaptionTitle {
  QString italic;
  QString upright;
};
CaptionTitle SplitCaptionTitle(const QString& title);

// Where each part of a title goes in a strip `stripWidth` wide, and what of it
// shows: a part that fits is shown whole, the one that does not is cut and ends
// in an ellipsis. Widths are measured as the text is drawn (in fractions of a
// pixel, rounded up), so a title that fits is never cut.
struct CaptionTitlePlaces {
  int italicX = 0;
  QString italicShown;
  int uprightX = 0;
  QString uprightShown;
};
CaptionTitlePlaces PlaceCaptionTitle(const CaptionTitle& title, const QFont& italic, const QFont& upright,
                                     int stripWidth, int alignment, int border);

class KitCaptionBar : public QWidget {
  Q_OBJECT

 public:
  explicit KitCaptionBar(QWidget* window);

  void SetActive(bool active);
  bool IsActive() const { return active_ == 1; }
  // 0 left, 1 centred, anything else right-aligned.
  void SetAlignment(int alignment);

  // The strip, the icon and the buttons in this widget's coordinates.
  QRect StripRect() const;
  QRect IconRect() const;
  QRect CloseButtonRect() const;
  QRect MaximizeButtonRect() const;
  QRect MinimizeButtonRect() const;
  // Builds both pictures again at the next paint.
  void ForceRebuild();
  // False when the last picture could not be made (the frame then gives the caption back).
  bool PictureMade() const { return pictureMade_; }

  QSize sizeHint() const override;

 signals:
  // The off-screen picture could not be made.
  void pictureFailed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPixmap BuildPicture(bool active);
  CaptionMetrics Metrics() const;

  QWidget* window_;
  int active_ = -1;  // -1 until the first activation, so that it always paints
  int alignment_ = 0;
  int pressedButton_ = 0;  // 1 minimise, 2 maximise, 3 close
  std::optional<QPoint> movePress_;  // where a press on the strip may start a move
  bool force_ = true;
  bool pictureMade_ = true;
  QSize built_;
  std::array<QPixmap, 2> pictures_;  // 0 inactive, 1 active
};

}  // namespace ostrane::toolkit
