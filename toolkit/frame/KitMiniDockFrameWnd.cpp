/*
 * Implements a small tool window for bars floating outside the main frame. It holds one floating
 * dock bar below a painted caption, which shows the title and a close button. RecalcLayout sizes
 * each visible bar to its most recent floating width, lets the dock bar lay out its rows, and then
 * grows the window by the border and caption margins. Presses on the caption start a drag of the
 * first bar, a double click toggles its docking, and presses on a sizing edge start a resize, all
 * through that bar's drag context. A close from the window system only hides the bars; a close
 * asked for by the program is accepted.
 */
#include "toolkit/frame/KitMiniDockFrameWnd.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/SystemColors.h"
#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/tracking/ScreenPlacement.h"
#include "toolkit/tracking/SizingBorder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace ostrane::toolkit {

using gui::GetSysColor;
using gui::GetSystemMetrics;

namespace {

// The border and caption sizes come from system metrics, so the margins, the caption rectangle and
// the edge hit test all agree.
int BorderX() { return GetSystemMetrics(gui::SM_CXFRAME); }
int BorderY() { return GetSystemMetrics(gui::SM_CYFRAME); }
int CaptionHeight() { return GetSystemMetrics(gui::SM_CYSIZE); }

}  // namespace

// The small caption: the title on the caption colour and a close button at its right.
class KitMiniDockFrameWnd::Caption : public QWidget {
 public:
  explicit Caption(KitMiniDockFrameWnd* owner) : QWidget(owner), owner_(owner) {}

  // A square set 2 pixels in from the top and right, with a side of the height minus 4, never
  // below 0. At a height of 18 and a width of 100 it is 14 pixels wide at x 84.
  QRect CloseButton() const {
    const int size = std::max(0, height() - 4);
    return QRect(width() - size - 2, 2, size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The colours follow the main frame's activity, not this window's, so a floating bar looks
    // active together with its frame.
    const bool active = owner_->Frame() && owner_->Frame()->IsFrameActive();
    p.fillRect(rect(), GetSysColor(active ? gui::COLOR_ACTIVECAPTION : gui::COLOR_INACTIVECAPTION));
    const QRect close = CloseButton();
    QFont font = QApplication::font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(GetSysColor(active ? gui::COLOR_CAPTIONTEXT : gui::COLOR_INACTIVECAPTIONTEXT));
    // The title runs from x 3 to 5 pixels short of the button and is elided to fit. With the
    // button at x 84 that leaves 79 pixels.
    const QRect text(3, 0, std::max(0, close.left() - 5), height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(owner_->windowTitle(), Qt::ElideRight, text.width()));
    p.fillRect(close, GetSysColor(gui::COLOR_BTNFACE));
    // A pressed button swaps its light and dark edges, so it looks sunken.
    p.setPen(GetSysColor(pressed_ ? gui::COLOR_3DDKSHADOW : gui::COLOR_BTNHIGHLIGHT));
    p.drawLine(close.topLeft(), close.topRight());
    p.drawLine(close.topLeft(), close.bottomLeft());
    p.setPen(GetSysColor(pressed_ ? gui::COLOR_BTNHIGHLIGHT : gui::COLOR_3DDKSHADOW));
    p.drawLine(close.bottomLeft(), close.bottomRight());
    p.drawLine(close.topRight(), close.bottomRight());
    p.setPen(QPen(GetSysColor(gui::COLOR_BTNTEXT), 1.5));
    const QRect g = close.adjusted(4, 4, -4, -4);
    p.drawLine(g.topLeft(), g.bottomRight());
    p.drawLine(g.bottomLeft(), g.topRight());
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // A press on the button only arms it; the bars hide on a release inside it.
    if (CloseButton().contains(event->position().toPoint())) {
      pressed_ = true;
      update();
      return;
    }
    // Every other left press hands over to the owner, which raises it and may start a drag.
    owner_->CaptionPressed(event->globalPosition().toPoint(), event->modifiers());
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the button after an armed press only disarms it.
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    update();
    if (CloseButton().contains(event->position().toPoint())) owner_->HideBars();
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && !CloseButton().contains(event->position().toPoint()))
      owner_->CaptionDoubleClicked();
  }

