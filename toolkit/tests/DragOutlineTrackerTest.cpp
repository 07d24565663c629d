/*
 * Tests DragOutlineTracker against a shown 300 × 200 window. After a press, Track starts a drag
 * that moves the rectangle by the pointer's offset from the start point and shows an outline. It
 * emits finished once: with success and the final rectangle on release, or with failure and the
 * starting rectangle on Escape or a right click. Other tests check deletion from the tracker's own
 * handler, keeping the rectangle on the screens, and how the border follows the handle size.
 */
#include "toolkit/tracking/DragOutlineTracker.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

// Counts what reaches it of a right click.
class CountingWindow : public QWidget {
 public:
  // Counters that stay at zero while the tracker swallows the cancelling right click.
  int menus = 0;
  int releases = 0;

 protected:
  void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

class KitDragOutlineTracker : public ::testing::Test {
 protected:
  void SetUp() override {
    window.move(60, 60);
    window.resize(300, 200);
    window.show();
  }
  // These helpers send left-button events to the window, in window coordinates.
  void Press(QPoint at) { QTest::mousePress(&window, Qt::LeftButton, {}, at); }
  void Move(QPoint at) { QTest::mouseMove(&window, at); }
  void Release(QPoint at) { QTest::mouseRelease(&window, Qt::LeftButton, {}, at); }

  CountingWindow window;
};

TEST_F(KitDragOutlineTracker, FollowsTheMouseAndReportsTheFinalRectangle) {
  DragOutlineTracker tracker(QRect(10, 10, 40, 20));
  QSignalSpy finished(&tracker, &DragOutlineTracker::finished);
  Press(QPoint(20, 15));
  ASSERT_TRUE(tracker.Track(&window, window.mapToGlobal(QPoint(20, 15))));
  EXPECT_FALSE(tracker.Track(&window, window.mapToGlobal(QPoint(20, 15))));  // one drag at a time
  Move(QPoint(50, 35));
  // The pointer moved (30, 20) from (20, 15), so the rectangle moves from (10, 10) to (40, 30) at
  // the same size.
  EXPECT_EQ(tracker.Rect(), QRect(40, 30, 40, 20));
  EXPECT_TRUE(tracker.Outline().IsShown());
  // The outline is placed in global coordinates, while Rect stays in the window's.
  EXPECT_EQ(tracker.Outline().Rect(), QRect(window.mapToGlobal(QPoint(40, 30)), QSize(40, 20)));
  EXPECT_EQ(tracker.Outline().Thickness(), QSize(5, 5));
  EXPECT_TRUE(finished.isEmpty());
  Release(QPoint(60, 45));
  ASSERT_EQ(finished.size(), 1);
  EXPECT_TRUE(finished[0][0].toBool());
  // The release at (60, 45) is an offset of (40, 30) from the press, giving (50, 40).
  EXPECT_EQ(finished[0][1].toRect(), QRect(50, 40, 40, 20));
  EXPECT_FALSE(tracker.Outline().IsShown());
}

TEST_F(KitDragOutlineTracker, CancelReportsFalseAndTheStartingRectangle) {
  for (bool esc : {true, false}) {
    // The counters are reset because the same window serves both passes.
    window.menus = window.releases = 0;
    DragOutlineTracker tracker(QRect(10, 10, 40, 20));
    QSignalSpy finished(&tracker, &DragOutlineTracker::finished);
    Press(QPoint(20, 15));
    tracker.Track(&window, window.mapToGlobal(QPoint(20, 15)));
    Move(QPoint(90, 95));
    if (esc) {
      QTest::keyClick(&window, Qt::Key_Escape);
    } else {
      // The cancelling right click is the tracker's: its menu and release reach nothing.
      QTest::mousePress(&window, Qt::RightButton, {}, QPoint(90, 95));
      QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(90, 95), window.mapToGlobal(QPoint(90, 95)));
      QApplication::sendEvent(&window, &menu);
      QTest::mouseRelease(&window, Qt::RightButton, {}, QPoint(90, 95));
      EXPECT_EQ(window.menus, 0);
      EXPECT_EQ(window.releases, 0);
    }
    ASSERT_EQ(finished.size(), 1) << esc;
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_EQ(finished[0][1].toRect(), QRect(10, 10, 40, 20));
    EXPECT_FALSE(tracker.Outline().IsShown());
    // Once cancelled, the tracker takes no more events, so this release emits no second finished.
    Release(QPoint(90, 95));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(window.releases, 1);  // the left button's own release passes again
  }
}

TEST_F(KitDragOutlineTracker, MayBeDeletedByItsOwnHandler) {
  auto* tracker = new DragOutlineTracker(QRect(10, 10, 40, 20));
  QRect result;
  QObject::connect(tracker, &DragOutlineTracker::finished, [&](bool, QRect rect) {
    result = rect;
    delete tracker;
  });
  Press(QPoint(20, 15));
  tracker->Track(&window, window.mapToGlobal(QPoint(20, 15)));
  Move(QPoint(25, 15));
  Release(QPoint(30, 15));
  // The release lies 10 pixels right of the press, so the rectangle moves from x 10 to 20.
  EXPECT_EQ(result, QRect(20, 10, 40, 20));
  Move(QPoint(35, 15));  // no filter left behind
}

TEST_F(KitDragOutlineTracker, RectangleStaysOnTheScreensAndBorderFollowsTheHandleSize) {
  DragOutlineTracker tracker(QRect(0, 0, 50, 30));
  Press(QPoint(5, 5));
  tracker.Track(nullptr, QPoint(5, 5));
  // The pointer goes far off every screen, yet the rectangle stays inside the union of the screens
  // at its full size.
  Move(window.mapFromGlobal(QPoint(20000, -20000)));
  QRect desktop;
  for (const QScreen* screen : QGuiApplication::screens()) desktop |= screen->geometry();
  EXPECT_TRUE(desktop.contains(tracker.Rect()));
  EXPECT_EQ(tracker.Rect().size(), QSize(50, 30));
  tracker.Cancel();
  Release(QPoint(5, 5));

  const struct {
    int handle, border;
  } sizes[] = {{0, 1}, {1, 1}, {2, 1}, {6, 5}, {9, 8}};
  // The pairs agree with a border of the handle size less one, never below 1.
  for (const auto& s : sizes) {
    tracker.SetHandleSize(s.handle);
    EXPECT_EQ(tracker.BorderThickness(), s.border) << s.handle;
  }
}

}  // namespace
}  // namespace ostrane::toolkit
