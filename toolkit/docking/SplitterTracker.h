#pragma once

// Drags one of a dock bar's splitters: a 5-pixel band (a child overlay of the
// frame window, not drawn over the screen) follows the mouse within the
// splitter's limits; released, the distance it moved is handed to the dock bar,
// cancelled, nothing changes.

#include "toolkit/docking/KitDockBar.h"
#include "toolkit/docking/SplitterMath.h"
#include "toolkit/tracking/DragLoop.h"

#include <QPointer>

namespace ostrane::toolkit {

class SplitterTracker : public DragLoop {
  Q_OBJECT

 public:
  static constexpr int kBandThickness = 5;

  explicit SplitterTracker(KitDockBar* dockBar);
  ~SplitterTracker() override;

  // Starts dragging `splitter`, which moves within `limits`, from `globalPos`.
  void Start(const DockSplitter& splitter, const SplitterLimits& limits, const QPoint& globalPos);

  // The band while dragging, in the frame window's coordinates; null when not dragging.
  QRect BandRect() const;

 protected:
  void OnMove(const QPoint& globalPos) override;
  void OnEnd(bool accepted) override;

 private:
  int Along(const QPoint& p) const;  // the coordinate the splitter moves along

  QPointer<KitDockBar> dockBar_;
  DockSplitter splitter_;
  SplitterLimits limits_;
  QPoint startPos_;
  int startAt_ = 0;  // the splitter's leading coordinate in the dock bar
  int at_ = 0;
  QPointer<QWidget> band_;
};

}  // namespace ostrane::toolkit
