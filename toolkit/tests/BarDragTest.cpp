/*
 * Drives bar drags through KitBarDragContext by pressing, moving and releasing on bars and
 * floating-frame captions in a 600 by 400 frame fixture. During the move, each test checks the
 * drag's dock bar candidate and its outline rectangle, thickness and half-tone. After release it
 * checks where the bar ended up: floating, docked, back in place after a cancel, or gone when
 * deleted mid-drag.
 */
#include "platform/gui/SystemColors.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/tests/KitTestBars.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

using testsupport::FrameFixture;
using testsupport::MoveTo;
using testsupport::PressAt;
using testsupport::ReleaseAt;

QPoint Global(const QWidget* widget, QPoint local) { return widget->mapToGlobal(local); }
QRect GlobalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// Finds the caption widget as the child at the centre of the frame's caption rectangle; the tests
// press there to drag a floating bar.
QWidget* CaptionOf(KitMiniDockFrameWnd* mini) { return mini->childAt(mini->CaptionRect().center()); }

// The outline thickness expected while floating: the system frame metrics less one in each
// direction.
QSize FrameBorder() {
  return QSize(gui::GetSystemMetrics(gui::SM_CXFRAME) - 1, gui::GetSystemMetrics(gui::SM_CYFRAME) - 1);
}

TEST(KitBarDrag, DockedBarDraggedIntoEmptySpaceFloatsThere) {
  FrameFixture f(600, 400);
  KitControlBar* bar = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 100);
  f.Settle();
  QSignalSpy prompts(&f.Frame(), &KitFrameWnd::messageString);
  const QPoint corner = Global(bar, QPoint(0, 0));
  // The press lands 300 across and 50 down in the bar; the outline keeps its offset from the
  // pointer, so the bar's corner moves 200 down with it.
  const QPoint start = Global(bar, QPoint(300, 50));
  PressAt(bar, start);
  KitBarDragContext* drag = bar->DragContext();
  ASSERT_TRUE(drag->IsDragging());
  const QPoint end = start + QPoint(0, 200);
  MoveTo(bar, end);
  // Over the client area: no dock bar, the floating frame's outline in half-tone.
  const QRect expected(corner + QPoint(0, 200), KitMiniDockFrameWnd::FrameSizeFor(QSize(300, 180)));
  EXPECT_EQ(drag->Candidate(), nullptr);
  EXPECT_TRUE(drag->Outline().IsShown());
  EXPECT_EQ(drag->Outline().Rect(), expected);
  EXPECT_EQ(drag->Outline().Thickness(), FrameBorder());
  EXPECT_TRUE(drag->Outline().HalfTone());
  ReleaseAt(bar, end);

  EXPECT_FALSE(drag->IsDragging());
  EXPECT_FALSE(drag->Outline().IsShown());
  ASSERT_TRUE(bar->IsFloating());
  KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(bar);
  ASSERT_NE(mini, nullptr);
  EXPECT_EQ(GlobalRect(mini), expected);
  EXPECT_EQ(bar->size(), QSize(300, 180));
  // The drop is recorded as the drag's most recent float position and style.
  EXPECT_EQ(drag->mruFloatPos, expected.topLeft());
  EXPECT_EQ(drag->mruFloatStyle, CBRS_ALIGN_TOP);
  EXPECT_EQ(f.Top().RowCount(), 0);
  // First the drag prompt, then the idle message once the drag is over.
  ASSERT_EQ(prompts.size(), 2);
  EXPECT_EQ(prompts[0][0].toInt(), ID_KIT_DRAG_PROMPT);
  EXPECT_FALSE(prompts[0][1].toString().isEmpty());
  EXPECT_EQ(prompts[1][0].toInt(), AFX_IDS_IDLEMESSAGE);
}

