/*
 * Tests how the dock bar lays out sizable and fixed bars in a 600 × 400 frame. A row divides its
 * length among its bars by proportional share, after 6-pixel splitters are taken off. Rows stack
 * with a 2-pixel line, a row splitter and a border. Splitters and lines get their own cursor and
 * colours. The tests also cover how dropping a rectangle, removing a bar, re-docking and
 * expand/contract change rows and shares. Each test builds bars through FrameFixture and calls
 * Settle before it reads any geometry.
 */
#include "toolkit/controlbars/BarDrawingValues.h"
#include "toolkit/tests/KitTestBars.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

using testsupport::FixedSizeBar;
using testsupport::FrameFixture;

// Collects the widths in the order given, so a whole row's layout compares in one expectation.
QList<int> Widths(std::initializer_list<KitControlBar*> bars) {
  QList<int> widths;
  for (KitControlBar* bar : bars) widths.append(bar->width());
  return widths;
}

TEST(KitDockBar, SizableRowSharesItsLengthWithSplittersAndLine) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f);
  KitControlBar* b = f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.3f);
  KitControlBar* c = f.DockBar(3, AFX_IDW_DOCKBAR_TOP, 2, 0, 0.2f);
  f.Settle();
  // Two 6-pixel splitters leave 588 pixels. The shares give 0.5 × 588 = 294, 0.3 × 588 = 176.4 and
  // 0.2 × 588 = 117.6, truncated to 294, 176 and 117, so the row ends one pixel short at 599.
  EXPECT_EQ(Widths({a, b, c}), (QList<int>{294, 176, 117}));
  // Line 0-1, row 2-101, row splitter 102-107, border 108-109.
  EXPECT_EQ(a->geometry(), QRect(0, 2, 294, 100));
  EXPECT_EQ(b->geometry(), QRect(300, 2, 176, 100));
  EXPECT_EQ(c->geometry(), QRect(482, 2, 117, 100));
  EXPECT_EQ(f.Top().height(), 110);
  ASSERT_EQ(f.Top().Lines().size(), 1u);
  EXPECT_EQ(f.Top().Lines()[0].rect, QRect(0, 0, 600, 2));
  ASSERT_EQ(f.Top().Splitters().size(), 3u);
  EXPECT_EQ(f.Top().Splitters()[0].rect, QRect(0, 102, 600, 6));
  EXPECT_EQ(f.Top().Splitters()[1].rect, QRect(294, 2, 6, 100));
  EXPECT_EQ(f.Top().Splitters()[2].rect, QRect(476, 2, 6, 100));
  // The client area starts below the top dock bar's 110 pixels and keeps the remaining 400 − 110 =
  // 290.
  EXPECT_EQ(f.Frame().LayoutRect(), QRect(0, 110, 600, 290));

  const struct {
    QPoint at;
    Qt::CursorShape cursor;
  } cursors[] = {{{296, 50}, Qt::SplitHCursor}, {{100, 105}, Qt::SplitVCursor}, {{100, 1}, Qt::ArrowCursor},
                 {{100, 50}, Qt::ArrowCursor}};
  // The points lie inside the 294-300 splitter, inside the 102-107 row splitter, on the outer
  // line, and over bar a.
  for (const auto& c2 : cursors) EXPECT_EQ(f.Top().CursorAt(c2.at), c2.cursor) << c2.at.x() << "," << c2.at.y();
}

TEST(KitDockBar, SplittersAndLinesArePaintedAndSetTheCursor) {
  FrameFixture f(600, 400);
  f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f);
  f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.5f);
  f.Settle();
  const BarDrawingValues& v = BarDrawingValues::Get();
  const QImage image = f.Top().grab().toImage();
  const QRect between = f.Top().Splitters()[1].rect;
  // Two 0.5 shares of 594 pixels give 297 each, so the splitter between them spans x 297 to 302.
  ASSERT_EQ(between, QRect(297, 2, 6, 100));
  const struct {
    QPoint at;
    QColor colour;
  } pixels[] = {
      {{100, 0}, v.btnShadow},  {{100, 1}, v.btnHighlight},  // the line on the outer side
      {{100, 102}, v.btnHighlight}, {{100, 106}, v.btnShadow}, {{100, 107}, v.windowFrame},  // row splitter
      {{297, 50}, v.btnHighlight}, {{298, 50}, v.btnFace}, {{301, 50}, v.btnShadow}, {{302, 50}, v.windowFrame},
  };
  // Only sampled pixels are checked: highlight on a splitter's first row or column, shadow and
  // windowFrame on its last two, and face between them on the vertical splitter.
  for (const auto& p : pixels) EXPECT_EQ(image.pixel(p.at), p.colour.rgb()) << p.at.x() << "," << p.at.y();

  // Moves delivered straight to the dock bar: a real pointer under X may lie elsewhere.
  const auto move = [&](QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, f.Top().mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&f.Top(), &event);
    // The shape is read back from the dock bar itself, so it shows what its move handling set.
    return f.Top().cursor().shape();
  };
  EXPECT_EQ(move(QPoint(299, 50)), Qt::SplitHCursor);
  EXPECT_EQ(move(QPoint(100, 104)), Qt::SplitVCursor);
  EXPECT_EQ(move(QPoint(100, 1)), Qt::ArrowCursor);
}

