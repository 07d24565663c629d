/*
 * Lays out a top-level frame from the outside in: its own caption and sizing border when the
 * custom caption is on, the menu bar, the status bar, the dock bars in kDockBarSides order, and
 * then the client widget in what is left. Bars register through AddControlBar and are held by
 * guarded pointers, so a destroyed bar drops out of every lookup. Docking and floating requests
 * pick a dock bar or a floating mini frame and hand the bar to it. Commands run through the target
 * chain first and then the frame's own map. A single-shot timer, started on commands and on user
 * input anywhere in the application, turns bursts of activity into one idleUpdate signal.
 */
#include "toolkit/frame/KitFrameWnd.h"

#include "platform/gui/Durations.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/SystemColors.h"
#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/frame/FrameSizingBorder.h"
#include "toolkit/frame/KitCaptionBar.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QWindow>

namespace ostrane::toolkit {

using gui::GetSystemMetrics;

namespace {

// Status texts for the two prompt identifiers that SetMessageString handles itself; every other
// identifier is looked up in the command strings.
const char* const kDragPrompt = "Drag to dock the bar or let it float; Ctrl keeps it floating, Shift turns it";
const char* const kIdlePrompt = "Ready";

// The sides a bar may dock to: what it allows, else what it is aligned to.
unsigned AlignmentOf(const ControlBar* bar) {
  // Only a KitControlBar that has a drag context reports its allowed sides; any other bar falls
  // back to the alignment bits of its style.
  if (const auto* kit = qobject_cast<const KitControlBar*>(bar); kit && kit->DragContext())
    return kit->DockingAllowed();
  return bar->GetBarStyle() & CBRS_ALIGN_ANY;
}

}  // namespace

KitFrameWnd::KitFrameWnd(QWidget* parent) : QWidget(parent) {
  caption_ = new KitCaptionBar(this);
  caption_->hide();
  sizingBorder_ = new FrameSizingBorder(this);
  // The switch is queued, so the caption is not hidden and the window flags are not changed while
  // the caption is still emitting its signal.
  connect(caption_, &KitCaptionBar::pictureFailed, this, gui::Guarded([this] {
            // Without an off-screen picture the window manager draws the caption again.
            QMetaObject::invokeMethod(this, gui::Guarded([this] { EnableCustomCaption(0, true); }),
                                      Qt::QueuedConnection);
          }));
  // The custom caption's active look follows focus moving between any of the application's
  // windows.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, gui::Guarded([this] { UpdateCaptionActivation(); }));
  idleTimer_ = new QTimer(this);
  // Single-shot: RequestIdleUpdate starts it only when it is idle, so many requests inside one
  // interval give one idleUpdate.
  idleTimer_->setSingleShot(true);
  connect(idleTimer_, &QTimer::timeout, this, gui::Guarded([this] { emit idleUpdate(); }));
  // Filtering the whole application lets input to any widget, not only this frame's, request an
  // idle update.
  qApp->installEventFilter(this);
}

KitFrameWnd::~KitFrameWnd() {
  // The bars go with the frame as its children; they must not call back into it.
  for (ControlBar* bar : ControlBars()) bar->frame_ = nullptr;
}

// The order of these calls sets the order of ControlBars, the search order of GetControlBar and
// the order of saved records.
void KitFrameWnd::AddControlBar(ControlBar* bar) {
  bar->frame_ = this;
  bars_.append(bar);
}

void KitFrameWnd::RemoveControlBar(ControlBar* bar) {
  // Entries whose bar is already destroyed are dropped at the same time. The bar's frame link is
  // cleared only if it still points here, so a bar that now belongs to another frame keeps that
  // link.
  bars_.removeIf([bar](const QPointer<ControlBar>& b) { return !b || b == bar; });
  if (bar->frame_ == this) bar->frame_ = nullptr;
}

QList<ControlBar*> KitFrameWnd::ControlBars() const {
  QList<ControlBar*> bars;
  for (const QPointer<ControlBar>& bar : bars_)
    if (bar) bars.append(bar);
  return bars;
}

// A linear search in registration order; when two bars share an identifier, the one added first
// wins.
ControlBar* KitFrameWnd::GetControlBar(int id) const {
  for (ControlBar* bar : ControlBars())
    if (bar->BarId() == id) return bar;
  return nullptr;
}

// Null when nothing has that identifier, and also when the bar found is not a dock bar.
KitDockBar* KitFrameWnd::DockBarOf(int id) const { return qobject_cast<KitDockBar*>(GetControlBar(id)); }

void KitFrameWnd::EnableDocking(unsigned alignments) {
  for (const DockBarSide& side : kDockBarSides) {
    // Sides not asked for, and sides that already have a dock bar, are skipped, so calling this
    // again creates no duplicates.
    if (!(side.style & alignments & CBRS_ALIGN_ANY) || DockBarOf(side.id)) continue;
    auto* dock = new KitDockBar(this, side.style, side.id);
    dock->show();
  }
  DelayRecalcLayout();
}

// Searches in kDockBarSides order: for a bar aligned to both left and top, with both dock bars
// present, the top one is returned.
KitDockBar* KitFrameWnd::FirstDockBarFor(unsigned alignment) const {
  for (const DockBarSide& side : kDockBarSides)
    if (side.style & alignment & CBRS_ALIGN_ANY)
      if (KitDockBar* dock = DockBarOf(side.id)) return dock;
  return nullptr;
}

void KitFrameWnd::DockControlBarAt(ControlBar* bar, int dockBarId, int column, int row, float proportionalWidth,
                                   int length) {
  KitDockBar* dock = dockBarId != 0 ? DockBarOf(dockBarId) : nullptr;
  // This falls back on the bar's style, while DockControlBar falls back on its allowed sides
  // (AlignmentOf).
  if (!dock) dock = FirstDockBarFor(bar->GetBarStyle());
  // With no dock bar on any side the bar is aligned to, the bar is left as it is.
  if (!dock) return;
  if (auto* kit = qobject_cast<KitControlBar*>(bar)) kit->SetProportionalWidth(proportionalWidth);
  unsigned mode;
  // A dynamic floating bar keeps its most recent floating width; a horizontal bar is laid out for
  // a horizontal dock; anything else is laid out for a vertical dock. LM_COMMIT then applies the
  // size for `length`.
  if ((bar->GetBarStyle() & CBRS_SIZE_DYNAMIC) && bar->IsFloating()) mode = LM_LENGTHY | LM_MRUWIDTH | LM_HORZ;
  else if (bar->GetBarStyle() & CBRS_ORIENT_HORZ) mode = LM_LENGTHY | LM_HORZDOCK | LM_HORZ;
  else mode = LM_VERTDOCK;
  bar->CalcDynamicLayout(length, mode | LM_COMMIT);
  dock->DockAt(bar, column, row);
}

void KitFrameWnd::DockControlBar(ControlBar* bar, KitDockBar* dockBar, const QRect* screenRect) {
  if (!dockBar) dockBar = FirstDockBarFor(AlignmentOf(bar));
  if (dockBar) dockBar->DockControlBar(bar, screenRect);
}

void KitFrameWnd::ReDockControlBar(ControlBar* bar, KitDockBar* dockBar, const QRect* screenRect) {
  if (!dockBar) {
    // The first pass prefers the side that still holds the bar or its placeholder, so the bar goes
    // back where it last was.
    for (const DockBarSide& side : kDockBarSides) {
      KitDockBar* dock = DockBarOf(side.id);
      if (dock && (dock->Bars().FindPlaceholder(bar->BarId()) >= 0 || dock->Bars().Find(bar) >= 0)) {
        dockBar = dock;
        break;
      }
    }
  }
  if (!dockBar) {
    // This loop does not stop at a match, so the last allowed side in kDockBarSides order wins:
    // for a bar allowed on top and right with no placeholder anywhere, that is the right dock bar.
    for (const DockBarSide& side : kDockBarSides)
      if (side.style & AlignmentOf(bar) & CBRS_ALIGN_ANY)
        if (KitDockBar* dock = DockBarOf(side.id)) dockBar = dock;
  }
  if (dockBar) dockBar->ReDockControlBar(bar, screenRect);
}

void KitFrameWnd::FloatControlBar(ControlBar* bar, const QPoint& screenPoint, unsigned style) {
  // Any style with the CBRS_ALIGN_LEFT bit set floats vertically; every other style floats
  // horizontally.
  const bool horizontal = (style & CBRS_ALIGN_LEFT) == 0;
  KitDockBar* dock = bar->DockBar();
  auto* current = dock && dock->IsFloatingDockBar() ? qobject_cast<KitMiniDockFrameWnd*>(dock->parentWidget()) : nullptr;
  // A bar alone in its floating frame and already lying the requested way keeps that frame, so no
  // new window is made.
  if (current && dock->BarCount() == 1 && bar->IsHorzDocked() == horizontal) {
    current->MoveAndSizeToFit(screenPoint);  // alone and lying the same way: only the frame moves
    return;
  }
  // A frame of its own, resizable unless the bar asks for a fixed frame.
  const auto* kit = qobject_cast<const KitControlBar*>(bar);
  const bool sizable = ((bar->GetBarStyle() | style) & CBRS_SIZE_DYNAMIC) &&
                       !(kit && (kit->GetExtendedBarStyle() & KBS_FIXED_FRAME));
  // The new frame takes its orientation from `style`, and takes CBRS_FLOAT_MULTI from the bar's
  // own style.
  auto* mini = new KitMiniDockFrameWnd(this, (horizontal ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT) |
                                                 (bar->GetBarStyle() & CBRS_FLOAT_MULTI), sizable);
  mini->DockBar()->DockControlBar(bar);
  mini->MoveAndSizeToFit(screenPoint);
  // A new top-level frame starts hidden; it is shown only when the bar is meant to be shown.
  if (bar->IsShownInRow()) mini->ShowWithoutActivating();
}

// The base frame handles no bar commands.
bool KitFrameWnd::OnBarCommand(KitControlBar*, int) { return false; }

void KitFrameWnd::SetMessageString(int id) {
  QString text;
  if (id == ID_KIT_DRAG_PROMPT) text = QString::fromLatin1(kDragPrompt);
  else if (id == AFX_IDS_IDLEMESSAGE) text = QString::fromLatin1(kIdlePrompt);
  else text = CommandPrompt(id);
  // With no status bar, or one that has been destroyed, only the signal carries the text.
  if (QStatusBar* status = statusBar_) status->showMessage(text);
  emit messageString(id, text);
}

void KitFrameWnd::DelayRecalcLayout() {
  if (layoutPending_) return;
  layoutPending_ = true;
  QMetaObject::invokeMethod(this, gui::Guarded([this] {
                              // A direct RecalcLayout in the meantime clears the flag, so this
                              // queued call then does nothing.
                              if (layoutPending_) RecalcLayout();
                            }),
                            Qt::QueuedConnection);
}

void KitFrameWnd::RecalcLayout() {
  // The order of the steps matters. The top and bottom dock bars take the full width before left
  // and right, so the side dock bars only span the height between them.
  layoutPending_ = false;
  QRect r = rect();
  if (captionMode_ != 0) {
    // The custom caption sits inside the sizing border, which is one frame metric wide on each
    // edge.
    const int cx = GetSystemMetrics(gui::SM_CXFRAME);
    const int cy = GetSystemMetrics(gui::SM_CYFRAME);
    r.adjust(cx, cy, -cx, -cy);
    const int h = GetSystemMetrics(gui::SM_CYSIZE);
    caption_->setGeometry(r.left(), r.top(), r.width(), h);
    r.setTop(r.top() + h);
  }
  if (QMenuBar* menu = menuBar_; menu && !menu->isHidden()) {
    const int h = menu->sizeHint().height();
    menu->setGeometry(r.left(), r.top(), r.width(), h);
    r.setTop(r.top() + h);
  }
  if (QStatusBar* status = statusBar_; status && !status->isHidden()) {
    const int h = status->sizeHint().height();
    // QRect's bottom is inclusive: with r spanning 0..599 and h 20, the status bar takes rows
    // 580..599 and r then ends at 579.
    status->setGeometry(r.left(), r.bottom() - h + 1, r.width(), h);
    r.setBottom(r.bottom() - h);
  }
  for (const DockBarSide& side : kDockBarSides) {
    KitDockBar* dock = DockBarOf(side.id);
    if (!dock || dock->isHidden()) continue;
    // The dock bar lays out its rows within what is left and reports the size it needs, of which
    // only the depth across its edge is used.
    const QSize s = dock->LayoutRows(r);
    switch (side.id) {
      case AFX_IDW_DOCKBAR_TOP:
        dock->setGeometry(r.left(), r.top(), r.width(), s.height());
        r.setTop(r.top() + s.height());
        break;
      case AFX_IDW_DOCKBAR_BOTTOM:
        dock->setGeometry(r.left(), r.bottom() + 1 - s.height(), r.width(), s.height());
        r.setBottom(r.bottom() - s.height());
        break;
      case AFX_IDW_DOCKBAR_LEFT:
        dock->setGeometry(r.left(), r.top(), s.width(), r.height());
        r.setLeft(r.left() + s.width());
        break;
      // Only the right dock bar reaches this case.
      default:
        dock->setGeometry(r.right() + 1 - s.width(), r.top(), s.width(), r.height());
        r.setRight(r.right() - s.width());
        break;
    }
  }
  // When the bars need more than the frame has, the client gets zero size instead of a negative
  // one.
  if (r.width() < 0) r.setWidth(0);
  if (r.height() < 0) r.setHeight(0);
  if (QWidget* client = client_) client->setGeometry(r);
  // Visible floating frames are refit too, since their bars may have changed along with the
  // layout.
  for (KitMiniDockFrameWnd* mini : findChildren<KitMiniDockFrameWnd*>(Qt::FindDirectChildrenOnly))
    if (mini->isVisible()) mini->RecalcLayout();

  // An empty previous rectangle (the first layout, or a client area of zero size last time)
  // repaints everything. Otherwise each dock bar is told that the frame was resized.
  if (layoutRect_.isEmpty()) {
    update();
    for (QWidget* child : findChildren<QWidget*>()) child->update();
  } else {
    for (const DockBarSide& side : kDockBarSides)
      if (KitDockBar* dock = DockBarOf(side.id)) dock->FrameResized();
  }
  // Kept for LayoutRect and as the origin for floating restored bars that were left unplaced.
  layoutRect_ = r;
}

void KitFrameWnd::SetMenuBar(QMenuBar* menuBar) {
  menuBar_ = menuBar;
  // A null bar only clears the slot; the layout then leaves no room for it.
  if (menuBar) menuBar->setParent(this), menuBar->show();
  DelayRecalcLayout();
}

void KitFrameWnd::SetStatusBar(QStatusBar* statusBar) {
  statusBar_ = statusBar;
  if (statusBar) statusBar->setParent(this), statusBar->show();
  DelayRecalcLayout();
}

void KitFrameWnd::SetClientWidget(QWidget* client) {
  client_ = client;
  if (client) {
    client->setParent(this);
    // Lowered so that the dock bars and the other frame parts stack above the client widget.
    client->lower();
    client->show();
  }
  DelayRecalcLayout();
}

int KitFrameWnd::EnableCustomCaption(int mode, bool repaintNow) {
  const int previous = captionMode_;
  captionMode_ = mode;
  // Only a switch between zero and nonzero changes the window. Moving from one nonzero mode to
  // another only stores the new mode.
  if ((previous != 0) != (mode != 0)) {
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, mode != 0);  // hides a shown window
    caption_->setVisible(mode != 0);
    // Without the window manager's frame, the frame's own border sizes it and
    // keeps it large enough for its caption's icon and buttons.
    sizingBorder_->SetEnabled(mode != 0);
    if (mode != 0) {
      // The earlier minimum is kept so that turning the caption off restores it. For example,
      // 100x50 with a caption minimum of 116x26 becomes 116x50.
      minimumWithoutCaption_ = minimumSize();
      setMinimumSize(minimumWithoutCaption_.expandedTo(CustomCaptionMinimumSize()));
    } else {
      setMinimumSize(minimumWithoutCaption_);
    }
    // Changing the window flag hid the window, so it is shown again only if it was shown before.
    if (wasVisible) show();
    RecalcLayout();
  }
  if (repaintNow) caption_->ForceRebuild();
  UpdateCaptionActivation();
  return previous;
}