TEST(KitBarDrag, FloatingCaptionDraggedOverTheTopDocksWithItsShareOfTheRow) {
  FrameFixture f(600, 400);
  KitControlBar* docked = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 100);
  KitControlBar* bar = f.MakeBar(2);
  f.Frame().FloatControlBar(bar, Global(&f.Frame(), QPoint(100, 200)), CBRS_ALIGN_TOP);
  f.Settle();
  KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(bar);
  ASSERT_NE(mini, nullptr);
  QPointer<KitMiniDockFrameWnd> watch(mini);
  QWidget* caption = CaptionOf(mini);
  ASSERT_NE(caption, nullptr);
  const QPoint start = Global(mini, mini->CaptionRect().center());
  PressAt(caption, start);
  ASSERT_TRUE(bar->DragContext()->IsDragging());
  KitBarDragContext* drag = bar->DragContext();
  // With its centre past the rows it would open a row of its own, the dock bar's whole length.
  MoveTo(caption, Global(&f.Top(), QPoint(450, 60)));
  ASSERT_EQ(drag->Candidate(), &f.Top());
  EXPECT_EQ(drag->Outline().Rect().left(), Global(&f.Top(), QPoint(0, 0)).x());
  EXPECT_EQ(drag->Outline().Rect().width(), 600);
  const QPoint over = Global(&f.Top(), QPoint(450, 10));
  MoveTo(caption, over);
  ASSERT_EQ(drag->Candidate(), &f.Top());
  // Its share of the row (1.0 of 1.0 + 1.0) at the row's thickness, one pixel wide.
  const QRect outline = drag->Outline().Rect();
  // 600 × 1.0 / (1.0 + 1.0) gives the 300 width across the top dock bar.
  EXPECT_EQ(outline.size(), QSize(300, 100));
  EXPECT_TRUE(outline.contains(over));
  EXPECT_EQ(drag->Outline().Thickness(), QSize(1, 1));
  EXPECT_FALSE(drag->Outline().HalfTone());
  // Along the same row the drop rectangle just follows the mouse.
  MoveTo(caption, over + QPoint(10, 3));
  EXPECT_EQ(drag->Outline().Rect(), outline.translated(10, 3));
  MoveTo(caption, over);
  ReleaseAt(caption, over);
  f.Settle();

  EXPECT_EQ(bar->DockBar(), &f.Top());
  EXPECT_FALSE(bar->IsFloating());
  EXPECT_EQ(f.Top().RowBars(docked), (QList<ControlBar*>{docked, bar}));
  EXPECT_EQ(drag->mruDockId, AFX_IDW_DOCKBAR_TOP);
  EXPECT_EQ(drag->mruDockPos.size(), bar->size());
  EXPECT_NEAR(bar->ProportionalWidth(), 0.5f, 0.01f);  // the newcomer kept its share
  // Flushes deferred deletions so the QPointer shows whether the floating frame was destroyed.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(watch);  // the emptied floating frame went
}

TEST(KitBarDrag, EmptySideTakesABarDraggedAcrossIt) {
  FrameFixture f(600, 400);
  KitControlBar* bar = f.MakeBar(1);
  f.Frame().FloatControlBar(bar, Global(&f.Frame(), QPoint(150, 150)), CBRS_ALIGN_TOP);
  f.Settle();
  // The left dock bar starts with zero width, so the pointer has to be just across its edge for it
  // to become the candidate.
  ASSERT_EQ(f.Left().width(), 0);
  KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(bar);
  QWidget* caption = CaptionOf(mini);
  const QPoint start = Global(mini, mini->CaptionRect().center());
  PressAt(caption, start);
  // Five pixels left of the empty dock bar's origin, yet it still becomes the candidate.
  const QPoint across = Global(&f.Left(), QPoint(-5, 150));
  MoveTo(caption, across);
  ASSERT_EQ(bar->DragContext()->Candidate(), &f.Left());
  ReleaseAt(caption, across);
  f.Settle();
  EXPECT_EQ(bar->DockBar(), &f.Left());
  EXPECT_GT(f.Left().width(), 0);
  // Docked at the side, the bar takes the dock bar's whole height.
  EXPECT_EQ(bar->height(), f.Left().height());
}

TEST(KitBarDrag, FloatingBarReleasedWithinFourPixelsDoesNotDock) {
  FrameFixture f(600, 400);
  f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 100);
  KitControlBar* bar = f.MakeBar(2);
  f.Frame().FloatControlBar(bar, Global(&f.Top(), QPoint(100, 10)), CBRS_ALIGN_TOP);
  f.Settle();
  KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(bar);
  const QRect before = GlobalRect(mini);
  QWidget* caption = CaptionOf(mini);
  const QPoint start = Global(mini, mini->CaptionRect().center());
  PressAt(caption, start);
  // A 2-pixel move is within the four-pixel limit the test is named for. The dock bar still shows
  // as the candidate, but the release only moves the floating frame by 2, 2.
  MoveTo(caption, start + QPoint(2, 2));
  EXPECT_EQ(bar->DragContext()->Candidate(), &f.Top());  // over the dock bar all the same
  ReleaseAt(caption, start + QPoint(2, 2));
  f.Settle();
  EXPECT_TRUE(bar->IsFloating());
  EXPECT_EQ(FrameFixture::FloatingFrame(bar), mini);
  EXPECT_EQ(GlobalRect(mini), before.translated(2, 2));
  EXPECT_EQ(f.Top().RowCount(), 1);
}