TEST(KitDockBar, LoneBarTakesTheLengthAndVerticalRowsMirror) {
  FrameFixture f(600, 400);
  KitControlBar* top = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.4f, 60);
  KitControlBar* left = f.DockBar(2, AFX_IDW_DOCKBAR_LEFT, 0, 0, 1.0f, 80);
  f.Settle();
  // The lone bar takes all 600 pixels despite its 0.4 share, and its share is rewritten to 1.0.
  EXPECT_EQ(top->geometry(), QRect(0, 2, 600, 60));
  EXPECT_FLOAT_EQ(top->ProportionalWidth(), 1.0f);
  // Left: line 0-1, row 2-81, splitter 82-87, border 88-89; its length is what the top left over.
  EXPECT_EQ(left->geometry(), QRect(2, 0, 80, 400 - 70));
  // The left dock bar takes 2 + 80 + 6 + 2 = 90 pixels and the top 2 + 60 + 6 + 2 = 70, leaving
  // 510 × 330.
  EXPECT_EQ(f.Frame().LayoutRect(), QRect(90, 70, 510, 330));
}

TEST(KitDockBar, NewcomerKeepsItsShare) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.6f);
  KitControlBar* b = f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.4f);
  f.Settle();
  KitControlBar* c = f.MakeBar(3);
  c->SetProportionalWidth(0.3f);
  const QRect dropped(f.Top().mapToGlobal(QPoint(590, 10)), QSize(100, 50));
  // The drop rectangle starts at x 590 of the top dock bar, past b, so c joins the same row after
  // b.
  f.Frame().ReDockControlBar(c, &f.Top(), &dropped);
  f.Settle();
  EXPECT_NEAR(c->ProportionalWidth(), 0.3f, 1e-4);
  // c keeps its 0.3, and the others scale in their old ratio to fill the remaining 0.7: 0.6 × 0.7
  // = 0.42 and 0.4 × 0.7 = 0.28.
  EXPECT_NEAR(a->ProportionalWidth(), 0.42f, 1e-4);
  EXPECT_NEAR(b->ProportionalWidth(), 0.28f, 1e-4);
  EXPECT_LT(b->x(), c->x());
  EXPECT_EQ(f.Top().RowCount(), 1);
}

TEST(KitDockBar, DockingByPositionStaysOrOpensRows) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f);
  KitControlBar* b = f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.5f);
  KitControlBar* c = f.DockBar(3, AFX_IDW_DOCKBAR_LEFT, 0, 0, 1.0f, 80);
  f.Settle();
  const auto screen = [&](QPoint topLeft, QSize size) { return QRect(f.Top().mapToGlobal(topLeft), size); };

  const QRect own = screen(b->pos(), b->size());  // dropped where it is: nothing moves
  f.Frame().DockControlBar(b, &f.Top(), &own);
  f.Settle();
  EXPECT_EQ(f.Top().RowBars(a), (QList<ControlBar*>{a, b}));

  // y 150 lies below the 110-pixel top dock bar, so c, taken from the left dock bar, opens a
  // second row.
  const QRect below = screen(QPoint(10, 150), QSize(100, 60));
  f.Frame().DockControlBar(c, &f.Top(), &below);
  f.Settle();
  EXPECT_EQ(f.Top().RowCount(), 2);
  EXPECT_GT(c->y(), a->y());
  EXPECT_EQ(f.Left().RowCount(), 0);

  // A drop above the dock bar opens a new first row for b. This leaves a alone in its row, where
  // it takes all 600 pixels.
  const QRect above = screen(QPoint(10, -80), QSize(100, 60));
  f.Frame().DockControlBar(b, &f.Top(), &above);
  f.Settle();
  EXPECT_EQ(f.Top().RowCount(), 3);
  EXPECT_LT(b->y(), a->y());
  EXPECT_EQ(a->width(), 600);

  // Dropped inside a's row at x 400, c joins that row and its own row closes, so three rows become
  // two.
  const QRect besideA = screen(QPoint(400, a->y() + 10), QSize(100, 60));
  f.Frame().DockControlBar(c, &f.Top(), &besideA);
  f.Settle();
  EXPECT_EQ(f.Top().RowBars(a), (QList<ControlBar*>{a, c}));
  EXPECT_EQ(f.Top().RowCount(), 2);
}

