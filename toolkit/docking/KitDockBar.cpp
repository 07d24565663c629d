/*
 * Holds one side's bars, or a floating frame's, in bars_: a row-structured array whose entries may
 * be bars or placeholders that keep a removed bar's slot by its id. DockAt, DockControlBar and
 * ReDockControlBar first take the bar out of its old dock bar, then insert it by row and column or
 * by drop position, and finish in Adopt, which rewrites the bar's style and parent. LayoutRows
 * then places each row. Toolbar-like rows keep their positions and wrap, while rows of sizable
 * bars share the length by proportional widths and get the lines and splitters that painting and
 * mouse presses use. Splitter drags come back as new thicknesses or shares followed by a delayed
 * layout.
 */
#include "toolkit/docking/KitDockBar.h"

#include "toolkit/controlbars/BarDrawingValues.h"
#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/docking/DragRules.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/docking/SplitterMath.h"
#include "toolkit/docking/SplitterTracker.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"
#include "toolkit/state/KitControlBarInfo.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace ostrane::toolkit {

namespace {

KitControlBar* AsKit(ControlBar* bar) { return qobject_cast<KitControlBar*>(bar); }
const KitControlBar* AsKit(const ControlBar* bar) { return qobject_cast<const KitControlBar*>(bar); }

// A bar that shares its row's length by its proportional width.
bool IsSizable(const ControlBar* bar) {
  // Any bar that is not a KitControlBar, or that has KBS_FIXED_FRAME, is not sizable and is placed
  // like a toolbar.
  const KitControlBar* kit = AsKit(bar);
  return kit && !(kit->GetExtendedBarStyle() & KBS_FIXED_FRAME);
}

}  // namespace

KitDockBar::KitDockBar(QWidget* parent, unsigned style, int id) : ControlBar(parent, style, id) {
  setMouseTracking(true);
}

KitDockBar::~KitDockBar() {
  // The bars go with this dock bar as its children; they must not call back into it.
  for (int i = 0; i < bars_.Size(); ++i)
    if (ControlBar* bar = bars_.BarAt(i)) bar->dockBar_ = nullptr;
}

int KitDockBar::Length() const { return IsHorizontal() ? width() : height(); }

int KitDockBar::RowCount() const {
  // Rows with no visible bar are not counted.
  int rows = 0;
  for (const auto& [first, end] : bars_.Rows())
    if (bars_.VisibleCount(first, end) > 0) ++rows;
  return rows;
}

QList<ControlBar*> KitDockBar::VisibleBars() const {
  QList<ControlBar*> visible;
  for (int i = 0; i < bars_.Size(); ++i)
    if (ControlBar* bar = bars_.BarAt(i); bar && bar->IsShownInRow()) visible.append(bar);
  return visible;
}

// Holds every bar of the row, hidden ones included; the list is empty when the bar is not held
// here.
QList<ControlBar*> KitDockBar::RowBars(const ControlBar* bar) const {
  QList<ControlBar*> row;
  const int index = bars_.Find(bar);
  if (index < 0) return row;
  const auto [first, end] = bars_.RowOf(index);
  for (ControlBar* b : bars_.BarsOfRow(first, end)) row.append(b);
  return row;
}

bool KitDockBar::IsAloneInRow(const ControlBar* bar) const {
  for (const ControlBar* other : RowBars(bar))
    if (other != bar && other->IsShownInRow()) return false;
  return true;
}

// True only when exactly one visible Kit bar in the row has a share above minimumShare_ and that
// bar is `bar`; for example, shares 0.9 and 0.01 with a minimum of 0.05 give true for the first
// bar.
bool KitDockBar::IsOnlyBarWithRealShare(const ControlBar* bar) const {
  int count = 0;
  const ControlBar* holder = nullptr;
  for (const ControlBar* b : RowBars(bar)) {
    const KitControlBar* kit = AsKit(b);
    if (!kit || !kit->IsShownInRow() || kit->ProportionalWidth() <= minimumShare_) continue;
    ++count;
    holder = b;
  }
  return count == 1 && holder == bar;
}

void KitDockBar::Adopt(ControlBar* bar, bool wasHidden) {
  // The alignment, border and floating bits are replaced: the bar takes this dock bar's alignment
  // and all four borders, and it floats only inside a floating dock bar.
  unsigned style = bar->GetBarStyle() & ~(CBRS_ALIGN_ANY | CBRS_BORDER_ANY | CBRS_FLOATING);
  style |= (GetBarStyle() & CBRS_ALIGN_ANY) | CBRS_BORDER_ANY;
  if (IsFloatingDockBar()) style |= CBRS_FLOATING;
  bar->SetBarStyle(style);
  if (bar->parentWidget() != this) bar->setParent(this);
  bar->dockBar_ = this;
  // Reparenting hides a widget in Qt, so the visibility read before the move is set again here.
  bar->setVisible(!wasHidden);
  // Without CBRS_FLOAT_MULTI, the dock bar takes the bar's title.
  if (!(GetBarStyle() & CBRS_FLOAT_MULTI)) setWindowTitle(bar->windowTitle());
  DelayRecalcLayout();
}

