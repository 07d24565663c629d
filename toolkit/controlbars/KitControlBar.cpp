/*
 * Implements a dockable control bar that paints its own background, borders and gripper, shows
 * optional hide and expand buttons, and lays out its child widgets. CreateEx stores the extended
 * style and gives the horizontal-dock, vertical-dock and floating sizes a common default;
 * CalcDynamicLayout then commits and reports them separately. resizeEvent places the buttons and
 * then sizes the children, either scaling geometry recorded by RecordChildLayout or giving the
 * first child the whole usable area. A left press either tracks a button through tracking_ until
 * release or starts a drag through the drag context. The context menu and OnCommand toggle docking
 * or hide the bar.
 */
#include "toolkit/controlbars/KitControlBar.h"

#include "platform/gui/Ui.h"
#include "toolkit/controlbars/BarDrawingValues.h"
#include "toolkit/controlbars/ChildScaling.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>

namespace ostrane::toolkit {

namespace {

const char* const kHideTip = "Hide docked window";
const char* const kExpandTip = "Expand docked window";
const char* const kContractTip = "Contract docked window";
const char* const kDockingText = "Allow Docking";
const char* const kHideText = "Hide";

constexpr int kButtonSize = 12;  // hide and expand buttons, square
// Spacing from one button to the next: its 12-pixel size plus a 2-pixel gap.
constexpr int kButtonStep = kButtonSize + 2;

// A 3-D edge: `topLeft` on the top and left lines, `bottomRight` on the others.
void DrawEdge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  // QRect's right and bottom are inclusive, so all four lines lie on pixels inside r.
  p.setPen(topLeft);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(bottomRight);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

// A small frame-control button face, raised or pressed, greyed when disabled.
void DrawButtonFace(QPainter& p, const QRect& r, bool pressed) {
  const BarDrawingValues& v = BarDrawingValues::Get();
  p.fillRect(r, v.btnFace);
  // Pressed swaps the colours to shadow on the top and left and highlight on the bottom and right,
  // which makes the face look sunk.
  if (pressed) DrawEdge(p, r, v.btnShadow, v.btnHighlight);
  else DrawEdge(p, r, v.btnHighlight, v.darkShadow3d);
}

}  // namespace

// Mouse tracking delivers moves without a pressed button too; mouseMoveEvent only acts while
// tracking_ is set.
KitControlBar::KitControlBar() : ControlBar(nullptr, 0, 0) { setMouseTracking(true); }

KitControlBar::~KitControlBar() = default;

bool KitControlBar::Create(QWidget* parent, unsigned style, int id) { return CreateEx(parent, style, 0, id); }

bool KitControlBar::CreateEx(QWidget* parent, unsigned style, unsigned extendedStyle, int id) {
  extendedStyle_ = extendedStyle;
  CreateBar(parent, style, id);
  // All three sizes start equal and diverge as CalcDynamicLayout commits lengths.
  horzDock_ = vertDock_ = float_ = QSize(kDefaultLength, kDefaultThickness);
  // Recorded after CreateBar, so the children present now, at the current usable area, become the
  // reference for scaling.
  if (extendedStyle_ & KBS_KEEP_PROPORTIONS) RecordChildLayout();
  return true;
}

// A floating bar also has a dock bar, the floating frame's, so a dock bar alone does not mean
// docked.
bool KitControlBar::IsDocked() const { return DockBar() != nullptr && !IsFloating(); }

bool KitControlBar::HasGripper() const { return IsDocked() && (extendedStyle_ & KBS_GRIPPER) != 0; }

QRect KitControlBar::GetInsideRect() const {
  const QRect client = rect();
  if (HasGripper()) {
    const GripperMetrics g = Gripper();
    // With the gripper on the left, the band comes off the left and the border off the other three
    // sides; otherwise the band comes off the top. Margins are not removed here when a gripper
    // shows; UsableArea removes them.
    if (GripperOnLeft()) return client.adjusted(g.Band(), g.border, -g.border, -g.border);
    return client.adjusted(g.border, g.Band(), -g.border, -g.border);
  }
  if (extendedStyle_ & KBS_MARGINS) return client.marginsRemoved(margins_);
  return client;
}

QRect KitControlBar::UsableArea() const {
  QRect area = GetInsideRect();
  if (HasGripper() && (extendedStyle_ & KBS_MARGINS)) area = area.marginsRemoved(margins_);
  // A bar smaller than its gripper and margins gives a negative size, which is clamped to 0 so
  // SizeChildren leaves the children alone.
  if (area.width() < 0) area.setWidth(0);
  if (area.height() < 0) area.setHeight(0);
  return area;
}

void KitControlBar::SetExtendedBarStyle(unsigned style, bool relayout) {
  const unsigned old = extendedStyle_;
  extendedStyle_ = style;
  // Records only when the flag is newly set, so setting it again keeps the first reference rather
  // than re-recording at the current size.
  if ((style & KBS_KEEP_PROPORTIONS) && !(old & KBS_KEEP_PROPORTIONS)) RecordChildLayout();
  if (!(style & KBS_KEEP_PROPORTIONS)) recorded_.clear();
  // For a floating bar, the mini frame may be resized only when the bar sizes dynamically and
  // KBS_FIXED_FRAME is not set.
  if (KitDockBar* dock = DockBar(); dock && dock->IsFloatingDockBar())
    if (auto* mini = qobject_cast<KitMiniDockFrameWnd*>(dock->parentWidget()))
      mini->SetSizable((GetBarStyle() & CBRS_SIZE_DYNAMIC) && !(style & KBS_FIXED_FRAME));
  // Re-lays out and repaints only when the style really changed and the caller asked for it.
  if (old != style && relayout) {
    SizeChildren();
    update();
    DelayRecalcLayout();
  }
}

void KitControlBar::ModifyExtendedBarStyle(unsigned remove, unsigned add, bool relayout) {
  // Bits are removed before bits are added, so a bit present in both ends up set.
  SetExtendedBarStyle((extendedStyle_ & ~remove) | add, relayout);
}

void KitControlBar::EnableDocking(unsigned alignment) {
  // Keeps only the alignment bits; 0 forbids docking but leaves the drag context in place.
  dockingAllowed_ = alignment & CBRS_ALIGN_ANY;
  if (!dragContext_) dragContext_ = std::make_unique<KitBarDragContext>(this);
}

QSize KitControlBar::CalcDynamicLayout(int length, unsigned mode) {
  // Without LM_COMMIT nothing is stored and the current size for the mode is only reported.
  // Example: LM_COMMIT with LM_STRETCH, length 200 and proportionalWidth_ 0.5 stores 100; a
  // negative result is stored as 0.
  if (mode & LM_COMMIT) {
    if (mode & LM_STRETCH) length = static_cast<int>(static_cast<float>(length) * proportionalWidth_);
    length = std::max(0, length);
    if (mode & LM_HORZDOCK) {
      if (mode & LM_LENGTHY) horzDock_.setHeight(length);
      else horzDock_.setWidth(length);
    } else if (mode & LM_VERTDOCK) {
      if (mode & LM_LENGTHY) vertDock_.setHeight(length);
      else vertDock_.setWidth(length);
    } else if (mode & LM_LENGTHY) {
      float_.setHeight(length);
    } else {
      // Only a committed floating width also becomes mruWidth_.
      float_.setWidth(length);
      mruWidth_ = length;
    }
  }
  // When both dock bits are set, the horizontal size wins.
  if (mode & LM_HORZDOCK) return horzDock_;
  if (mode & LM_VERTDOCK) return vertDock_;
  return float_;
}

// The first argument is ignored; the stored docked size for the orientation is returned.
QSize KitControlBar::CalcFixedLayout(bool, bool horz) { return horz ? horzDock_ : vertDock_; }

void KitControlBar::RecordChildLayout() {
  recorded_.clear();
  const QRect area = UsableArea();
  recordedSize_ = area.size();
  // Positions are stored relative to the usable area's corner. Top-level children such as dialogs
  // are skipped, since they are not laid out inside the bar.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    recorded_.push_back({child, child->geometry().translated(-area.topLeft())});
  }
}

