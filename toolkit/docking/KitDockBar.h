#pragma once

// The strip along one side of a frame that holds docked bars in rows. Rows of
// sizable bars share their length by the bars' proportional widths, with a
// separator line on the outer side, a row splitter toward the client area and a
// splitter between each two bars; rows of fixed-size bars are placed like
// toolbar rows and wrap when they overflow.

#include "toolkit/docking/BarArray.h"
#include "toolkit/docking/ControlBar.h"
#include "toolkit/docking/RowLayout.h"

#include <QList>
#include <QPointer>
#include <QRect>

#include <vector>

namespace ostrane::toolkit {

class KitControlBar;
class SplitterTracker;
struct SplitterLimits;

// A 6-pixel splitter band of a dock bar.
struct DockSplitter {
  enum Kind { kRow = 0, kBetweenBars = 1 };
  Kind kind = kRow;
  int bandOrientation = 0;  // 0 a horizontal band, 1 a vertical one
  QRect rect;
  int index = 0;            // the array index of the bar or row end it follows
  int rowFirst = 0;         // the array index where its row starts
};

// A 2-pixel separator line on a sizable row's outer side.
struct DockLine {
  int orientation = 0;  // 0 across a horizontal dock bar, 1 across a vertical one
  QRect rect;
};

class KitDockBar : public ControlBar {
  Q_OBJECT

 public:
  // `style` carries the alignment and border bits (CBRS_ALIGN_*, CBRS_BORDER_*).
  KitDockBar(QWidget* parent, unsigned style, int id);
  ~KitDockBar() override;

  bool IsHorizontal() const { return (GetBarStyle() & CBRS_ORIENT_HORZ) != 0; }
  bool IsFloatingDockBar() const { return BarId() == AFX_IDW_DOCKBAR_FLOAT; }

  // The bars in display order, rows ended by null entries, placeholders for bars elsewhere.
  const BarArray<ControlBar>& Bars() const { return bars_; }
  // The number of rows that show at least one bar.
  int RowCount() const;
  // Every visible bar in display order.
  QList<ControlBar*> VisibleBars() const;

  bool IsOnlyBarWithRealShare(const ControlBar* bar) const;
  bool IsAloneInRow(const ControlBar* bar) const;
  QList<ControlBar*> RowBars(const ControlBar* bar) const;

  // Docks `bar` after `column` visible bars of row `row` (zero-based).
  void DockAt(ControlBar* bar, int column, int row);
  // Docks `bar` where `screenRect` lies over this dock bar, or as a new last row.
  void DockControlBar(ControlBar* bar, const QRect* screenRect = nullptr);
  // Docks `bar` back onto its placeholder, or where `screenRect` lies; it becomes the newcomer.
  void ReDockControlBar(ControlBar* bar, const QRect* screenRect = nullptr);
  // Takes `bar` out; with `keepPlaceholder` its identifier keeps its place.
  void RemoveControlBar(ControlBar* bar, bool keepPlaceholder = true);

  // Mode 1: `bar` takes its whole row; any other mode: the row's bars get equal shares.
  void ExpandOrContract(KitControlBar* bar, int mode);
  // The frame's layout changed: repaints what waited for it.
  void FrameResized();

  // Lays the rows out for `available` (the frame's space left for bars) and
  // returns the dock bar's size; with `query` nothing is moved.
  QSize LayoutRows(const QRect& available, bool query = false);

  ControlBar* Newcomer() const { return newcomer_; }
  void SetNewcomer(ControlBar* bar) { newcomer_ = bar; }
  float MinimumShareOfRows() const { return minimumShare_; }

  const std::vector<DockSplitter>& Splitters() const { return splitters_; }
  const std::vector<DockLine>& Lines() const { return lines_; }
  // The cursor over a point: a split cursor over a splitter band, else the arrow.
  Qt::CursorShape CursorAt(const QPoint& point) const;

  // How far `splitter` may be dragged, in this dock bar's coordinates along the drag.
  SplitterLimits LimitsOf(const DockSplitter& splitter) const;
  // Applies a splitter dragged `distance` pixels: a row splitter changes its
  // row's thickness, one between bars the lengths of the bars beside it.
  void ApplySplitterDrag(const DockSplitter& splitter, int distance);
  // What drags this dock bar's splitters (IsTracking() while a drag runs); null before the first.
  SplitterTracker* SplitterDrag() const { return splitterTracker_; }