void KitDockBar::DockAt(ControlBar* bar, int column, int row) {
  const bool wasHidden = bar->isHidden();
  // Within this dock bar the old slot goes without a placeholder; a bar coming from another dock
  // bar leaves one behind there, and any placeholder for its id here is dropped.
  if (bar->dockBar_ == this) bars_.Remove(bar, 0);
  else if (bar->dockBar_) bar->dockBar_->RemoveControlBar(bar, true);
  bars_.DropPlaceholder(bar->BarId());
  // A negative column or row counts as 0.
  bars_.InsertAt(bar, std::max(0, column), std::max(0, row));
  Adopt(bar, wasHidden);
}

void KitDockBar::DockControlBar(ControlBar* bar, const QRect* screenRect) {
  const bool wasHidden = bar->isHidden();
  const QRect client = screenRect ? QRect(mapFromGlobal(screenRect->topLeft()), screenRect->size()) : QRect();
  if (bar->dockBar_ == this) {
    const KitControlBar* kit = AsKit(bar);
    const QRect own(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    // A fixed-frame Kit bar that is dropped exactly on its own screen rectangle, or docked again
    // without one, stays as it is.
    if (kit && (kit->GetExtendedBarStyle() & KBS_FIXED_FRAME) && (!screenRect || *screenRect == own)) return;
    if (screenRect) {
      // Dropped where it already is (before or just after itself): nothing moves.
      const QList<ControlBar*> row = RowBars(bar);
      const bool horz = IsHorizontal();
      const int leading = horz ? client.left() : client.top();
      const int centre = horz ? client.center().y() : client.center().x();
      const int across = horz ? bar->y() : bar->x();
      const int thickness = horz ? bar->height() : bar->width();
      // Only a drop whose centre lies within the bar's own band across the dock bar is checked.
      // column counts the other visible bars that start before the drop's leading edge. For
      // example, with a row of A at 0, the bar at 100 and C at 200, a drop at 150 counts only A,
      // so column 1 equals ownColumn 1 and nothing moves.
      if (centre >= across && centre < across + thickness) {
        int column = 0;
        int ownColumn = 0;
        for (const ControlBar* b : row) {
          if (!b->IsShownInRow()) continue;
          if (b == bar) ownColumn = column;
          if ((horz ? b->x() : b->y()) < leading && b != bar) ++column;
        }
        if (column == ownColumn || column == ownColumn + 1) return;
      }
    }
  }
  if (KitDockBar* old = bar->dockBar_; old && old != this) old->update();
  // The dock bar picks up the bar's sizing bits, and a floating dock bar also picks up its
  // CBRS_FLOAT_MULTI.
  SetBarStyle(GetBarStyle() | (bar->GetBarStyle() & (CBRS_SIZE_DYNAMIC | CBRS_SIZE_FIXED)));
  if (IsFloatingDockBar() && (bar->GetBarStyle() & CBRS_FLOAT_MULTI)) SetBarStyle(GetBarStyle() | CBRS_FLOAT_MULTI);

  if (bar->dockBar_ == this) bars_.Remove(bar, 0);
  else if (bar->dockBar_) bar->dockBar_->RemoveControlBar(bar, true);
  bars_.DropPlaceholder(bar->BarId());
  if (screenRect) InsertByPosition(bar, client);
  else bars_.InsertRow(bar, bars_.Size());
  Adopt(bar, wasHidden);
  if (screenRect) {
    bar->move(client.topLeft());
  } else {
    const BarDrawingValues& v = BarDrawingValues::Get();
    bar->move(-v.borderX, -v.borderY);
  }
}

void KitDockBar::ReDockControlBar(ControlBar* bar, const QRect* screenRect) {
  const bool wasHidden = bar->isHidden();
  // Taking the bar out of this dock bar leaves a placeholder with the bar's own id, so
  // ReplacePlaceholder can put it straight back into the same slot; only without a placeholder is
  // it placed by position or in a new last row.
  if (bar->dockBar_ == this) bars_.Remove(bar, bar->BarId());
  else if (bar->dockBar_) bar->dockBar_->RemoveControlBar(bar, true);
  const QRect client = screenRect ? QRect(mapFromGlobal(screenRect->topLeft()), screenRect->size()) : QRect();
  if (!bars_.ReplacePlaceholder(bar->BarId(), bar)) {
    if (screenRect) InsertByPosition(bar, client);
    else bars_.InsertRow(bar, bars_.Size());
  }
  Adopt(bar, wasHidden);
  if (screenRect) bar->setGeometry(client.adjusted(0, 0, 1, 0));
  // As newcomer_, the bar is passed to NormaliseRowAt in the next LayoutRows, which clears it
  // afterwards.
  newcomer_ = bar;
}

void KitDockBar::RemoveControlBar(ControlBar* bar, bool keepPlaceholder) {
  // A bar not held here is ignored; the bar's back pointer is cleared only if it still points
  // here, and a floating dock bar updates its frame instead of queuing the main layout.
  if (bars_.Find(bar) < 0) return;
  bars_.Remove(bar, keepPlaceholder ? bar->BarId() : 0);
  if (bar->dockBar_ == this) bar->dockBar_ = nullptr;
  if (newcomer_ == bar) newcomer_ = nullptr;
  redraw_.removeAll(QPointer<QWidget>(bar));
  update();
  if (IsFloatingDockBar()) UpdateFloatingFrame();
  else DelayRecalcLayout();
}

int KitDockBar::BarCount() const {
  int count = 0;
  for (int i = 0; i < bars_.Size(); ++i)
    if (bars_.BarAt(i)) ++count;
  return count;
}

void KitDockBar::BarVisibilityChanged() {
  if (IsFloatingDockBar()) UpdateFloatingFrame();
}

void KitDockBar::UpdateFloatingFrame() {
  // With no KitMiniDockFrameWnd parent, only floatingBarsChanged is emitted. A frame with visible
  // bars is laid out and shown through ShowWithoutActivating. A frame holding only hidden bars is
  // hidden, and one with none gets DestroyLater.
  auto* mini = qobject_cast<KitMiniDockFrameWnd*>(parentWidget());
  if (!mini) {
    emit floatingBarsChanged();
    return;
  }
  if (!VisibleBars().isEmpty()) {
    mini->RecalcLayout();
    mini->ShowWithoutActivating();
    return;
  }
  if (BarCount() > 0) mini->hide();
  else mini->DestroyLater();
}

void KitDockBar::CurrentRows(const ControlBar* skip, std::vector<RowExtent>& extents,
                             std::vector<int>& arrayRows) const {
  // Rows are stacked in bars_ order from 0, each starting where the previous kept row ended; far
  // edges of 28 and 56 give extents [0, 28) and [28, 56). Rows with no visible bar besides `skip`
  // are left out, so arrayRows maps each extent back to its index in bars_.Rows(), and an extent
  // is at least one pixel thick.
  const bool horz = IsHorizontal();
  // Each row from the end of the one before to its bars' far edge.
  const auto rows = bars_.Rows();
  int start = 0;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    RowExtent extent;
    extent.start = start;
    int end = start;
    for (ControlBar* b : bars_.BarsOfRow(rows[r].first, rows[r].second)) {
      if (b == skip || !b->IsShownInRow()) continue;
      const QRect g = b->geometry();
      extent.leadingEdges.push_back(horz ? g.left() : g.top());
      end = std::max(end, horz ? g.bottom() + 1 : g.right() + 1);
    }
    if (extent.leadingEdges.empty()) continue;
    extent.end = std::max(end, start + 1);
    start = extent.end;
    extents.push_back(extent);
    arrayRows.push_back(r);
  }
}

