/*
 * Drives a dock bar's splitter tracker with synthesised presses, moves and releases, then reads
 * the resulting bar sizes. FrameFixture builds a 600 x 400 frame and docks bars into its top dock
 * bar. Settle() is called after each docking or drag and before sizes are read. SplitterDrag()
 * exposes the tracker, which reports whether a drag is live and the band it draws in frame
 * coordinates. The tests check three cases: a drag between two bars, a drag of the row edge, and
 * cancelling with Escape or the right button.
 */
#include "toolkit/docking/SplitterTracker.h"
#include "toolkit/tests/KitTestBars.h"

#include <QTest>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

using testsupport::FrameFixture;
using testsupport::MoveTo;
using testsupport::PressAt;
using testsupport::ReleaseAt;

// Drags the splitter under `at` (the top dock bar's coordinates) by `distance` and lets go.
void DragSplitter(KitDockBar& dock, QPoint at, QPoint distance) {
  // The position is made global because the press, move and release helpers are given global
  // points.
  const QPoint start = dock.mapToGlobal(at);
  PressAt(&dock, start);
  // A failing ASSERT in this void helper returns only from the helper. The calling test then goes
  // on and fails on its later size checks.
  ASSERT_TRUE(dock.SplitterDrag() && dock.SplitterDrag()->IsTracking());
  MoveTo(&dock, start + distance);
  ReleaseAt(&dock, start + distance);
}

// Two half-share bars settle at 297 pixels each, 594 in all. A 100-pixel drag gives 297 + 100 =
// 397 and 297 - 100 = 197. The shares are then each width over that 594 total.
TEST(KitSplitterDrag, SplitterBetweenBarsMovesLengthAndShares) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f);
  KitControlBar* b = f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.5f);
  f.Settle();
  ASSERT_EQ(a->width(), 297);
  DragSplitter(f.Top(), QPoint(299, 50), QPoint(100, 0));
  f.Settle();
  EXPECT_EQ(a->width(), 397);
  EXPECT_EQ(b->width(), 197);
  EXPECT_FLOAT_EQ(a->ProportionalWidth(), 397.0f / 594.0f);
  EXPECT_FLOAT_EQ(b->ProportionalWidth(), 197.0f / 594.0f);

  // Not closer than 24 pixels to the first bar's start.
  DragSplitter(f.Top(), QPoint(399, 50), QPoint(-1000, 0));
  // The second drag aims 1000 pixels left, but the first bar stops at 24 and the second takes the
  // rest, 594 - 24 = 570.
  f.Settle();
  EXPECT_EQ(a->width(), 24);
  EXPECT_EQ(b->width(), 570);
}

TEST(KitSplitterDrag, RowSplitterSetsTheRowsThicknessDownToNineteen) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f);
  KitControlBar* b = f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.5f);
  f.Settle();
  // The band follows the mouse inside the frame: 5 pixels across the whole row.
  const QPoint start = f.Top().mapToGlobal(QPoint(100, 104));
  // The press at y 104 lands on the row's edge. Moving 40 down puts the 5-pixel band at y 142 in
  // dock coordinates, spanning all 600 pixels.
  PressAt(&f.Top(), start);
  MoveTo(&f.Top(), start + QPoint(0, 40));
  EXPECT_EQ(f.Top().SplitterDrag()->BandRect(), QRect(f.Top().mapTo(&f.Frame(), QPoint(0, 142)), QSize(600, 5)));
  ReleaseAt(&f.Top(), start + QPoint(0, 40));
  f.Settle();
  // After the release both bars are 140 high and the dock bar 150.
  EXPECT_EQ(a->height(), 140);
  EXPECT_EQ(b->height(), 140);
  EXPECT_EQ(f.Top().height(), 150);

  // Dragging 1000 pixels up stops each bar at 19.
  DragSplitter(f.Top(), QPoint(100, 144), QPoint(0, -1000));
  f.Settle();
  EXPECT_EQ(a->height(), 19);
  EXPECT_EQ(b->height(), 19);
}

TEST(KitSplitterDrag, EscAndTheRightButtonCancel) {
  for (bool esc : {true, false}) {
    // Each pass builds a fresh frame, so the Escape pass and the right-button pass start from the
    // same 297-pixel split.
    FrameFixture f(600, 400);
    KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f);
    f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.5f);
    f.Settle();
    const QPoint start = f.Top().mapToGlobal(QPoint(299, 50));
    PressAt(&f.Top(), start);
    MoveTo(&f.Top(), start + QPoint(80, 0));
    EXPECT_FALSE(f.Top().SplitterDrag()->BandRect().isNull());
    if (esc) {
      QTest::keyClick(&f.Top(), Qt::Key_Escape);
    } else {
      QTest::mousePress(&f.Top(), Qt::RightButton, {}, f.Top().mapFromGlobal(start));
      QTest::mouseRelease(&f.Top(), Qt::RightButton, {}, f.Top().mapFromGlobal(start));
    }
    EXPECT_FALSE(f.Top().SplitterDrag()->IsTracking());
    EXPECT_TRUE(f.Top().SplitterDrag()->BandRect().isNull());
    // The left button is still released at the moved point. After the cancel, that release must
    // change neither the width nor the 0.5 share.
    ReleaseAt(&f.Top(), start + QPoint(80, 0));
    f.Settle();
    EXPECT_EQ(a->width(), 297) << esc;
    EXPECT_FLOAT_EQ(a->ProportionalWidth(), 0.5f);
  }
}

}  // namespace
}  // namespace ostrane::toolkit