void KitFrameWnd::SetCaptionAlignment(int alignment) {
  captionAlignment_ = alignment;
  caption_->SetAlignment(alignment);
}

bool KitFrameWnd::IsFrameActive() const {
  if (!isEnabled()) return false;
  // Walks up from the active window through the windows of its parents, so an active floating mini
  // frame parented to this frame counts as this frame being active.
  for (QWidget* w = QApplication::activeWindow(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
    if (w == this) return true;
  }
  return false;
}

void KitFrameWnd::UpdateCaptionActivation() {
  if (captionMode_ != 0) caption_->SetActive(IsFrameActive());
}

void KitFrameWnd::resizeEvent(QResizeEvent*) { RecalcLayout(); }

QSize KitFrameWnd::CustomCaptionMinimumSize() {
  // The border, the icon, the three buttons and room for a few letters of the title.
  const int cx = GetSystemMetrics(gui::SM_CXFRAME);
  const int cy = GetSystemMetrics(gui::SM_CYFRAME);
  // For example, a frame metric of 4, a caption button width of 18 and a caption height of 18 give
  // 2*4+6*18 = 116 by 2*4+18 = 26.
  return QSize(2 * cx + 6 * GetSystemMetrics(gui::SM_CXSIZE), 2 * cy + GetSystemMetrics(gui::SM_CYSIZE));
}

void KitFrameWnd::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  // The floating frames go with the frame. Their close, asked by the program,
  // leaves their bars' visibility alone: the arrangement is saved as the user saw it.
  for (KitMiniDockFrameWnd* mini : findChildren<KitMiniDockFrameWnd*>(Qt::FindDirectChildrenOnly)) mini->close();
}