void KitDockBar::InsertByPosition(ControlBar* bar, const QRect& clientRect) {
  const bool horz = IsHorizontal();
  std::vector<RowExtent> extents;
  std::vector<int> arrayRows;
  // The bar being inserted is skipped, so its current place does not count toward any row.
  CurrentRows(bar, extents, arrayRows);
  const QPoint centre = clientRect.center();
  const InsertionPlace place =
      FindInsertionPlace(extents, horz ? clientRect.left() : clientRect.top(), horz ? centre.y() : centre.x());
  switch (place.kind) {
    // place.row indexes the extents, so arrayRows turns it into the bars_ row.
    case InsertionPlace::kInRow: bars_.InsertAt(bar, place.column, arrayRows[place.row]); break;
    case InsertionPlace::kNewFirstRow: bars_.InsertRow(bar, 0); break;
    case InsertionPlace::kNewLastRow: bars_.InsertRow(bar, bars_.Size()); break;
  }
}

QRect KitDockBar::DropRect(ControlBar* bar, const QRect& dragRect, const QPoint& cursor) {
  const bool horz = IsHorizontal();
  const QRect client(mapFromGlobal(dragRect.topLeft()), dragRect.size());
  std::vector<RowExtent> extents;
  std::vector<int> arrayRows;
  CurrentRows(nullptr, extents, arrayRows);
  const QPoint centre = client.center();
  const InsertionPlace place =
      FindInsertionPlace(extents, horz ? client.left() : client.top(), horz ? centre.y() : centre.x());
  // The row the centre lies in, known by its first index; new rows before and after have keys of their own.
  std::vector<ControlBar*> rowBars;
  int key = place.kind == InsertionPlace::kNewFirstRow ? -1 : -2;
  if (place.kind == InsertionPlace::kInRow) {
    const auto [first, end] = bars_.Rows()[arrayRows[place.row]];
    key = first;
    for (ControlBar* b : bars_.BarsOfRow(first, end))
      if (b->IsShownInRow()) rowBars.push_back(b);
  }
  const bool holdsOthers = std::any_of(rowBars.begin(), rowBars.end(), [&](ControlBar* b) { return b != bar; });
  QRect rect;
  // While the drop stays in the same row and that row holds other bars, the cached rectangle only
  // follows the cursor, keeping its size and its offset from the cursor.
  if (dropValid_ && holdsOthers && key == dropRowKey_) {
    rect = dropRect_.translated(cursor - dropCursor_);
  } else {
    rect = client;
    if (IsSizable(bar)) {
      const int cursorAlong = horz ? mapFromGlobal(cursor).x() : mapFromGlobal(cursor).y();
      const int cursorAcross = horz ? mapFromGlobal(cursor).y() : mapFromGlobal(cursor).x();
      const int along = horz ? client.left() : client.top();
      const int across = horz ? client.top() : client.left();
      const int length = horz ? client.width() : client.height();
      const int thickness = horz ? client.height() : client.width();
      // A sizable bar over an empty or new row spans the dock bar's full length.
      if (rowBars.empty()) {
        rect = Oriented(0, across, Length(), thickness);
      } else if (std::find(rowBars.begin(), rowBars.end(), bar) == rowBars.end()) {
        // When joining another row, the bar's share of the length is its own proportional width
        // over the sum with the row's; widths 1, 1 and 2 give it 1 / 4. The rectangle takes the
        // row's thickness and keeps the cursor at the same relative place in both directions.
        const float own = AsKit(bar)->ProportionalWidth();
        float sum = own;
        int rowThickness = 0;
        for (ControlBar* b : rowBars) {
          const KitControlBar* kit = AsKit(b);
          sum += kit ? kit->ProportionalWidth() : 0.0f;
          rowThickness = std::max(rowThickness, horz ? b->height() : b->width());
        }
        if (sum > 0.0f) {
          const int share = ShareOf(Length(), own / sum);
          rect = Oriented(KeepRelativePlace(cursorAlong, along, length, share),
                          KeepRelativePlace(cursorAcross, across, thickness, rowThickness), share, rowThickness);
        }
      }
    }
    // The rectangle is computed in client coordinates and returned in screen coordinates.
    rect = QRect(mapToGlobal(rect.topLeft()), rect.size());
  }
  dropValid_ = true;
  dropRowKey_ = key;
  dropRect_ = rect;
  dropCursor_ = cursor;
  return rect;
}