TEST(KitDockBar, ZeroLengthGivesEmptyBarsWithoutFault) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f);
  KitControlBar* b = f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.5f);
  f.Settle();
  // Laying out into an empty rectangle keeps the 110-pixel thickness while both bars get zero
  // length. Their shares stay positive rather than being recomputed from zero widths.
  const QSize size = f.Top().LayoutRows(QRect(0, 0, 0, 0));
  EXPECT_EQ(size, QSize(0, 110));
  EXPECT_EQ(a->width(), 0);
  EXPECT_EQ(b->width(), 0);
  EXPECT_FLOAT_EQ(f.Top().MinimumShareOfRows(), 0.08f);
  EXPECT_GT(a->ProportionalWidth(), 0.0f);
}

TEST(KitDockBar, TooLongToolbarRowWraps) {
  FrameFixture f(600, 400);
  QList<KitControlBar*> bars;
  for (int i = 0; i < 3; ++i) {
    // Three fixed 250-pixel bars need 750 pixels on a 600-pixel row, so the third wraps to a
    // second row at y 24.
    auto* bar = new FixedSizeBar(QSize(250, 24));
    bar->CreateEx(&f.Frame(), CBRS_ALIGN_TOP, KBS_FIXED_FRAME, 10 + i);
    bar->EnableDocking(CBRS_ALIGN_ANY);
    f.Frame().DockControlBarAt(bar, AFX_IDW_DOCKBAR_TOP, i, 0, 1.0f, 24);
    bars.append(bar);
  }
  f.Settle();
  EXPECT_EQ(f.Top().RowCount(), 2);
  EXPECT_EQ(bars[0]->geometry(), QRect(0, 0, 250, 24));
  EXPECT_EQ(bars[1]->geometry(), QRect(250, 0, 250, 24));
  EXPECT_EQ(bars[2]->geometry(), QRect(0, 24, 250, 24));
  for (KitControlBar* bar : bars) EXPECT_TRUE(bar->GetExtendedBarStyle() & KBS_IN_FIXED_ROW);
  EXPECT_TRUE(f.Top().Splitters().empty());
  // Fixed rows get no splitters, so the height is two 24-pixel rows plus the 2-pixel line.
  EXPECT_EQ(f.Top().height(), 24 + 24 + 2);
}

TEST(KitDockBar, RemovedBarLeavesItsRowAndComesBackToItsPlace) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.4f);
  KitControlBar* b = f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.3f);
  KitControlBar* c = f.DockBar(3, AFX_IDW_DOCKBAR_TOP, 2, 0, 0.3f);
  KitControlBar* d = f.DockBar(4, AFX_IDW_DOCKBAR_TOP, 0, 1, 1.0f, 50);
  f.Settle();
  EXPECT_EQ(f.Top().RowCount(), 2);
  // d's second row, 50 pixels high, adds 58 to the 110 of the first.
  EXPECT_EQ(f.Top().height(), 110 + 58);

  f.Frame().DockControlBar(d, &f.Left());  // the only bar of the second row
  f.Settle();
  EXPECT_EQ(f.Top().RowCount(), 1);
  // Moving d away empties its row, which is removed along with its height.
  EXPECT_EQ(f.Top().height(), 110);
  EXPECT_EQ(d->DockBar(), &f.Left());

  f.Frame().DockControlBar(b, &f.Left());
  f.Settle();
  EXPECT_EQ(f.Top().RowBars(a), (QList<ControlBar*>{a, c}));
  f.Frame().ReDockControlBar(b);  // the top dock bar still holds its place
  f.Settle();
  EXPECT_EQ(b->DockBar(), &f.Top());
  // b returns between a and c, where it stood before it left.
  EXPECT_EQ(f.Top().RowBars(a), (QList<ControlBar*>{a, b, c}));
  EXPECT_LT(a->x(), b->x());
  EXPECT_LT(b->x(), c->x());
  EXPECT_EQ(f.Left().RowCount(), 1);
}

TEST(KitDockBar, ExpandAndContractShareTheRow) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f);
  KitControlBar* b = f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.5f);
  f.Settle();
  f.Top().ExpandOrContract(a, 1);
  f.Settle();
  // 594 pixels to share; b keeps 18 pixels' share (0.03 of 600).
  EXPECT_EQ(Widths({a, b}), (QList<int>{576, 17}));
  EXPECT_TRUE(f.Top().IsOnlyBarWithRealShare(a));
  f.Top().ExpandOrContract(a, 0);
  f.Settle();
  EXPECT_EQ(Widths({a, b}), (QList<int>{297, 297}));
  // Contracting a gives both bars equal shares again: 297 each of the 594 pixels.
  EXPECT_FALSE(f.Top().IsOnlyBarWithRealShare(a));
}

}  // namespace
}  // namespace ostrane::toolkit