  // The rectangle a bar dragged over this dock bar would take (screen
  // coordinates): `dragRect` is the bar's rectangle for this dock bar's
  // orientation, `cursor` the mouse. On the row of the previous call the previous
  // rectangle follows the mouse.
  QRect DropRect(ControlBar* bar, const QRect& dragRect, const QPoint& cursor);
  // Forgets the previous drop rectangle (a drag starts or comes over this dock bar).
  void ResetDropTracking() { dropValid_ = false; }

  // Its bars in display order for a saved state: each bar's identifier, a
  // placeholder's identifier plus kPlaceholderFlag, 0 ending each row.
  std::vector<int> BarIds() const;
  // Rebuilds the rows from such a list: each identifier becomes the frame's bar
  // with it (taken from where it is), or a placeholder; identifiers of bars the
  // frame does not have are dropped. Bars it held that the list does not name
  // stay, in a row after the others.
  void RestoreBars(const std::vector<int>& ids);
  // Asks for the bar to be repainted once the frame has been laid out.
  void AddToRedrawList(QWidget* bar) { redraw_.append(bar); }

  // The number of bars it holds, hidden ones included (placeholders not).
  int BarCount() const;
  // A bar of this dock bar was shown or hidden: a floating frame follows its bars.
  void BarVisibilityChanged();

  // The dock bar of a document window that hosts a bar (set by that window).
  bool IsMDIChild() const { return mdiChild_; }
  void SetMDIChild(bool on) { mdiChild_ = on; }

 signals:
  // A floating dock bar that is not in a floating frame had a bar shown, hidden
  // or taken out: the window holding it follows its bars.
  void floatingBarsChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int Length() const;  // along the bars: width of a horizontal dock bar, height of a vertical one
  // The newly docked bar takes this dock bar's alignment, borders and floating
  // bit, becomes its child and leaves the dock bar it was in.
  void Adopt(ControlBar* bar, bool wasHidden);
  void InsertByPosition(ControlBar* bar, const QRect& clientRect);
  std::vector<RowMember> RowMembers(int first, int end) const;
  void ApplyShares(int first, int end, const std::vector<RowMember>& members);
  void NormaliseRowAt(int first, int end, ControlBar* newcomer);
  QRect Oriented(int along, int across, int length, int thickness) const;
  void SetBarRect(ControlBar* bar, const QRect& rect, bool query);
  void UpdateExpandButtons();
  // The rows as they lie now (bar `skip` left out): where each lies across, and its array row index.
  void CurrentRows(const ControlBar* skip, std::vector<RowExtent>& extents, std::vector<int>& arrayRows) const;
  QSize LayoutFloatingRows(bool query);
  // The visible bars of a splitter's row, the row's thickness and which of the bars the splitter follows.
  struct SplitterRow {
    std::vector<ControlBar*> bars;
    int thickness = 0;
    int after = -1;
  };
  SplitterRow RowOfSplitter(const DockSplitter& splitter) const;
  // The client area lies beyond this dock bar toward larger coordinates (top and left dock bars).
  bool ClientAreaAfter() const;
  // A floating dock bar left without visible bars hides its frame while it holds
  // hidden bars, and has it destroyed when it holds none.
  void UpdateFloatingFrame();

  BarArray<ControlBar> bars_;
  bool mdiChild_ = false;
  ControlBar* newcomer_ = nullptr;
  float minimumShare_ = 0.08f;
  std::vector<DockSplitter> splitters_;
  std::vector<DockLine> lines_;
  std::vector<RowExtent> rowExtents_;  // the rows of the last layout, for insertion by position
  std::vector<std::pair<int, int>> rowRanges_;  // their [first, end) in the array
  QList<QPointer<QWidget>> redraw_;
  SplitterTracker* splitterTracker_ = nullptr;
  // The previous drop rectangle, the row it was on and the cursor then.
  bool dropValid_ = false;
  int dropRowKey_ = 0;
  QRect dropRect_;
  QPoint dropCursor_;
};

}  // namespace ostrane::toolkit
