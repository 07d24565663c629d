/*
 * Tests KitFrameWnd's docking setup and layout: which dock bars EnableDocking makes and how they
 * are styled, and how the menu bar, status bar, dock bars and client widget share the frame. It
 * also checks what DockControlBarAt stores in a bar, that delayed layout requests collapse into
 * one pass, and that destroying the frame takes its docked bars with it. CountingFrame overrides
 * RecalcLayout only to count passes.
 */
#include "toolkit/tests/KitTestBars.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

using testsupport::FrameFixture;

int DockBarCount(const KitFrameWnd& frame) {
  int count = 0;
  // Dock bars are among the frame's control bars and are told apart by their type.
  for (ControlBar* bar : frame.ControlBars()) count += qobject_cast<KitDockBar*>(bar) ? 1 : 0;
  return count;
}

TEST(KitFrameWnd, EnableDockingMakesEachSideOnce) {
  KitFrameWnd frame;
  frame.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
  EXPECT_EQ(DockBarCount(frame), 2);
  EXPECT_NE(frame.DockBarOf(AFX_IDW_DOCKBAR_TOP), nullptr);
  EXPECT_EQ(frame.DockBarOf(AFX_IDW_DOCKBAR_LEFT), nullptr);
  frame.EnableDocking(CBRS_ALIGN_ANY);
  // Repeat calls for sides already present add none, so the count stays at four.
  frame.EnableDocking(CBRS_ALIGN_ANY);
  EXPECT_EQ(DockBarCount(frame), 4);
  const struct {
    int id;
    unsigned style;
  } sides[] = {{AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM},
               {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP},
               {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT},
               {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT}};
  for (const auto& side : sides) {
    ASSERT_NE(frame.DockBarOf(side.id), nullptr);
    EXPECT_EQ(frame.DockBarOf(side.id)->GetBarStyle(), side.style);
    EXPECT_EQ(frame.GetControlBar(side.id), frame.DockBarOf(side.id));
  }
}

TEST(KitFrameWnd, ClientAreaIsTheFrameLessItsBars) {
  FrameFixture f(600, 400);
  auto* menu = new QMenuBar;
  menu->addMenu(QStringLiteral("File"));
  auto* status = new QStatusBar;
  auto* client = new QWidget;
  f.Frame().SetMenuBar(menu);
  f.Frame().SetStatusBar(status);
  f.Frame().SetClientWidget(client);
  f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 60);     // 70 with line, splitter and border
  f.DockBar(2, AFX_IDW_DOCKBAR_BOTTOM, 0, 0, 1.0f, 40);  // 50
  f.DockBar(3, AFX_IDW_DOCKBAR_LEFT, 0, 0, 1.0f, 80);    // 90
  f.DockBar(4, AFX_IDW_DOCKBAR_RIGHT, 0, 0, 1.0f, 30);   // 40
  f.Settle();
  const int menuHeight = menu->sizeHint().height();
  const int statusHeight = status->sizeHint().height();
  for (QSize size : {QSize(600, 400), QSize(800, 560)}) {
    f.Frame().resize(size);
    f.Settle();
    // The client is inset by the left and right thicknesses, and by the menu, status, top and
    // bottom heights. At 600 x 400 that makes it 600 - 90 - 40 = 470 wide.
    const QRect expected(90, menuHeight + 70, size.width() - 90 - 40,
                         size.height() - menuHeight - statusHeight - 70 - 50);
    EXPECT_EQ(f.Frame().LayoutRect(), expected) << size.width();
    EXPECT_EQ(client->geometry(), expected);
    EXPECT_EQ(menu->geometry(), QRect(0, 0, size.width(), menuHeight));
    EXPECT_EQ(status->geometry(), QRect(0, size.height() - statusHeight, size.width(), statusHeight));
    // The right dock bar spans only the client's height, between the top and bottom bars.
    EXPECT_EQ(f.Frame().DockBarOf(AFX_IDW_DOCKBAR_RIGHT)->geometry(),
              QRect(size.width() - 40, expected.top(), 40, expected.height()));
  }
}