void KitControlBar::SizeChildren() {
  const QRect area = UsableArea();
  // With an empty area nothing is laid out, so children keep their last geometry and nothing is
  // scaled against zero.
  if (area.width() <= 0 || area.height() <= 0) return;
  if ((extendedStyle_ & KBS_KEEP_PROPORTIONS) && !recorded_.empty()) {
    for (const RecordedChild& r : recorded_) {
      if (!r.child) continue;
      // right() and bottom() are inclusive, so +1 turns them into exclusive edges for scaling and
      // -1 turns them back. Example: a child spanning x 10 to 59, recorded in a width of 200, with
      // the area now 400 wide: edges 10 and 60 become 20 and 120, so x spans 20 to 119.
      const Edges e = ScaleEdges({r.rect.left(), r.rect.top(), r.rect.right() + 1, r.rect.bottom() + 1},
                                 recordedSize_.width(), recordedSize_.height(), area.width(), area.height());
      r.child->setGeometry(QRect(QPoint(e.left, e.top), QPoint(e.right - 1, e.bottom - 1)).translated(area.topLeft()));
    }
    if (IsFloating()) update();
  }
  // Runs after proportional placement and overrides it for the first non-window child in
  // findChildren order, which gets the whole usable area.
  if (extendedStyle_ & KBS_FILL_FIRST_CHILD) {
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
      if (child->isWindow()) continue;
      child->setGeometry(area);
      break;
    }
  }
}

