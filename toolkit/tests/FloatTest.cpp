/*
 * Drives floating control bars in a shown FrameFixture with synthetic mouse and key events. It
 * covers dragging a docked bar into the client area, double-click and command toggles between
 * docked and floating, and the mini frame's caption, close button and sizing border. It also
 * follows the frame's life as bars are hidden, deleted or floated again. FloatingFrame finds the
 * mini frame through the bar's dock bar and is called again after each step, since refloating can
 * replace the frame. Settle follows docking changes so that values such as the docked width are
 * read after the layout has run.
 */
#include "platform/gui/SystemColors.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/frame/KitCaptionBar.h"
#include "toolkit/state/KitDockState.h"
#include "toolkit/tests/KitTestBars.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

using testsupport::FrameFixture;
using testsupport::MoveTo;
using testsupport::PressAt;
using testsupport::ReleaseAt;
using testsupport::WrappingBar;

QRect GlobalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }
// The caption is a child widget found at the centre of CaptionRect, so clicks go to it rather than
// to the mini frame.
QWidget* CaptionOf(KitMiniDockFrameWnd* mini) { return mini->childAt(mini->CaptionRect().center()); }

void DoubleClickCaption(KitMiniDockFrameWnd* mini) {
  QWidget* caption = CaptionOf(mini);
  const QPoint at = caption->rect().center() - QPoint(20, 0);
  QTest::mouseDClick(caption, Qt::LeftButton, {}, at);
  QTest::mouseRelease(caption, Qt::LeftButton, {}, at);
}

TEST(KitFloat, DoubleClicksToggleDockingAndKeepTheLastFloatPosition) {
  FrameFixture f(600, 400);
  KitControlBar* bar = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 100);
  f.Settle();
  // Dragged off into the client area, it floats there.
  const QPoint start = bar->mapToGlobal(QPoint(300, 50));
  PressAt(bar, start);
  MoveTo(bar, start + QPoint(30, 180));
  // The release is 180 below the press, in the frame's client area, so the bar floats there
  // instead of docking again.
  ReleaseAt(bar, start + QPoint(30, 180));
  KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(bar);
  ASSERT_NE(mini, nullptr);
  const QPoint floatedAt = mini->pos();
  // The drag records where the frame landed as the bar's most recent float position, which the
  // later double click on the docked bar reuses.
  EXPECT_EQ(bar->DragContext()->mruFloatPos, floatedAt);

  DoubleClickCaption(mini);
  f.Settle();
  EXPECT_EQ(bar->DockBar(), &f.Top());
  EXPECT_EQ(bar->width(), 600);

  // A double click on the docked bar itself floats it again, at mruFloatPos rather than where it
  // was clicked.
  QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(300, 50));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(300, 50));
  ASSERT_TRUE(bar->IsFloating());
  EXPECT_EQ(FrameFixture::FloatingFrame(bar)->pos(), floatedAt);
  EXPECT_EQ(bar->DragContext()->mruFloatPos, floatedAt);
}

TEST(KitFloat, BarDockedLeftTogglesToItsFloatPositionOrWhereItWasDocked) {
  FrameFixture f(600, 400);
  KitControlBar* bar = f.DockBar(1, AFX_IDW_DOCKBAR_LEFT, 0, 0, 1.0f, 80);
  f.Settle();
  KitBarDragContext* drag = bar->DragContext();
  // Never floated: it floats where it was docked.
  const QPoint dockedAt = bar->mapToGlobal(QPoint(0, 0));
  // On a bar that never floated, the toggle command floats it at the bar's docked screen origin
  // and clears its allowed sides to 0, which leaves ToggleDocking nowhere to dock it.
  bar->OnCommand(ID_KIT_TOGGLE_DOCKING);
  ASSERT_TRUE(bar->IsFloating());
  EXPECT_EQ(FrameFixture::FloatingFrame(bar)->pos(), dockedAt);
  EXPECT_EQ(bar->DockingAllowed(), 0u);
  drag->ToggleDocking();  // docking is not allowed: it stays
  EXPECT_TRUE(bar->IsFloating());
  // The same command on the floating bar restores CBRS_ALIGN_ANY without docking it; only the next
  // ToggleDocking docks it, back on the left.
  bar->OnCommand(ID_KIT_TOGGLE_DOCKING);
  EXPECT_EQ(bar->DockingAllowed(), static_cast<unsigned>(CBRS_ALIGN_ANY));
  EXPECT_TRUE(bar->IsFloating());

  drag->ToggleDocking();
  f.Settle();
  EXPECT_EQ(bar->DockBar(), &f.Left());
  const QPoint remembered = f.Frame().mapToGlobal(QPoint(200, 150));
  // Setting the remembered position and a left style by hand shows that the toggle floats at
  // mruFloatPos with that style's vertical orientation.
  drag->mruFloatPos = remembered;
  drag->mruFloatStyle = CBRS_ALIGN_LEFT;
  drag->ToggleDocking();
  ASSERT_TRUE(bar->IsFloating());
  EXPECT_EQ(FrameFixture::FloatingFrame(bar)->pos(), remembered);
  EXPECT_EQ(drag->mruFloatPos, remembered);
  EXPECT_TRUE(bar->IsVertDocked());
}

