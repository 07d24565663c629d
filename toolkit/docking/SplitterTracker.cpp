/*
 * Runs one splitter drag on top of DragLoop. Start records the splitter, its limits and the press
 * point, creates the band as a child of the dock bar's window and places it through OnMove. Each
 * move clamps the splitter's coordinate into the limits and moves the band. OnEnd removes the band
 * and, when the drag was accepted and actually moved, passes the signed distance to the dock bar.
 */
#include "toolkit/docking/SplitterTracker.h"

#include <QPainter>
#include <QWidget>

namespace ostrane::toolkit {

namespace {

// The tracking band: a half-tone strip over the frame's children that takes no input.
class TrackingBand : public QWidget {
 public:
  explicit TrackingBand(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
  }
};

}  // namespace

SplitterTracker::SplitterTracker(KitDockBar* dockBar) : DragLoop(dockBar), dockBar_(dockBar) {}

SplitterTracker::~SplitterTracker() { delete band_; }

int SplitterTracker::Along(const QPoint& p) const { return splitter_.bandOrientation == 1 ? p.x() : p.y(); }

void SplitterTracker::Start(const DockSplitter& splitter, const SplitterLimits& limits, const QPoint& globalPos) {
  if (IsTracking() || !dockBar_) return;
  splitter_ = splitter;
  limits_ = limits;
  startPos_ = globalPos;
  startAt_ = at_ = Along(splitter.rect.topLeft());
  delete band_;
  band_ = new TrackingBand(dockBar_->window());
  Begin({});
  OnMove(globalPos);
  band_->show();
  band_->raise();
}

QRect SplitterTracker::BandRect() const {
  const QWidget* band = band_.data();
  return band && IsTracking() ? band->geometry() : QRect();
}

void SplitterTracker::OnMove(const QPoint& globalPos) {
  if (!dockBar_ || !band_) {
    Cancel();
    return;
  }
  // The splitter's start coordinate plus the pointer's travel along the drag, so the place where
  // the splitter was grabbed does not shift it.
  at_ = ClampToLimits(startAt_ + Along(globalPos) - Along(startPos_), limits_);
  // The band runs the splitter's length at the tracked place.
  QRect band = splitter_.rect;
  if (splitter_.bandOrientation == 1) band = QRect(at_, band.top(), kBandThickness, band.height());
  else band = QRect(band.left(), at_, band.width(), kBandThickness);
  // The splitter rect is in dock-bar coordinates and the band is a child of the window, hence the
  // mapping.
  const QPoint topLeft = dockBar_->mapTo(dockBar_->window(), band.topLeft());
  band_->setGeometry(QRect(topLeft, band.size()));
}

void SplitterTracker::OnEnd(bool accepted) {
  delete band_;
  if (accepted && dockBar_ && at_ != startAt_) dockBar_->ApplySplitterDrag(splitter_, at_ - startAt_);
}

}  // namespace ostrane::toolkit