std::vector<RowMember> KitDockBar::RowMembers(int first, int end) const {
  std::vector<RowMember> members;
  for (ControlBar* b : bars_.BarsOfRow(first, end)) {
    const KitControlBar* kit = AsKit(b);
    // Bars that are not Kit bars count with width 1.
    members.push_back({kit ? kit->ProportionalWidth() : 1.0f, b->IsShownInRow(), !IsSizable(b)});
  }
  return members;
}

void KitDockBar::ApplyShares(int first, int end, const std::vector<RowMember>& members) {
  const auto row = bars_.BarsOfRow(first, end);
  // Shares are written back position by position, in the same row order that RowMembers read.
  for (std::size_t i = 0; i < row.size() && i < members.size(); ++i)
    if (KitControlBar* kit = AsKit(row[i])) kit->SetProportionalWidth(members[i].width);
}

void KitDockBar::NormaliseRowAt(int first, int end, ControlBar* newcomer) {
  std::vector<RowMember> members = RowMembers(first, end);
  const auto row = bars_.BarsOfRow(first, end);
  int newcomerIndex = -1;
  for (std::size_t i = 0; i < row.size(); ++i)
    if (row[i] == newcomer) newcomerIndex = static_cast<int>(i);
  // newcomerIndex stays -1 when the newcomer is not in this row.
  NormaliseRow(members, newcomerIndex, minimumShare_);
  ApplyShares(first, end, members);
}

void KitDockBar::ExpandOrContract(KitControlBar* bar, int mode) {
  const int index = bars_.Find(bar);
  if (index < 0) return;
  const auto [first, end] = bars_.RowOf(index);
  for (ControlBar* b : bars_.BarsOfRow(first, end)) {
    // Mode 1 gives the bar the whole row and the others nothing; any other mode sets every bar to
    // 0.1, equal shares, before normalising.
    if (KitControlBar* kit = AsKit(b)) kit->SetProportionalWidth(mode == 1 ? (kit == bar ? 1.0f : 0.0f) : 0.1f);
  }
  NormaliseRowAt(first, end, nullptr);
  // These bars are queued for a repaint when FrameResized runs.
  for (ControlBar* b : VisibleBars()) redraw_.append(b);
  DelayRecalcLayout();
}