TEST(KitFloat, FloatingFrameComesBackOntoTheScreenAndFollowsItsBar) {
  FrameFixture f(600, 400);
  KitControlBar* bar = f.MakeBar(1);
  bar->setWindowTitle(QStringLiteral("Output"));
  // The requested point lies far past the frame; the loop below requires the whole frame rectangle
  // inside some screen's geometry.
  f.Frame().FloatControlBar(bar, QPoint(5000, 5000), CBRS_ALIGN_TOP);
  KitMiniDockFrameWnd* frame = FrameFixture::FloatingFrame(bar);
  ASSERT_NE(frame, nullptr);
  // QPointer becomes null when the frame is deleted, which tells at the end whether deleting the
  // bar took its frame with it.
  QPointer<KitMiniDockFrameWnd> mini = frame;
  bool onScreen = false;
  for (const QScreen* screen : QGuiApplication::screens()) onScreen |= screen->geometry().contains(GlobalRect(frame));
  EXPECT_TRUE(onScreen);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Output"));
  EXPECT_TRUE(frame->IsSizable());

  bar->ShowControlBar(false);
  EXPECT_FALSE(frame->isVisible());
  bar->ShowControlBar(true);
  EXPECT_TRUE(frame->isVisible());

  // The close button hides the bar, and with it the frame, which keeps it.
  QWidget* caption = CaptionOf(frame);
  // CloseButtonRect is in mini frame coordinates; mapFrom converts it to the caption's, where the
  // click is delivered.
  const QPoint close = caption->mapFrom(frame, frame->CloseButtonRect().center());
  QTest::mouseClick(caption, Qt::LeftButton, {}, close);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(frame->isVisible());
  // Deferred deletes are flushed before the check, so a frame scheduled with deleteLater would be
  // gone by now; it must survive while its bar is only hidden.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(mini);

  delete bar;
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(mini);
}

TEST(KitFloat, TheProgramsCloseIsTakenAndLeavesTheArrangementAsTheUserSawIt) {
  FrameFixture f(600, 400);
  KitControlBar* first = f.MakeBar(1);
  KitControlBar* second = f.MakeBar(2);
  f.Frame().FloatControlBar(first, f.Frame().mapToGlobal(QPoint(100, 100)), CBRS_ALIGN_TOP);
  f.Frame().FloatControlBar(second, f.Frame().mapToGlobal(QPoint(300, 100)), CBRS_ALIGN_TOP);
  KitMiniDockFrameWnd* firstFrame = FrameFixture::FloatingFrame(first);
  KitMiniDockFrameWnd* secondFrame = FrameFixture::FloatingFrame(second);
  ASSERT_TRUE(firstFrame && secondFrame);

  // A quit closes every window and stops at the first that refuses.
  EXPECT_TRUE(firstFrame->close());
  EXPECT_FALSE(firstFrame->isVisible());
  EXPECT_FALSE(first->isHidden());
  // The main frame's close takes its floating frames off screen with it.
  EXPECT_TRUE(f.Frame().close());
  EXPECT_FALSE(secondFrame->isVisible());
  EXPECT_FALSE(second->isHidden());

  // Saved afterwards, every bar and floating dock bar is recorded visible.
  KitDockState state(nullptr);
  f.Frame().GetDockState(state);
  int floatingDockBars = 0;
  for (const auto& record : state.bars) {
    EXPECT_TRUE(record->visible) << "bar 0x" << std::hex << record->barId;
    if (record->dockBar && record->floating) ++floatingDockBars;
  }
  EXPECT_EQ(floatingDockBars, 2);
}

