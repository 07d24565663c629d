#pragma once

// What moves a bar between dock bars and floating frames. It remembers where
// the bar was docked and floated last (the dock bar and its rectangle there,
// the float style and position), drags the bar (from the bar itself or its
// floating frame's caption), resizes a floating bar by its frame's edges, and
// toggles docking. Drags do not wait: they run on the application's events
// through DragLoop, so Esc, the right button or the application losing
// activation cancel them with nothing changed. A bar has one from the first
// time it is allowed to dock, and it goes with the bar.

#include "toolkit/docking/DragRules.h"
#include "toolkit/tracking/DragLoop.h"
#include "toolkit/tracking/DragOutline.h"
#include "toolkit/tracking/SizingBorder.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

namespace ostrane::toolkit {

class KitControlBar;
class KitDockBar;

// The frame's status prompts at the start and end of a drag.
constexpr int ID_KIT_DRAG_PROMPT = 0x508D;
constexpr int AFX_IDS_IDLEMESSAGE = 0xE001;

class KitBarDragContext : public DragLoop {
  Q_OBJECT

 public:
  explicit KitBarDragContext(KitControlBar* bar);
  ~KitBarDragContext() override;

  KitControlBar* Bar() const { return bar_; }

  int mruDockId = 0;          // the frame dock bar docked to last
  QRect mruDockPos;           // the bar's rectangle there, in its client coordinates
  unsigned mruFloatStyle = 0x2000;  // horizontal
  QPoint mruFloatPos{-1, -1};  // negative: none yet
  bool prevFloating = false;  // floating before it became an MDI child

  // Starts dragging the bar from `globalPos` (a press on the bar or its floating frame's caption).
  void StartDrag(const QPoint& globalPos, Qt::KeyboardModifiers modifiers = {});
  // Starts resizing the bar's floating frame by `edges` (ResizeEdge bits) from `globalPos`.
  void StartResize(unsigned edges, const QPoint& globalPos);
  // Floats a docked bar at its last float position; docks a floating one back where it was.
  void ToggleDocking();
  // Gives the bar its saved proportional width back and docks it at its last
  // dock bar and rectangle there; the frame is laid out.
  void ReDockAtMRU();

  bool IsDragging() const { return IsTracking() && mode_ == Mode::kDrag; }
  bool IsResizing() const { return IsTracking() && mode_ == Mode::kResize; }
  // The dock bar the bar would go to if let go now; null: it would float.
  KitDockBar* Candidate() const { return candidate_; }
  const DragOutline& Outline() const { return outline_; }

 protected:
  void OnMove(const QPoint& globalPos) override;
  void OnModifiersChanged() override;
  void OnEnd(bool accepted) override;

 private:
  enum class Mode { kNone, kDrag, kResize };

  void InitDragRects(const QPoint& globalPos);
  void TrackDrag();
  void EndDrag();
  void TrackResize(const QPoint& globalPos);
  void EndResize(bool accepted);
  unsigned FloatStyle() const;
  bool Flipped() const { return (Modifiers() & Qt::ShiftModifier) != 0; }
  bool ForcedFloating() const { return (Modifiers() & Qt::ControlModifier) != 0; }

  KitControlBar* bar_;
  Mode mode_ = Mode::kNone;
  DragOutline outline_;

  // Bar drag.
  QPoint start_;
  QPoint last_;
  bool wasFloating_ = false;
  QRect dragHorz_, dragVert_;    // the bar docked along a horizontal or a vertical edge
  QRect floatHorz_, floatVert_;  // its floating frame lying horizontally or vertically
  QPointer<KitDockBar> candidate_;
  QRect dropRect_;

  // Resize.
  unsigned edges_ = 0;
  QRect startFrame_;
  QRect resizeRect_;
  QSize savedFloatSize_;
  int savedMRUWidth_ = 0;
};

}  // namespace ostrane::toolkit
