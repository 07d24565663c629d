#include "toolkit/tests/KitTestBars.h"

#include <QApplication>
#include <QTest>

namespace ostrane::toolkit::testsupport {

FrameFixture::FrameFixture(int width, int height) : frame_(std::make_unique<KitFrameWnd>()) {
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
  frame_->RecalcLayout();
}

}  // namespace ostrane::toolkit::testsupport