void KitControlBar::resizeEvent(QResizeEvent*) {
  // The hide button is placed before the expand button, because the expand button's position
  // depends on whether a hide button exists.
  PlaceHideButton();
  PlaceExpandButton();
  SizeChildren();
}

void KitControlBar::PlaceHideButton() {
  hideButton_ = {};
  if (!HasGripper() || !(extendedStyle_ & KBS_HIDE_BUTTON)) return;
  // With the gripper on the left the buttons stack down from (2, 3); with it on top they run
  // leftward from the right edge at y 2.
  if (GripperOnLeft()) hideButton_ = QRect(2, 3, kButtonSize, kButtonSize);
  else hideButton_ = QRect(width() - 3 - kButtonSize, 2, kButtonSize, kButtonSize);
}

void KitControlBar::PlaceExpandButton() {
  expandButton_ = {};
  if (!HasGripper() || !(extendedStyle_ & KBS_EXPAND_BUTTON)) return;
  // Example: with a top gripper, width 100 and a hide button, the hide button's left edge is 100 -
  // 3 - 12 = 85 and the expand button's left edge is 85 - 14 = 71.
  const int before = hideButton_.isNull() ? 0 : kButtonStep;
  if (GripperOnLeft()) expandButton_ = QRect(2, 3 + before, kButtonSize, kButtonSize);
  else expandButton_ = QRect(width() - 3 - kButtonSize - before, 2, kButtonSize, kButtonSize);
}

void KitControlBar::UpdateExpandButton() {
  KitDockBar* dock = DockBar();
  // Enabled only when another bar shares the row. The button offers expanding, rather than
  // contracting, unless the dock reports this bar as the only one with a real share.
  const bool enabled = dock && !dock->IsAloneInRow(this);
  const bool offered = !(dock && dock->IsOnlyBarWithRealShare(this));
  if (enabled != expandEnabled_ || offered != expandOffered_) {
    expandEnabled_ = enabled;
    expandOffered_ = offered;
    // Repaints only the button, and only when its state changed.
    update(expandButton_);
  }
  PlaceHideButton();
  PlaceExpandButton();
}