void KitDockBar::FrameResized() {
  if (redraw_.isEmpty()) return;
  // Repaints the bars whose geometry changed since the last call, skipping any that have been
  // deleted.
  for (const QPointer<QWidget>& w : redraw_)
    if (w) w->update();
  redraw_.clear();
  update();
}

QRect KitDockBar::Oriented(int along, int across, int length, int thickness) const {
  // along and across map to x and y for a horizontal dock bar, and to y and x for a vertical one.
  return IsHorizontal() ? QRect(along, across, length, thickness) : QRect(across, along, thickness, length);
}

void KitDockBar::SetBarRect(ControlBar* bar, const QRect& rect, bool query) {
  // A query pass computes sizes only and leaves the bars untouched.
  if (query) return;
  if (bar->geometry() != rect) {
    bar->setGeometry(rect);
    redraw_.append(bar);
  }
  // Each applied docked rectangle becomes the bar's mruDockPos, in this dock bar's client
  // coordinates.
  if (KitControlBar* kit = AsKit(bar); kit && kit->DragContext() && !IsFloatingDockBar())
    kit->DragContext()->mruDockPos = rect;
}

QSize KitDockBar::LayoutFloatingRows(bool query) {
  // The bars of a floating frame keep their own sizes, row after row, without
  // lines or splitters; the frame sizes itself to them.
  const bool horz = IsHorizontal();
  int across = 0;
  int longest = 0;
  // Laid horizontally, bars of 100 by 20 and 80 by 30, each alone in its row, give a result 100
  // wide and 50 high.
  for (const auto& [first, end] : bars_.Rows()) {
    int along = 0;
    int thickness = 0;
    for (int i = first; i < end; ++i) {
      ControlBar* b = bars_.BarAt(i);
      if (!b || !b->IsShownInRow()) continue;
      const QSize s = b->size();
      SetBarRect(b, horz ? QRect(QPoint(along, across), s) : QRect(QPoint(across, along), s), query);
      along += horz ? s.width() : s.height();
      thickness = std::max(thickness, horz ? s.height() : s.width());
    }
    longest = std::max(longest, along);
    across += thickness;
  }
  if (!query) {
    splitters_.clear();
    lines_.clear();
    newcomer_ = nullptr;
    update();
  }
  return horz ? QSize(longest, across) : QSize(across, longest);
}