TEST(KitFrameWnd, DockControlBarAtCommitsTheLengthForTheSide) {
  FrameFixture f(600, 400);
  const struct {
    unsigned alignment;
    int dockBarId;
    int expectedDockBar;
    QSize horz, vert;
  } cases[] = {
      {CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM, {300, 44}, {300, 180}},
      {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_RIGHT, AFX_IDW_DOCKBAR_RIGHT, {300, 180}, {44, 180}},
      {CBRS_ALIGN_LEFT, 0, AFX_IDW_DOCKBAR_LEFT, {300, 180}, {44, 180}},
      {CBRS_ALIGN_BOTTOM, 0x1234, AFX_IDW_DOCKBAR_BOTTOM, {300, 44}, {300, 180}},
  };
  int id = 1;
  for (const auto& c : cases) {
    KitControlBar* bar = f.MakeBar(id++, 0, c.alignment);
    // The thickness 44 becomes the height of a top or bottom bar's horizontal size, or the width
    // of a left or right bar's vertical size; the other dimensions keep 300 x 180.
    f.Frame().DockControlBarAt(bar, c.dockBarId, 0, 0, 0.7f, 44);
    // Here id prints one more than the bar's identifier, because it was incremented when the bar
    // was made.
    EXPECT_EQ(bar->DockBar(), f.Frame().DockBarOf(c.expectedDockBar)) << id;
    EXPECT_EQ(bar->HorzDockSize(), c.horz) << id;
    EXPECT_EQ(bar->VertDockSize().width(), c.vert.width()) << id;
    EXPECT_FLOAT_EQ(bar->ProportionalWidth(), 0.7f);
    EXPECT_EQ(bar->GetBarStyle() & CBRS_BORDER_ANY, CBRS_BORDER_ANY);
    f.Frame().DockControlBar(bar, f.Frame().DockBarOf(AFX_IDW_DOCKBAR_TOP));  // out of the way
  }
}

class CountingFrame : public KitFrameWnd {
 public:
  int layouts = 0;
  void RecalcLayout() override {
    ++layouts;
    KitFrameWnd::RecalcLayout();
  }
};

TEST(KitFrameWnd, DelayedLayoutsCoalesce) {
  CountingFrame frame;
  frame.resize(300, 200);
  frame.EnableDocking(CBRS_ALIGN_ANY);
  QApplication::processEvents();
  // Layouts from resizing and enabling docking are processed and the count reset first, so only
  // the delayed requests are counted.
  frame.layouts = 0;
  // Three requests, one of them through a dock bar, must run as a single RecalcLayout in the next
  // event pass.
  frame.DelayRecalcLayout();
  frame.DelayRecalcLayout();
  frame.DockBarOf(AFX_IDW_DOCKBAR_TOP)->DelayRecalcLayout();
  EXPECT_TRUE(frame.LayoutPending());
  EXPECT_EQ(frame.layouts, 0);
  QApplication::processEvents();
  EXPECT_EQ(frame.layouts, 1);
  EXPECT_FALSE(frame.LayoutPending());
}

TEST(KitFrameWnd, FrameGoesWithItsDockedBarsSafely) {
  auto frame = std::make_unique<KitFrameWnd>();
  EXPECT_EQ(frame->GetControlBarManager(), nullptr);
  frame->EnableDocking(CBRS_ALIGN_ANY);
  auto* bar = new KitControlBar;
  bar->CreateEx(frame.get(), CBRS_ALIGN_TOP, 0, 7);
  bar->EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(bar);
  QPointer<KitControlBar> watch(bar);
  // The frame, its dock bars and the docked bar go together without calling into what is gone.
  frame.reset();
  EXPECT_FALSE(watch);
}

}  // namespace
}  // namespace ostrane::toolkit