void KitFrameWnd::AddCommandTarget(CommandTarget* target, bool first) {
  // Removing first keeps each target in the chain at most once; adding it again moves it to the
  // front or the end.
  targets_.removeAll(target);
  if (first) targets_.prepend(target);
  else targets_.append(target);
}

void KitFrameWnd::RemoveCommandTarget(CommandTarget* target) { targets_.removeAll(target); }

bool KitFrameWnd::RunCommand(int id) {
  bool handled = false;
  gui::GuardSlot([&] {
    // The chain is copied so that a handler which adds or removes targets does not disturb the
    // walk. The first target that handles the command stops it.
    for (CommandTarget* target : QList<CommandTarget*>(targets_))
      if (target->RunCommand(id)) {
        handled = true;
        return;
      }
    handled = commands_.RunCommand(id);
  });
  // Requested even when nothing handled the command, since the command may have changed states.
  RequestIdleUpdate();
  return handled;
}

CommandState KitFrameWnd::CommandStateOf(int id) {
  CommandState state;
  state.id = id;
  bool handled = false;
  gui::GuardSlot([&] {
    for (CommandTarget* target : QList<CommandTarget*>(targets_))
      if (target->UpdateCommand(state)) {
        handled = true;
        return;
      }
    handled = commands_.UpdateCommand(state);
  });
  // A command that no target answers is reported as disabled, whatever its default state.
  if (!handled) state.enabled = false;
  return state;
}