QString KitControlBar::ToolTipAt(const QPoint& point) const {
  if (hideButton_.contains(point)) return QString::fromLatin1(kHideTip);
  // The tip follows the button's direction: expand when offered, contract otherwise.
  if (expandButton_.contains(point)) return QString::fromLatin1(expandOffered_ ? kExpandTip : kContractTip);
  return {};
}

bool KitControlBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = ToolTipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      // An empty tip hides any tooltip already shown; the event is still reported as handled, so
      // the base class shows nothing either.
      event->ignore();
    } else {
      // Passing the button's rectangle makes the tip disappear once the pointer leaves that
      // button.
      QToolTip::showText(help->globalPos(), tip, this, hideButton_.contains(help->pos()) ? hideButton_ : expandButton_);
    }
    return true;
  }
  return ControlBar::event(event);
}

void KitControlBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const BarDrawingValues& v = BarDrawingValues::Get();
  // Paints the background first, then borders, then the gripper lines and buttons on top.
  p.fillRect(rect(), v.btnFace);
  DrawBorders(p);
  if (HasGripper()) {
    DrawGripper(p);
    DrawHideButton(p);
    DrawExpandButton(p);
  }
}

void KitControlBar::DrawBorders(QPainter& p) {
  if (!IsDocked()) return;
  const BarDrawingValues& v = BarDrawingValues::Get();
  const unsigned sides = GetBarStyle() & CBRS_BORDER_ANY;
  const QRect r = rect();
  auto side = [&](unsigned bit, const QColor& c, QLine line) {
    if (!(sides & bit)) return;
    p.setPen(c);
    p.drawLine(line);
  };
  // Cool borders are a single shadow line on each side enabled in the bar style.
  if (extendedStyle_ & KBS_COOL_BORDERS) {
    side(CBRS_BORDER_LEFT, v.btnShadow, QLine(r.topLeft(), r.bottomLeft()));
    side(CBRS_BORDER_TOP, v.btnShadow, QLine(r.topLeft(), r.topRight()));
    side(CBRS_BORDER_RIGHT, v.btnShadow, QLine(r.topRight(), r.bottomRight()));
    side(CBRS_BORDER_BOTTOM, v.btnShadow, QLine(r.bottomLeft(), r.bottomRight()));
    return;
  }
  // Two lines: the outer shadow or highlight, the inner highlight in rows of
  // fixed bars and the face colour otherwise.
  const QColor inner = (extendedStyle_ & KBS_IN_FIXED_ROW) ? v.btnHighlight : v.btnFace;
  // Right and bottom get one shadow line each; left and top get a highlight line plus an inner
  // line one pixel in.
  const QRect in = r.adjusted(1, 1, -1, -1);
  side(CBRS_BORDER_LEFT, v.btnHighlight, QLine(r.topLeft(), r.bottomLeft()));
  side(CBRS_BORDER_TOP, v.btnHighlight, QLine(r.topLeft(), r.topRight()));
  side(CBRS_BORDER_RIGHT, v.btnShadow, QLine(r.topRight(), r.bottomRight()));
  side(CBRS_BORDER_BOTTOM, v.btnShadow, QLine(r.bottomLeft(), r.bottomRight()));
  side(CBRS_BORDER_LEFT, inner, QLine(in.topLeft(), in.bottomLeft()));
  side(CBRS_BORDER_TOP, inner, QLine(in.topLeft(), in.topRight()));
}

void KitControlBar::DrawGripper(QPainter& p) {
  const BarDrawingValues& v = BarDrawingValues::Get();
  const GripperMetrics g = Gripper();
  // Each button shortens the gripper lines by one button step.
  const int buttons = (hideButton_.isNull() ? 0 : 1) + (expandButton_.isNull() ? 0 : 1);
  auto raised = [&](const QRect& r) {
    DrawEdge(p, r, v.btnHighlight, v.btnShadow);
  };
  if (GripperOnLeft()) {
    // Example: with border 2 and both buttons, the lines start at 2 + 2 * 14 + 1 = 31.
    const int top = g.border + buttons * kButtonStep + 1;
    const int bottom = height() - g.border - 1;
    // A gripper too short for its buttons draws no lines.
    if (bottom <= top) return;
    raised(QRect(g.offset, top, g.line1, bottom - top));
    raised(QRect(g.offset + g.line1 + g.gap, top, g.line2, bottom - top));
  } else {
    const int left = g.border;
    const int right = width() - g.border - buttons * kButtonStep - 1;
    if (right <= left) return;
    raised(QRect(left, g.offset, right - left, g.line1));
    raised(QRect(left, g.offset + g.line1 + g.gap, right - left, g.line2));
  }
}

