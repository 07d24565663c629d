/*
 * Shows a drag outline as a masked top-level window that is made on the first Show and then
 * reused. When nothing has changed since the last call and the window is still visible, Show skips
 * all window work, so calling it on every mouse move costs little.
 */
#include "toolkit/tracking/DragOutline.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace ostrane::toolkit {

class DragOutline::OutlineWindow : public QWidget {
 public:
  OutlineWindow()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  bool halfTone = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Half-tone: every other pixel black on white, as a checkerboard.
    p.fillRect(rect(), Qt::white);
    // Dense4Pattern over the white fill leaves alternating pixels; a solid pattern covers
    // everything in black.
    p.fillRect(rect(), QBrush(Qt::black, halfTone ? Qt::Dense4Pattern : Qt::SolidPattern));
  }
};

DragOutline::DragOutline() = default;
DragOutline::~DragOutline() = default;

void DragOutline::Show(const QRect& screenRect, QSize thickness, bool halfTone) {
  if (!window_) window_ = std::make_unique<OutlineWindow>();
  const QRect normal = screenRect.normalized();
  // The remembered rectangle, thickness and look are stored even when unchanged, so the accessors
  // always give the last request.
  const bool changed = normal != rect_ || thickness != thickness_ || halfTone != halfTone_ || !window_->isVisible();
  rect_ = normal;
  thickness_ = thickness;
  halfTone_ = halfTone;
  if (!changed) return;
  window_->halfTone = halfTone;
  window_->setGeometry(normal);
  // Only the border shows: the window is cut to the ring between the rectangle and its inside.
  const QRect local(QPoint(0, 0), normal.size());
  const QRect inside = local.adjusted(thickness.width(), thickness.height(), -thickness.width(), -thickness.height());
  QRegion ring(local);
  // A thickness of half the size or more leaves no valid inside, so the whole rectangle is shown:
  // 6 x 6 with thickness 3 gives an inside of width 0.
  if (inside.isValid()) ring -= QRegion(inside);
  // An empty rectangle gives an empty region, and an empty mask removes masking instead of hiding
  // everything, so a single pixel is kept.
  window_->setMask(ring.isEmpty() ? QRegion(0, 0, 1, 1) : ring);
  window_->show();
  window_->update();
}

void DragOutline::Hide() {
  if (window_) window_->hide();
}

bool DragOutline::IsShown() const { return window_ && window_->isVisible(); }

QWidget* DragOutline::Window() const { return window_.get(); }

}  // namespace ostrane::toolkit