// The text before the first newline: "Open a file\nOpen" gives "Open a file". An unknown
// identifier gives an empty string.
QString KitFrameWnd::CommandPrompt(int id) const { return commandStrings_.value(id).section(QLatin1Char('\n'), 0, 0); }

// The text after the first newline, and before any second one; without a newline the tool tip is
// empty.
QString KitFrameWnd::CommandToolTip(int id) const { return commandStrings_.value(id).section(QLatin1Char('\n'), 1, 1); }

void KitFrameWnd::RequestIdleUpdate() {
  // An active timer is not restarted, so the first request fixes when the update comes.
  if (!idleTimer_->isActive()) idleTimer_->start(gui::CurrentDurations().idleUpdate);
}

bool KitFrameWnd::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Show:
      // Only widgets count, so events for non-widget objects request nothing. The base call lets
      // every event through unchanged.
      if (watched->isWidgetType()) RequestIdleUpdate();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void KitFrameWnd::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ActivationChange:
    case QEvent::EnabledChange:
      UpdateCaptionActivation();
      break;
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
      // The caption shows the title and the icon, so either change means it is rebuilt.
      caption_->ForceRebuild();
      break;
    default:
      break;
  }
  QWidget::changeEvent(event);
}

void KitFrameWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), gui::GetSysColor(gui::COLOR_BTNFACE));
  if (captionMode_ == 0) return;
  // The sizing border around a frame that draws its own caption.
  const QRect r = rect().adjusted(0, 0, -1, -1);
  // Light on the top and left and dark on the bottom and right give the border a raised look.
  p.setPen(gui::GetSysColor(gui::COLOR_3DLIGHT));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(gui::GetSysColor(gui::COLOR_3DDKSHADOW));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace ostrane::toolkit
