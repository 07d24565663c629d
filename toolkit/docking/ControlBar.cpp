/*
 * Keeps a bar tied to its frame and dock bar. Construction or CreateBar joins the bar list of the
 * nearest KitFrameWnd ancestor. Destruction leaves the dock bar first and then the frame. Showing
 * or hiding a bar queues a frame layout, and both layout methods fall back to the widget's size
 * hint.
 */
#include "toolkit/docking/ControlBar.h"

#include "toolkit/docking/BarStyles.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitFrameWnd.h"

namespace ostrane::toolkit {

ControlBar::ControlBar(QWidget* parent, unsigned style, int id) : QWidget(parent), id_(id), style_(style) {
  JoinFrame();
}

void ControlBar::CreateBar(QWidget* parent, unsigned style, int id) {
  id_ = id;
  style_ = style;
  setParent(parent);
  show();  // a bar is made visible, as a window created visible; hiding it is the program's choice
  JoinFrame();
}

void ControlBar::JoinFrame() {
  // Nothing happens while frame_ is set; otherwise only the first KitFrameWnd found up the parent
  // chain is asked to add the bar.
  if (frame_) return;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* frame = qobject_cast<KitFrameWnd*>(w)) {
      frame->AddControlBar(this);
      break;
    }
  }
}

ControlBar::~ControlBar() {
  if (dockBar_) dockBar_->RemoveControlBar(this, 0);
  if (KitFrameWnd* frame = frame_) {
    frame->RemoveControlBar(this);
    frame->DelayRecalcLayout();
  }
}

// An invalid size hint such as (-1, -1) becomes (0, 0); neither flag changes the answer here.
QSize ControlBar::CalcFixedLayout(bool, bool) { return sizeHint().expandedTo(QSize(0, 0)); }

QSize ControlBar::CalcDynamicLayout(int, unsigned mode) {
  return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

void ControlBar::ShowControlBar(bool show) {
  setVisible(show);
  if (dockBar_) dockBar_->BarVisibilityChanged();
  DelayRecalcLayout();
}

void ControlBar::DelayRecalcLayout() {
  if (frame_) frame_->DelayRecalcLayout();
}

}  // namespace ostrane::toolkit