TEST(KitFloat, ClickingAFloatingFrameLeavesTheMainCaptionActive) {
  FrameFixture f(600, 400);
  f.Frame().EnableCustomCaption(1, true);
  // The main frame must be active before the click, or IsFrameActive below would say nothing about
  // the click.
  f.Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.Frame()));
  KitControlBar* bar = f.MakeBar(1);
  f.Frame().FloatControlBar(bar, f.Frame().mapToGlobal(QPoint(100, 150)), CBRS_ALIGN_TOP);
  KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(bar);
  QTest::mouseClick(CaptionOf(mini), Qt::LeftButton, {}, QPoint(10, 5));
  QApplication::processEvents();
  EXPECT_TRUE(bar->IsFloating());
  EXPECT_TRUE(f.Frame().IsFrameActive());
  // QTRY_VERIFY keeps processing events and retrying until the caption reports itself active or
  // its timeout passes.
  QTRY_VERIFY(f.Frame().Caption()->IsActive());
}

TEST(KitFloat, ResizingByTheBorder) {
  FrameFixture f(600, 400);
  const QMargins m = KitMiniDockFrameWnd::FrameMargins();
  // A sizable bar takes both dimensions from a corner.
  KitControlBar* bar = f.MakeBar(1);
  f.Frame().FloatControlBar(bar, f.Frame().mapToGlobal(QPoint(100, 100)), CBRS_ALIGN_TOP);
  KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(bar);
  // The pressed point is the frame's last pixel at the bottom right, where EdgesAt reports both
  // the right and bottom edges.
  const QPoint corner = mini->mapToGlobal(QPoint(mini->width() - 1, mini->height() - 1));
  EXPECT_EQ(mini->EdgesAt(mini->rect().bottomRight()), kEdgeRight | kEdgeBottom);
  PressAt(mini, corner);
  ASSERT_TRUE(bar->DragContext()->IsResizing());
  MoveTo(mini, corner + QPoint(50, 30));
  ReleaseAt(mini, corner + QPoint(50, 30));
  // The bar grows by the 50 x 30 the corner moved, to 350 x 210, and the frame stays that size
  // grown by FrameMargins.
  EXPECT_EQ(bar->FloatSize(), QSize(350, 210));
  EXPECT_EQ(bar->size(), QSize(350, 210));
  EXPECT_EQ(FrameFixture::FloatingFrame(bar)->size(), QSize(350, 210).grownBy(m));

  // Esc puts everything back.
  mini = FrameFixture::FloatingFrame(bar);
  const QPoint left = mini->mapToGlobal(QPoint(0, mini->height() / 2));
  PressAt(mini, left);
  MoveTo(mini, left - QPoint(80, 0));
  // Escape arrives while the left edge is 80 out, and the release that follows must not apply the
  // drag.
  QTest::keyClick(mini, Qt::Key_Escape);
  ReleaseAt(mini, left - QPoint(80, 0));
  EXPECT_EQ(bar->FloatSize(), QSize(350, 210));
  EXPECT_EQ(FrameFixture::FloatingFrame(bar)->size(), QSize(350, 210).grownBy(m));

  // Sized down past nothing: a bar of no size in a frame of its border and caption.
  mini = FrameFixture::FloatingFrame(bar);
  const QPoint bottomRight = mini->mapToGlobal(QPoint(mini->width() - 1, mini->height() - 1));
  PressAt(mini, bottomRight);
  // Moving the corner 1000 up and left goes past the bar's size, which ends at 0 x 0 rather than
  // going negative.
  MoveTo(mini, bottomRight - QPoint(1000, 1000));
  ReleaseAt(mini, bottomRight - QPoint(1000, 1000));
  EXPECT_EQ(bar->FloatSize(), QSize(0, 0));
  EXPECT_EQ(FrameFixture::FloatingFrame(bar)->size(), QSize(0, 0).grownBy(m));

  // A bar with a layout of its own takes the size the layout returns for the new width.
  auto* wrapping = new WrappingBar;
  wrapping->CreateEx(&f.Frame(), CBRS_ALIGN_TOP | CBRS_SIZE_DYNAMIC, 0, 2);
  wrapping->EnableDocking(CBRS_ALIGN_ANY);
  f.Frame().FloatControlBar(wrapping, f.Frame().mapToGlobal(QPoint(100, 300)), CBRS_ALIGN_TOP);
  mini = FrameFixture::FloatingFrame(wrapping);
  // A WrappingBar starts at its remembered six columns: 6 x 40 wide by one row of 20.
  EXPECT_EQ(wrapping->size(), QSize(240, 20));
  const QPoint right = mini->mapToGlobal(QPoint(mini->width() - 1, mini->height() / 2));
  PressAt(mini, right);
  MoveTo(mini, right - QPoint(115, 0));  // 125 pixels offered: three columns
  ReleaseAt(mini, right - QPoint(115, 0));
  // Three columns of 40 need two rows of 20, so the bar takes 120 x 40, the size its layout
  // returns, not the 125 offered.
  EXPECT_EQ(wrapping->size(), QSize(120, 40));
  EXPECT_EQ(FrameFixture::FloatingFrame(wrapping)->size(), QSize(120, 40).grownBy(m));
  // Dragging the right edge leaves the frame's position unchanged.
  EXPECT_EQ(FrameFixture::FloatingFrame(wrapping)->pos(), mini->pos());
}