 private:
  KitMiniDockFrameWnd* owner_;
  bool pressed_ = false;
};

KitMiniDockFrameWnd::KitMiniDockFrameWnd(KitFrameWnd* frame, unsigned style, bool sizable)
    : QWidget(frame, Qt::Tool | Qt::FramelessWindowHint), frame_(frame), sizable_(sizable) {
  // Showing a floating frame does not take focus away from the main frame.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Tracking lets mouseMoveEvent change the cursor over the sizing edges without a button held.
  setMouseTracking(true);
  caption_ = new Caption(this);
  // Any style with the CBRS_ALIGN_LEFT bit set gives a vertical dock bar; every other style gives
  // a horizontal one.
  const unsigned alignment = (style & CBRS_ALIGN_LEFT) ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP;
  dockBar_ = new KitDockBar(this, alignment | (style & CBRS_FLOAT_MULTI), AFX_IDW_DOCKBAR_FLOAT);
  dockBar_->show();
  // The caption's colours depend on the main frame's activity, so it repaints whenever focus moves
  // between windows.
  connect(qApp, &QGuiApplication::focusWindowChanged, caption_, gui::Guarded([this] { caption_->update(); }));
  connect(&gui::SystemColors::Instance(), &gui::SystemColors::changed, this, gui::Guarded([this] { update(); }));
}

KitMiniDockFrameWnd::~KitMiniDockFrameWnd() = default;

ControlBar* KitMiniDockFrameWnd::FirstBar() const {
  const BarArray<ControlBar>& bars = dockBar_->Bars();
  // Entries for which BarAt gives null are skipped; null when the dock bar holds no bar at all.
  for (int i = 0; i < bars.Size(); ++i)
    if (ControlBar* bar = bars.BarAt(i)) return bar;
  return nullptr;
}

void KitMiniDockFrameWnd::SetSizable(bool sizable) {
  sizable_ = sizable;
  update();
}

QMargins KitMiniDockFrameWnd::FrameMargins() {
  return QMargins(BorderX(), BorderY() + CaptionHeight(), BorderX(), BorderY());
}

QSize KitMiniDockFrameWnd::FrameSizeFor(QSize barsSize) {
  const QMargins m = FrameMargins();
  // A negative bar size counts as zero. With bars of 100x40, a border of 4 and a caption of 18,
  // the frame is 108x66.
  return barsSize.expandedTo(QSize(0, 0)).grownBy(m);
}

QRect KitMiniDockFrameWnd::CaptionRect() const { return QRect(BorderX(), BorderY(), width() - 2 * BorderX(), CaptionHeight()); }

QRect KitMiniDockFrameWnd::CloseButtonRect() const { return caption_->CloseButton().translated(caption_->pos()); }

void KitMiniDockFrameWnd::RecalcLayout() {
  // A nested call made while the layout is running returns at once.
  if (inLayout_) return;
  inLayout_ = true;
  for (ControlBar* bar : dockBar_->VisibleBars()) {
    // Each visible bar is sized to its most recent floating width, in the orientation it lies in.
    const unsigned mode = LM_MRUWIDTH | (bar->IsHorzDocked() ? LM_HORZ : 0u);
    bar->resize(bar->CalcDynamicLayout(0, mode).expandedTo(QSize(0, 0)));
  }
  // An empty rectangle leaves the dock bar free to report the size its rows need.
  const QSize bars = dockBar_->LayoutRows(QRect());
  const QMargins m = FrameMargins();
  dockBar_->setGeometry(QRect(QPoint(m.left(), m.top()), bars));
  resize(FrameSizeFor(bars));
  caption_->setGeometry(CaptionRect());
  // The dock bar's title becomes the window title that the caption paints.
  setWindowTitle(dockBar_->windowTitle());
  caption_->update();
  inLayout_ = false;
}

void KitMiniDockFrameWnd::MoveAndSizeToFit(const QPoint& topLeft) {
  RecalcLayout();
  // Laid out first, so that the full new size is what gets brought onto the screens.
  move(BroughtOntoScreens(QRect(topLeft, size()), ScreenGeometries()).topLeft());
}