QSize KitDockBar::LayoutRows(const QRect& available, bool query) {
  if (IsFloatingDockBar()) return LayoutFloatingRows(query);
  const BarDrawingValues& v = BarDrawingValues::Get();
  const bool horz = IsHorizontal();
  const int length = std::max(0, horz ? available.width() : available.height());
  // minimumShare_ depends on the current length, and the share checks use it until the next
  // layout.
  minimumShare_ = MinimumShare(length);
  const unsigned style = GetBarStyle();
  // Docked bars are asked for their length along the dock bar in dockMode, and for the row
  // thickness in thicknessMode once that thickness is known.
  const unsigned dockMode = horz ? (LM_HORZ | LM_HORZDOCK) : (LM_VERTDOCK | LM_LENGTHY);
  const unsigned thicknessMode = horz ? (LM_HORZDOCK | LM_LENGTHY) : LM_VERTDOCK;
  const int border = horz ? v.borderY : v.borderX;
  const bool borderBefore = (style & (horz ? CBRS_BORDER_TOP : CBRS_BORDER_LEFT)) != 0;
  const bool borderAfter = (style & (horz ? CBRS_BORDER_BOTTOM : CBRS_BORDER_RIGHT)) != 0;
  // Top and left dock bars put a sizable row's line on their outer side first.
  const bool lineFirst = (style & (CBRS_ALIGN_TOP | CBRS_ALIGN_LEFT)) != 0;
  if (!query) {
    splitters_.clear();
    lines_.clear();
  }

  // Across the dock bar: what the frame leaves it, of which the client area keeps its least.
  int acrossAvailable = horz ? available.height() : available.width();
  // When the available rectangle gives no room, the parent's size across the dock bar is used.
  if (acrossAvailable <= 0 && parentWidget()) acrossAvailable = horz ? parentWidget()->height() : parentWidget()->width();
  // The room kept after all rows is the trailing border plus the splitter row minimum.
  const int afterRows = (borderAfter ? border : 0) + kSplitterRowMinimum;

  int across = borderBefore ? border : 0;
  bool any = false;
  for (int r = 0; r < static_cast<int>(bars_.Rows().size()); ++r) {
    const auto [first, end] = bars_.Rows()[r];
    std::vector<int> visible;  // array indexes of the row's visible bars
    for (int i = first; i < end; ++i)
      if (ControlBar* b = bars_.BarAt(i); b && b->IsShownInRow()) visible.push_back(i);
    if (visible.empty()) continue;
    // Shares are normalised before sizing, and newcomer_ is passed to NormaliseRowAt.
    NormaliseRowAt(first, end, newcomer_);
    const int n = static_cast<int>(visible.size());
    const int usable = UsableRowLength(length, n);
    const bool sizable = std::any_of(visible.begin(), visible.end(), [&](int i) { return IsSizable(bars_.BarAt(i)); });

    std::vector<int> lengths(n), thicknesses(n);
    int thickness = 0;
    for (int k = 0; k < n; ++k) {
      ControlBar* b = bars_.BarAt(visible[k]);
      const QSize s = IsFloatingDockBar() ? b->size()
                                          : b->CalcDynamicLayout(usable, dockMode | LM_COMMIT | (sizable ? LM_STRETCH : 0));
      lengths[k] = horz ? s.width() : s.height();
      thicknesses[k] = horz ? s.height() : s.width();
      thickness = std::max(thickness, thicknesses[k]);
    }
    any = true;

    if (!sizable) {
      std::vector<RowSlot> places(n);
      for (int k = 0; k < n; ++k) {
        const QRect g = bars_.BarAt(visible[k])->geometry();
        places[k] = {std::max(0, horz ? g.left() : g.top()), lengths[k]};
      }
      // PlaceToolbarRow adjusts the positions in place; a positive result is the index among the
      // visible bars where the row no longer fits.
      const int wrap = PlaceToolbarRow(places, length, border);
      if (wrap > 0) {
        bars_.BreakRowBefore(visible[wrap]);  // the rest starts a new row, laid out next
        // Decrementing r repeats the same index for the now shortened row; the bars split off form
        // the next row and are visited after it.
        --r;
        continue;
      }
      for (int k = 0; k < n; ++k) {
        ControlBar* b = bars_.BarAt(visible[k]);
        SetBarRect(b, Oriented(places[k].position, across, lengths[k], thicknesses[k]), query);
        // Toolbar rows clear KBS_IN_FIXED_ROW; sizable rows set it below.
        if (KitControlBar* kit = AsKit(b); kit && !query) kit->ModifyExtendedBarStyle(0, KBS_IN_FIXED_ROW, false);
      }
      across += thickness;
      continue;
    }

    // The bars keep the thickness they have; the row shows no more of it than
    // leaves the client area its least (a size from a damaged profile, a frame made small).
    const int rowRoom = acrossAvailable - across - kLineThickness - kSplitterThickness - afterRows;
    // The row is shown `shown` thick, while the bars are committed below to their full
    // `thickness`.
    const int shown = BoundRowThickness(thickness, rowRoom);
    // Top and left dock bars order a row as line, row, splitter; bottom and right as splitter,
    // row, line. With across 0 and lineFirst, the line is at 0, the row at kLineThickness and the
    // splitter right after the row.
    const int lineAt = lineFirst ? across : across + kSplitterThickness + shown;
    const int rowAt = lineFirst ? across + kLineThickness : across + kSplitterThickness;
    const int splitterAt = lineFirst ? rowAt + shown : across;
    if (!query) {
      lines_.push_back({horz ? 0 : 1, Oriented(0, lineAt, length, kLineThickness)});
      splitters_.push_back(
          {DockSplitter::kRow, horz ? 0 : 1, Oriented(0, splitterAt, length, kSplitterThickness), end, first});
    }
    int along = 0;
    for (int k = 0; k < n; ++k) {
      ControlBar* b = bars_.BarAt(visible[k]);
      b->CalcDynamicLayout(thickness, thicknessMode | LM_COMMIT);
      SetBarRect(b, Oriented(along, rowAt, lengths[k], shown), query);
      if (KitControlBar* kit = AsKit(b); kit && !query) kit->ModifyExtendedBarStyle(KBS_IN_FIXED_ROW, 0, false);
      along += lengths[k];
      if (k + 1 < n) {
        if (!query)
          splitters_.push_back({DockSplitter::kBetweenBars, horz ? 1 : 0,
                                Oriented(along, rowAt, kSplitterThickness, shown), visible[k], first});
        along += kSplitterThickness;
      }
    }
    // The next row starts after this row's trailing splitter or line.
    across = rowAt + shown + (lineFirst ? kSplitterThickness : kLineThickness);
  }
  // A dock bar with no visible row has no thickness, borders included.
  const int total = any ? across + (borderAfter ? border : 0) : 0;
  if (!query) {
    // newcomer_ has served its one normalisation and is dropped.
    newcomer_ = nullptr;
    UpdateExpandButtons();
    update();
  }
  return horz ? QSize(length, total) : QSize(total, length);
}

void KitDockBar::UpdateExpandButtons() {
  for (ControlBar* b : VisibleBars())
    if (KitControlBar* kit = AsKit(b)) kit->UpdateExpandButton();
}

Qt::CursorShape KitDockBar::CursorAt(const QPoint& point) const {
  const BarDrawingValues& v = BarDrawingValues::Get();
  for (const DockSplitter& s : splitters_)
    if (s.rect.contains(point)) return s.bandOrientation == 1 ? v.splitHorz : v.splitVert;
  return v.arrow;
}