TEST(KitMiniDock, SizingBorderOnlyForBarsThatMaySize) {
  FrameFixture f(600, 400);
  const struct {
    const char* name;
    unsigned style;
    unsigned extended;
    bool sizable;
  } cases[] = {
      {"dynamic bar", CBRS_SIZE_DYNAMIC, 0, true},
      {"not dynamic", 0, 0, false},
      {"fixed frame asked for", CBRS_SIZE_DYNAMIC, KBS_FIXED_FRAME, false},
  };
  int id = 1;
  for (const auto& c : cases) {
    auto* bar = new KitControlBar;
    // Identifiers rise with each case; id 1 is the dynamic bar that the fixed-frame switching
    // below fetches again.
    bar->CreateEx(&f.Frame(), CBRS_ALIGN_TOP | c.style, c.extended, id++);
    bar->EnableDocking(CBRS_ALIGN_ANY);
    f.Frame().FloatControlBar(bar, f.Frame().mapToGlobal(QPoint(50, 50)), CBRS_ALIGN_TOP);
    KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(bar);
    ASSERT_NE(mini, nullptr) << c.name;
    EXPECT_EQ(mini->IsSizable(), c.sizable) << c.name;
    // A point on the left edge at mid height is a sizing edge only for sizable frames; the centre
    // is never one.
    EXPECT_EQ(mini->EdgesAt(QPoint(0, mini->height() / 2)) != 0, c.sizable) << c.name;
    EXPECT_EQ(mini->EdgesAt(mini->rect().center()), 0u) << c.name;
    EXPECT_EQ(mini->DockBar()->BarId(), AFX_IDW_DOCKBAR_FLOAT);
    EXPECT_TRUE(mini->testAttribute(Qt::WA_ShowWithoutActivating));
  }
  // Switching the fixed frame on and off follows the extended style.
  auto* bar = qobject_cast<KitControlBar*>(f.Frame().GetControlBar(1));
  // The first call turns KBS_FIXED_FRAME on and the second turns it off, as the sizability after
  // each shows. The existing floating frame follows without refloating.
  bar->ModifyExtendedBarStyle(0, KBS_FIXED_FRAME, true);
  EXPECT_FALSE(FrameFixture::FloatingFrame(bar)->IsSizable());
  bar->ModifyExtendedBarStyle(KBS_FIXED_FRAME, 0, true);
  EXPECT_TRUE(FrameFixture::FloatingFrame(bar)->IsSizable());
}

TEST(KitMiniDock, FloatingAgainMovesTheFrameOrMakesANewOne) {
  FrameFixture f(600, 400);
  KitControlBar* bar = f.MakeBar(1);
  f.Frame().FloatControlBar(bar, f.Frame().mapToGlobal(QPoint(50, 50)), CBRS_ALIGN_TOP);
  KitMiniDockFrameWnd* frame = FrameFixture::FloatingFrame(bar);
  ASSERT_NE(frame, nullptr);
  QPointer<KitMiniDockFrameWnd> first = frame;
  f.Frame().FloatControlBar(bar, f.Frame().mapToGlobal(QPoint(80, 90)), CBRS_ALIGN_TOP);
  EXPECT_EQ(FrameFixture::FloatingFrame(bar), frame);  // the same orientation: only moved
  EXPECT_EQ(frame->pos(), f.Frame().mapToGlobal(QPoint(80, 90)));
  // Refloating with left alignment puts the bar in a new, vertical frame; the old one is gone once
  // deferred deletes are flushed.
  f.Frame().FloatControlBar(bar, f.Frame().mapToGlobal(QPoint(80, 90)), CBRS_ALIGN_LEFT);
  EXPECT_NE(FrameFixture::FloatingFrame(bar), frame);
  EXPECT_TRUE(bar->IsVertDocked());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
}

}  // namespace
}  // namespace ostrane::toolkit