void KitMiniDockFrameWnd::ShowWithoutActivating() {
  if (!isVisible()) show();
}

void KitMiniDockFrameWnd::DestroyLater() {
  // Hidden at once, since the deletion only happens later in the event loop.
  hide();
  deleteLater();
}

unsigned KitMiniDockFrameWnd::EdgesAt(const QPoint& point) const {
  // A frame that is not sizable has no sizing edges.
  if (!sizable_) return 0;
  // Within a caption's height of a corner, the border there sizes both edges.
  return toolkit::EdgesAt(size(), point, {BorderX(), BorderY(), std::max(BorderX(), CaptionHeight())});
}

void KitMiniDockFrameWnd::CaptionPressed(const QPoint& globalPos, Qt::KeyboardModifiers modifiers) {
  raise();
  if (KitFrameWnd* frame = frame_) frame->activateWindow();
  // A frame holding several bars (CBRS_FLOAT_MULTI) is not dragged by its caption.
  if (dockBar_->GetBarStyle() & CBRS_FLOAT_MULTI) return;
  if (auto* bar = qobject_cast<KitControlBar*>(FirstBar()); bar && bar->DragContext())
    bar->DragContext()->StartDrag(globalPos, modifiers);
}

void KitMiniDockFrameWnd::CaptionDoubleClicked() {
  if (auto* bar = qobject_cast<KitControlBar*>(FirstBar()); bar && bar->DragContext()) bar->DragContext()->ToggleDocking();
}

void KitMiniDockFrameWnd::mousePressEvent(QMouseEvent* event) {
  // Raised for any button, but only a left press on a sizing edge starts a resize.
  raise();
  if (event->button() != Qt::LeftButton) return;
  const unsigned edges = EdgesAt(event->position().toPoint());
  if (edges == 0) return;
  if (auto* bar = qobject_cast<KitControlBar*>(FirstBar()); bar && bar->DragContext())
    bar->DragContext()->StartResize(edges, event->globalPosition().toPoint());
}

void KitMiniDockFrameWnd::mouseMoveEvent(QMouseEvent* event) {
  // Off the sizing edges the cursor reverts to the one inherited from the parent.
  if (const unsigned edges = EdgesAt(event->position().toPoint())) setCursor(CursorForEdges(edges));
  else unsetCursor();
}

void KitMiniDockFrameWnd::HideBars() {
  // The dock bar then hides this frame, which keeps the bars for their next showing.
  for (ControlBar* bar : dockBar_->VisibleBars()) bar->ShowControlBar(false);
}

void KitMiniDockFrameWnd::closeEvent(QCloseEvent* event) {
  // A close from the window system (the user's close key or button) hides the
  // bars, as the caption's close button does. A close the program asks for
  // (its main frame closing, the application quitting) is taken: the frame
  // only goes off screen and its bars keep their visibility, so that a quit
  // is never refused and the arrangement the user saw can still be saved.
  if (!event->spontaneous()) {
    event->accept();
    return;
  }
  event->ignore();
  HideBars();
}

void KitMiniDockFrameWnd::changeEvent(QEvent* event) {
  // A click on one of its bars' children activates it: it comes to the top too.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) raise();
  QWidget::changeEvent(event);
}

void KitMiniDockFrameWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), GetSysColor(gui::COLOR_BTNFACE));
  const QRect r = rect().adjusted(0, 0, -1, -1);
  p.setPen(GetSysColor(gui::COLOR_3DLIGHT));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(GetSysColor(gui::COLOR_3DDKSHADOW));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  // Only a sizable frame draws the inner edge, so the border shows whether the frame can be
  // resized.
  if (sizable_) {
    // A sizing border shows a second, inner edge.
    const QRect in = r.adjusted(1, 1, -1, -1);
    p.setPen(GetSysColor(gui::COLOR_BTNHIGHLIGHT));
    p.drawLine(in.topLeft(), in.topRight());
    p.drawLine(in.topLeft(), in.bottomLeft());
    p.setPen(GetSysColor(gui::COLOR_BTNSHADOW));
    p.drawLine(in.bottomLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomRight());
  }
}

}  // namespace ostrane::toolkit