void KitControlBar::DrawHideButton(QPainter& p) {
  if (hideButton_.isNull()) return;
  DrawButtonFace(p, hideButton_, hidePressed_);
  // The cross is inset 3 pixels and shifts 1 pixel right and down while pressed, matching the
  // sunken face.
  const QRect g = hideButton_.adjusted(3, 3, -3, -3).translated(hidePressed_ ? 1 : 0, hidePressed_ ? 1 : 0);
  p.setPen(QPen(BarDrawingValues::Get().windowText, 1.2));
  p.drawLine(g.topLeft(), g.bottomRight());
  p.drawLine(g.bottomLeft(), g.topRight());
}

void KitControlBar::DrawExpandButton(QPainter& p) {
  if (expandButton_.isNull()) return;
  DrawButtonFace(p, expandButton_, expandPressed_);
  // An arrow along the row: away from the start to expand, back to contract.
  QStyleOption option;
  option.initFrom(this);
  option.rect = expandButton_.adjusted(2, 2, -2, -2).translated(expandPressed_ ? 1 : 0, expandPressed_ ? 1 : 0);
  // A disabled expand button gets a greyed arrow from the style, while its face is drawn as usual.
  if (!expandEnabled_) option.state &= ~QStyle::State_Enabled;
  QStyle::PrimitiveElement arrow;
  // With the gripper on the left the bar lies horizontally, so expanding points right; otherwise
  // the bar stands vertically and expanding points down.
  if (GripperOnLeft()) arrow = expandOffered_ ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowLeft;
  else arrow = expandOffered_ ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp;
  style()->drawPrimitive(arrow, &option, &p, this);
}

void KitControlBar::mousePressEvent(QMouseEvent* event) {
  // Only left presses on a bar that has a dock bar are handled.
  if (event->button() != Qt::LeftButton || !DockBar()) return;
  if (DockBar()->IsMDIChild()) {
    // In a window among the documents a press is the window's: it activates it, and drags nothing.
    event->ignore();
    return;
  }
  const QPoint at = event->position().toPoint();
  if (IsFloating()) {
    // A floating bar's gripper buttons do nothing: the press brings its frame up and drags it.
    if (QWidget* floating = window(); floating != Frame()) floating->raise();
  } else if (hideButton_.contains(at)) {
    // The press's implicit grab delivers the moves and the release here.
    tracking_ = 1;
    hidePressed_ = true;
    update(hideButton_);
    return;
  } else if (expandButton_.contains(at) && expandEnabled_) {
    // A disabled expand button is part of the gripper: a press there drags the bar.
    tracking_ = 2;
    expandPressed_ = true;
    update(expandButton_);
    return;
  }
  // Reached for floating bars and for presses away from an enabled button. Without EnableDocking
  // there is no drag context, and the press does nothing.
  if (dragContext_) dragContext_->StartDrag(event->globalPosition().toPoint(), event->modifiers());
}

void KitControlBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // While a button is tracked, its pressed look follows whether the pointer is over it, so moving
  // off before release cancels the action.
  if (tracking_ == 1 && hidePressed_ != hideButton_.contains(at)) {
    hidePressed_ = !hidePressed_;
    update(hideButton_);
  } else if (tracking_ == 2 && expandPressed_ != expandButton_.contains(at)) {
    expandPressed_ = !expandPressed_;
    update(expandButton_);
  }
}