void KitDockBar::mouseMoveEvent(QMouseEvent* event) { setCursor(CursorAt(event->position().toPoint())); }

void KitDockBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  for (const DockSplitter& s : splitters_) {
    if (!s.rect.contains(at)) continue;
    // The tracker is made on first use, parented to this dock bar, and then given the splitter
    // with its limits.
    if (!splitterTracker_) splitterTracker_ = new SplitterTracker(this);
    splitterTracker_->Start(s, LimitsOf(s), event->globalPosition().toPoint());
    return;
  }
  // Elsewhere the press goes on to the window holding the dock bar (a window among documents activates).
  if (IsMDIChild()) event->ignore();
}

KitDockBar::SplitterRow KitDockBar::RowOfSplitter(const DockSplitter& splitter) const {
  const bool horz = IsHorizontal();
  SplitterRow row;
  const auto [first, end] = bars_.RowOf(splitter.rowFirst);
  for (int i = first; i < end; ++i) {
    ControlBar* b = bars_.BarAt(i);
    if (!b || !b->IsShownInRow()) continue;
    row.bars.push_back(b);
    row.thickness = std::max(row.thickness, horz ? b->height() : b->width());
    // row.after is the splitter's leading bar, counted among the visible bars; for a row splitter,
    // whose index is the row's end, it stays at its default.
    if (i == splitter.index) row.after = static_cast<int>(row.bars.size()) - 1;
  }
  return row;
}

// Top and left dock bars have the client area after them; bottom and right dock bars have it
// before.
bool KitDockBar::ClientAreaAfter() const { return (GetBarStyle() & (CBRS_ALIGN_TOP | CBRS_ALIGN_LEFT)) != 0; }

SplitterLimits KitDockBar::LimitsOf(const DockSplitter& splitter) const {
  const bool horz = IsHorizontal();
  const SplitterRow row = RowOfSplitter(splitter);
  if (splitter.kind == DockSplitter::kBetweenBars) {
    std::vector<BarSpan> spans;
    for (const ControlBar* b : row.bars) {
      const QRect g = b->geometry();
      spans.push_back({horz ? g.left() : g.top(), horz ? g.width() : g.height()});
    }
    return BetweenBarsLimits(spans, row.after);
  }
  // A row splitter moves across the dock bar, against the client area left over.
  int client = 0;
  // The client room is the frame's layout rectangle measured across the dock bar, or 0 without a
  // frame.
  if (KitFrameWnd* frame = Frame()) client = horz ? frame->LayoutRect().height() : frame->LayoutRect().width();
  return RowSplitterLimits(horz ? splitter.rect.top() : splitter.rect.left(), row.thickness, client, ClientAreaAfter());
}

void KitDockBar::ApplySplitterDrag(const DockSplitter& splitter, int distance) {
  const bool horz = IsHorizontal();
  const SplitterRow row = RowOfSplitter(splitter);
  if (row.bars.empty()) return;
  if (splitter.kind == DockSplitter::kRow) {
    const int thickness = RowThicknessAfterDrag(row.thickness, distance, ClientAreaAfter());
    const unsigned mode = horz ? (LM_HORZDOCK | LM_LENGTHY) : LM_VERTDOCK;
    for (ControlBar* b : row.bars) b->CalcDynamicLayout(thickness, mode | LM_COMMIT);
  } else {
    std::vector<int> lengths;
    for (const ControlBar* b : row.bars) lengths.push_back(horz ? b->width() : b->height());
    // Only bars whose length changed get a new share, computed against the row's usable length;
    // when ShareOfUsableLength declines, the old share stays.
    const std::vector<int> changed = LengthsAfterDrag(lengths, row.after, distance, kMinimumBarLength);
    const int usable = UsableRowLength(Length(), static_cast<int>(row.bars.size()));
    for (std::size_t k = 0; k < row.bars.size(); ++k) {
      float share = 0.0f;
      KitControlBar* kit = AsKit(row.bars[k]);
      if (kit && changed[k] != lengths[k] && ShareOfUsableLength(changed[k], usable, share))
        kit->SetProportionalWidth(share);
    }
  }
  // The repaint and the layout come later through redraw_ and DelayRecalcLayout.
  for (ControlBar* b : row.bars) redraw_.append(b);
  DelayRecalcLayout();
}

