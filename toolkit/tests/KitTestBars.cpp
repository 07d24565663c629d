/*
 * Implements the shared test helpers: a WrappingBar whose size follows from a column count, and
 * mouse steps given in screen points. It also implements a FrameFixture that owns a shown frame
 * with dock bars on every side and makes, docks and settles bars in it.
 */
#include "toolkit/tests/KitTestBars.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

namespace ostrane::toolkit::testsupport {

QSize WrappingBar::CalcDynamicLayout(int length, unsigned mode) {
  constexpr int kCells = 6;
  int columns = mruColumns_;
  // LM_LENGTHY offers a height: rows of 20 that fit, 1 to 6, then enough columns for six cells, so
  // 50 gives 2 rows and 3 columns.
  if (mode & LM_LENGTHY) {
    const int rows = std::clamp(length / 20, 1, kCells);
    columns = (kCells + rows - 1) / rows;
  } else if (!(mode & LM_MRUWIDTH)) {
    columns = std::clamp(length / 40, 1, kCells);
  }
  if (mode & LM_COMMIT) mruColumns_ = columns;
  // Rows round up, so 4 columns still take 2 rows: 160 x 40.
  return QSize(columns * 40, (kCells + columns - 1) / columns * 20);
}

void PressAt(QWidget* widget, const QPoint& global, Qt::KeyboardModifiers modifiers) {
  QTest::mousePress(widget, Qt::LeftButton, modifiers, widget->mapFromGlobal(global));
}

void MoveTo(QWidget* widget, const QPoint& global) { QTest::mouseMove(widget, widget->mapFromGlobal(global)); }

void ReleaseAt(QWidget* widget, const QPoint& global) {
  QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->mapFromGlobal(global));
}

KitMiniDockFrameWnd* FrameFixture::FloatingFrame(const ControlBar* bar) {
  KitDockBar* dock = bar->DockBar();
  // A bar floats when its dock bar is a floating one, whose parent widget is the mini frame.
  return dock && dock->IsFloatingDockBar() ? qobject_cast<KitMiniDockFrameWnd*>(dock->parentWidget()) : nullptr;
}

FrameFixture::FrameFixture(int width, int height) : frame_(std::make_unique<KitFrameWnd>()) {
  frame_->move(40, 40);
  frame_->resize(width, height);
  frame_->EnableDocking(CBRS_ALIGN_ANY);
  frame_->show();
  Settle();
}

KitControlBar* FrameFixture::MakeBar(int id, unsigned extendedStyle, unsigned alignment) {
  auto* bar = new KitControlBar;
  bar->CreateEx(frame_.get(), alignment | CBRS_SIZE_DYNAMIC, extendedStyle, id);
  bar->EnableDocking(CBRS_ALIGN_ANY);
  return bar;
}

KitControlBar* FrameFixture::DockBar(int id, int dockBarId, int column, int row, float width, int thickness,
                                    unsigned extendedStyle) {
  unsigned alignment = CBRS_ALIGN_TOP;
  for (const DockBarSide& side : kDockBarSides)
    if (side.id == dockBarId) alignment = side.style & CBRS_ALIGN_ANY;
  KitControlBar* bar = MakeBar(id, extendedStyle, alignment);
  frame_->DockControlBarAt(bar, dockBarId, column, row, width, thickness);
  return bar;
}

void FrameFixture::Settle() {
  QApplication::processEvents();
  // RecalcLayout is also called directly, so the layout is current even when no delayed request
  // was pending.
  frame_->RecalcLayout();
}

}  // namespace ostrane::toolkit::testsupport