void KitControlBar::mouseReleaseEvent(QMouseEvent* event) {
  // A release is acted on only after a tracked button press.
  if (event->button() != Qt::LeftButton || tracking_ == 0) return;
  const QPoint at = event->position().toPoint();
  const int button = tracking_;
  tracking_ = 0;
  // Tracking is cleared before acting, because hiding the bar or expanding it changes the layout.
  hidePressed_ = expandPressed_ = false;
  update();
  // The action fires only when released over the same button that was pressed.
  if (button == 1 && hideButton_.contains(at)) {
    ShowControlBar(false);
  } else if (button == 2 && expandButton_.contains(at)) {
    // expandOffered_ chooses 1 to expand and 0 to contract.
    if (KitDockBar* dock = DockBar()) dock->ExpandOrContract(this, expandOffered_ ? 1 : 0);
  }
}

void KitControlBar::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (hideButton_.contains(at) || expandButton_.contains(at)) return;  // a double click on a button does nothing
  // A double click elsewhere hands over to the drag context's ToggleDocking, when docking was ever
  // enabled.
  if (event->button() == Qt::LeftButton && DockBar() && dragContext_) dragContext_->ToggleDocking();
}

void KitControlBar::ExtendContextMenu(QMenu&) {}

void KitControlBar::contextMenuEvent(QContextMenuEvent* event) {
  // Without KBS_CONTEXT_MENU the event is ignored, so it propagates to the parent.
  if (!(extendedStyle_ & KBS_CONTEXT_MENU)) {
    event->ignore();
    return;
  }
  QMenu menu;
  gui::AddMenuCommand(menu, ID_KIT_TOGGLE_DOCKING, QString::fromLatin1(kDockingText));
  // AddMenuCommand appends, so the last action is the one just added.
  QAction* docking = menu.actions().constLast();
  docking->setCheckable(true);
  docking->setChecked(dockingAllowed_ != 0);
  gui::AddMenuCommand(menu, ID_KIT_HIDE_BAR, QString::fromLatin1(kHideText));
  ExtendContextMenu(menu);
  // The frame's announcement and the popup's event loop can delete this bar; the QPointer becomes
  // null then, and the method stops before touching members.
  const QPointer<KitControlBar> self(this);
  if (KitFrameWnd* frame = Frame()) frame->AnnounceBarContextMenu(this, &menu);
  if (!self) return;
  // A command of 0 means the menu was dismissed without a choice.
  const int command = gui::Ui().TrackPopupMenu(menu, event->globalPos());
  if (self && command != 0) OnCommand(command);
}

bool KitControlBar::OnCommand(int id) {
  switch (id) {
    case ID_KIT_TOGGLE_DOCKING:
      ToggleDockingAllowed();
      return true;
    case ID_KIT_HIDE_BAR:
      ShowControlBar(false);
      return true;
    case ID_KIT_TOGGLE_MDI_CHILD:
      // Handled only when there is a frame and the frame takes the command.
      return Frame() && Frame()->OnBarCommand(this, id);
    default:
      return false;
  }
}

void KitControlBar::ToggleDockingAllowed() {
  // A docked bar that may no longer dock floats at its last float position; the
  // allowed sides come back from the remembered state, the bar staying where it floats.
  if (dockingAllowed_ != 0) {
    // Example: a bar allowed on left and right keeps those bits here; EnableDocking(0) then clears
    // them, and the next toggle passes them back.
    mruDockingState_ = dockingAllowed_;
    if (IsDocked() && dragContext_) dragContext_->ToggleDocking();
    EnableDocking(0);
  } else {
    EnableDocking(mruDockingState_);
  }
}

void KitControlBar::DestroyWindow() {
  // The bar is hidden and removed from its dock bar at once, while the object itself is deleted
  // later by the event loop, so callers further up the stack may still use it.
  hide();
  if (KitDockBar* dock = DockBar()) dock->RemoveControlBar(this, 0);
  // The frame's layout is recalculated later, without the bar.
  DelayRecalcLayout();
  deleteLater();
}

}  // namespace ostrane::toolkit