void KitDockBar::paintEvent(QPaintEvent*) {
  const BarDrawingValues& v = BarDrawingValues::Get();
  QPainter p(this);
  p.fillRect(rect(), v.btnFace);
  for (const DockLine& line : lines_) {
    const QRect r = line.rect;
    // A shadow line followed by a highlight line, across the row's outer side.
    if (line.orientation == 0) {
      p.fillRect(r.left(), r.top(), r.width(), 1, v.btnShadow);
      p.fillRect(r.left(), r.top() + 1, r.width(), 1, v.btnHighlight);
    } else {
      p.fillRect(r.left(), r.top(), 1, r.height(), v.btnShadow);
      p.fillRect(r.left() + 1, r.top(), 1, r.height(), v.btnHighlight);
    }
  }
  for (const DockSplitter& s : splitters_) {
    const QRect r = s.rect;
    p.fillRect(r, v.btnFace);
    // Across the band: highlight on its first pixel, shadow on the fifth, frame on the sixth.
    const std::pair<int, QColor> stripes[] = {{0, v.btnHighlight}, {4, v.btnShadow}, {5, v.windowFrame}};
    for (const auto& [offset, colour] : stripes) {
      if (s.bandOrientation == 1) p.fillRect(r.left() + offset, r.top(), 1, r.height(), colour);
      else p.fillRect(r.left(), r.top() + offset, r.width(), 1, colour);
    }
  }
  // Borders are drawn only while some bar is visible.
  if (VisibleBars().isEmpty()) return;
  const unsigned style = GetBarStyle();
  const QRect r = rect();
  if (style & CBRS_BORDER_TOP) {
    p.fillRect(r.left(), r.top(), r.width(), 1, v.btnShadow);
    p.fillRect(r.left(), r.top() + 1, r.width(), 1, v.btnHighlight);
  }
  if (style & CBRS_BORDER_BOTTOM) {
    p.fillRect(r.left(), r.bottom() - 1, r.width(), 1, v.btnShadow);
    p.fillRect(r.left(), r.bottom(), r.width(), 1, v.btnHighlight);
  }
  if (style & CBRS_BORDER_LEFT) {
    p.fillRect(r.left(), r.top(), 1, r.height(), v.btnShadow);
    p.fillRect(r.left() + 1, r.top(), 1, r.height(), v.btnHighlight);
  }
  if (style & CBRS_BORDER_RIGHT) {
    p.fillRect(r.right() - 1, r.top(), 1, r.height(), v.btnShadow);
    p.fillRect(r.right(), r.top(), 1, r.height(), v.btnHighlight);
  }
}

}  // namespace ostrane::toolkit

namespace ostrane::toolkit {

std::vector<int> KitDockBar::BarIds() const {
  std::vector<int> ids;
  // Entries are written from index 1 on. A bar gives its id, a placeholder gives its id with
  // kPlaceholderFlag, and anything else gives 0, which RestoreBars reads as a row end.
  for (int i = 1; i < bars_.Size(); ++i) {
    const auto& entry = bars_.At(i);
    if (entry.bar) ids.push_back(entry.bar->BarId());
    else ids.push_back(entry.placeholder != 0 ? entry.placeholder | kPlaceholderFlag : 0);
  }
  return ids;
}

void KitDockBar::RestoreBars(const std::vector<int>& ids) {
  // Bars held now that the saved list does not name are kept and appended in a last row.
  std::vector<ControlBar*> held;
  for (int i = 0; i < bars_.Size(); ++i)
    if (ControlBar* b = bars_.BarAt(i)) held.push_back(b);

  BarArray<ControlBar> rebuilt;
  std::vector<ControlBar*> named;
  for (int id : ids) {
    if (id == 0) {
      rebuilt.EndRow();
      continue;
    }
    if (id & kPlaceholderFlag) {
      // Each placeholder id is added at most once.
      if (rebuilt.FindPlaceholder(id & ~kPlaceholderFlag) < 0) rebuilt.AppendPlaceholder(id & ~kPlaceholderFlag);
      continue;
    }
    ControlBar* bar = Frame() ? Frame()->GetControlBar(id) : nullptr;
    // Ids with no bar in the frame, ids of dock bars and repeated ids are skipped.
    if (!bar || qobject_cast<KitDockBar*>(bar) || std::find(named.begin(), named.end(), bar) != named.end()) continue;
    // A bar held by another dock bar leaves it without a placeholder.
    if (bar->dockBar_ && bar->dockBar_ != this) bar->dockBar_->RemoveControlBar(bar, false);
    rebuilt.Append(bar);
    named.push_back(bar);
  }
  rebuilt.EndRow();
  for (ControlBar* b : held)
    if (std::find(named.begin(), named.end(), b) == named.end()) rebuilt.Append(b);
  rebuilt.EndRow();
  // A placeholder of a bar that is now here goes.
  for (ControlBar* b : named) rebuilt.DropPlaceholder(b->BarId());

  bars_ = std::move(rebuilt);
  newcomer_ = nullptr;
  for (int i = 0; i < bars_.Size(); ++i)
    if (ControlBar* b = bars_.BarAt(i)) Adopt(b, b->isHidden());
  if (IsFloatingDockBar()) UpdateFloatingFrame();
  else DelayRecalcLayout();
}

}  // namespace ostrane::toolkit