TEST(KitBarDrag, EscRightButtonAndCtrlDuringADrag) {
  const struct {
    const char* name;
    int step;  // 0 Esc, 1 right button, 2 the application deactivated
  } cancels[] = {{"Esc", 0}, {"right button", 1}, {"application deactivated", 2}};
  for (const auto& c : cancels) {
    FrameFixture f(600, 400);
    KitControlBar* bar = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 100);
    f.Settle();
    const QRect geometry = bar->geometry();
    const QPoint start = Global(bar, QPoint(300, 50));
    PressAt(bar, start);
    MoveTo(bar, start + QPoint(0, 200));
    // Each variant cancels mid-move; afterwards the bar must stay docked at its old geometry with
    // no outline.
    if (c.step == 0) {
      QTest::keyClick(bar, Qt::Key_Escape);
    } else if (c.step == 1) {
      QTest::mousePress(bar, Qt::RightButton, {}, bar->mapFromGlobal(start + QPoint(0, 200)));
      QTest::mouseRelease(bar, Qt::RightButton, {}, bar->mapFromGlobal(start + QPoint(0, 200)));
    } else {
      // Deactivation is simulated by sending an application state change event straight to the
      // application object.
      QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
      QApplication::sendEvent(qApp, &inactive);
    }
    EXPECT_FALSE(bar->DragContext()->IsDragging()) << c.name;
    EXPECT_FALSE(bar->DragContext()->Outline().IsShown()) << c.name;
    ReleaseAt(bar, start + QPoint(0, 200));  // the press ends; nothing follows from it
    f.Settle();
    EXPECT_EQ(bar->DockBar(), &f.Top()) << c.name;
    EXPECT_EQ(bar->geometry(), geometry) << c.name;
  }

  // Ctrl keeps the bar floating even over its own dock bar.
  FrameFixture f(600, 400);
  KitControlBar* bar = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 100);
  f.Settle();
  const QPoint start = Global(bar, QPoint(300, 50));
  PressAt(bar, start);
  MoveTo(bar, start + QPoint(10, 0));
  EXPECT_EQ(bar->DragContext()->Candidate(), &f.Top());
  // Pressing Ctrl mid-drag drops the candidate at once and switches the outline to the half-tone
  // floating form.
  QTest::keyPress(bar, Qt::Key_Control);
  EXPECT_EQ(bar->DragContext()->Candidate(), nullptr);
  EXPECT_TRUE(bar->DragContext()->Outline().HalfTone());
  ReleaseAt(bar, start + QPoint(10, 0));
  // Ctrl is released only after the drop, so the release still sees it held.
  QTest::keyRelease(bar, Qt::Key_Control);
  EXPECT_TRUE(bar->IsFloating());

  // Shift turns a bar that is not dynamic: let go in open space it floats vertically.
  auto* fixed = new KitControlBar;
  fixed->CreateEx(&f.Frame(), CBRS_ALIGN_TOP, 0, 2);
  fixed->EnableDocking(CBRS_ALIGN_ANY);
  f.Frame().DockControlBarAt(fixed, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 60);
  f.Settle();
  const QPoint from = Global(fixed, QPoint(100, 30));
  PressAt(fixed, from);
  MoveTo(fixed, from + QPoint(0, 200));
  // Before Shift, the outline is as wide as a floating frame around a 300 by 180 bar.
  EXPECT_EQ(fixed->DragContext()->Outline().Rect().width(), KitMiniDockFrameWnd::FrameSizeFor(QSize(300, 180)).width());
  QTest::keyPress(fixed, Qt::Key_Shift);
  ReleaseAt(fixed, from + QPoint(0, 200));
  QTest::keyRelease(fixed, Qt::Key_Shift);
  EXPECT_TRUE(fixed->IsFloating());
  EXPECT_TRUE(fixed->IsVertDocked());
  // Floating vertically is recorded as a left-aligned MRU float style.
  EXPECT_EQ(fixed->DragContext()->mruFloatStyle, CBRS_ALIGN_LEFT);
}

TEST(KitBarDrag, BarGoingAwayEndsItsDragSafely) {
  FrameFixture f(600, 400);
  KitControlBar* bar = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 100);
  f.Settle();
  const QPoint start = Global(bar, QPoint(300, 50));
  PressAt(bar, start);
  MoveTo(bar, start + QPoint(0, 150));
  // Deleting the bar takes its drag context with it; the move and release that follow go to the
  // frame.
  delete bar;  // with its drag
  MoveTo(&f.Frame(), start + QPoint(0, 160));
  ReleaseAt(&f.Frame(), start + QPoint(0, 160));
  f.Settle();
  // No row is left in the top dock bar once its only bar is deleted.
  EXPECT_EQ(f.Top().RowCount(), 0);
}

}  // namespace
}  // namespace ostrane::toolkit
