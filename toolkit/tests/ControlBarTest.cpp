/*
 * Exercises KitControlBar: how CalcDynamicLayout commits a length into the size kept for each dock
 * mode, the gripper's expand, contract and hide buttons with their tooltips, the right-click menu
 * offered through the ScriptedUi seam, a bar destroyed by its own menu command, and the styles
 * that scale or fill a bar's children. Most tests dock bars into the top dock bar of a
 * FrameFixture and call Settle after each change before reading geometry.
 */
#include "platform/gui/ScriptedUi.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/tests/KitTestBars.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

using gui::ScriptedUi;
using gui::UiCallKind;
using testsupport::FrameFixture;

// A gripper with both of its buttons, the style each gripper test uses.
constexpr unsigned kGripperButtons = KBS_GRIPPER | KBS_HIDE_BUTTON | KBS_EXPAND_BUTTON;

TEST(KitControlBar, DynamicLayoutCommitsTheLengthToTheSizeOfItsMode) {
  // Each bar starts at 300 by 180 in every mode. The mode bits choose which size changes:
  // LM_HORZDOCK the horizontal one, LM_VERTDOCK the vertical one, neither the floating one;
  // LM_LENGTHY makes the length a height rather than a width. With LM_STRETCH the proportional
  // share applies, 0.25 of 400 giving 100; a negative length becomes 0; without LM_COMMIT nothing
  // is stored and the stored size comes back.
  const struct {
    const char* name;
    int length;
    unsigned mode;
    QSize horz, vert, floating, result;
  } cases[] = {
      {"horizontal dock width", 100, LM_HORZDOCK | LM_COMMIT, {100, 180}, {300, 180}, {300, 180}, {100, 180}},
      {"horizontal dock height", 50, LM_HORZDOCK | LM_LENGTHY | LM_COMMIT, {300, 50}, {300, 180}, {300, 180}, {300, 50}},
      {"vertical dock width", 200, LM_VERTDOCK | LM_COMMIT, {300, 180}, {200, 180}, {300, 180}, {200, 180}},
      {"vertical dock height", 40, LM_VERTDOCK | LM_LENGTHY | LM_COMMIT, {300, 180}, {300, 40}, {300, 180}, {300, 40}},
      {"float height", 90, LM_LENGTHY | LM_COMMIT, {300, 180}, {300, 180}, {300, 90}, {300, 90}},
      {"float width", 120, LM_COMMIT, {300, 180}, {300, 180}, {120, 180}, {120, 180}},
      {"stretched by the share", 400, LM_HORZDOCK | LM_STRETCH | LM_COMMIT, {100, 180}, {300, 180}, {300, 180}, {100, 180}},
      {"never negative", -10, LM_HORZDOCK | LM_COMMIT, {0, 180}, {300, 180}, {300, 180}, {0, 180}},
      {"without commit nothing is kept", 10, LM_HORZDOCK, {300, 180}, {300, 180}, {300, 180}, {300, 180}},
  };
  for (const auto& c : cases) {
    KitControlBar bar;
    bar.SetProportionalWidth(0.25f);
    EXPECT_EQ(bar.CalcDynamicLayout(c.length, c.mode), c.result) << c.name;
    EXPECT_EQ(bar.HorzDockSize(), c.horz) << c.name;
    EXPECT_EQ(bar.VertDockSize(), c.vert) << c.name;
    EXPECT_EQ(bar.FloatSize(), c.floating) << c.name;
  }
  // A committed floating width is also kept as the most recently used width.
  KitControlBar bar;
  bar.CalcDynamicLayout(120, LM_COMMIT);
  EXPECT_EQ(bar.MRUWidth(), 120);
}

TEST(KitControlBar, GripperButtonsExpandContractAndHide) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f, 100, kGripperButtons);
  KitControlBar* b = f.DockBar(2, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.5f, 100, kGripperButtons);
  f.Settle();
  ASSERT_FALSE(a->ExpandButtonRect().isNull());
  EXPECT_TRUE(a->ExpandEnabled());
  EXPECT_TRUE(a->ExpandOffered());
  EXPECT_EQ(a->ToolTipAt(a->HideButtonRect().center()), "Hide docked window");
  EXPECT_EQ(a->ToolTipAt(a->ExpandButtonRect().center()), "Expand docked window");
  EXPECT_EQ(a->ToolTipAt(QPoint(100, 50)), "");
  // The gripper band lies on the left of a bar docked at the top.
  EXPECT_EQ(a->GetInsideRect(), QRect(17, 3, a->width() - 20, 94));

  // Expanding gives a nearly all of the 600-pixel row and turns the button into Contract.
  QTest::mouseClick(a, Qt::LeftButton, {}, a->ExpandButtonRect().center());
  f.Settle();
  EXPECT_GT(a->width(), 500);
  EXPECT_FALSE(a->ExpandOffered());
  EXPECT_EQ(a->ToolTipAt(a->ExpandButtonRect().center()), "Contract docked window");

  // Contracting returns both bars to equal shares.
  QTest::mouseClick(a, Qt::LeftButton, {}, a->ExpandButtonRect().center());
  f.Settle();
  EXPECT_EQ(a->width(), b->width());
  EXPECT_TRUE(a->ExpandOffered());

  // A release outside the button only lets it go.
  QTest::mousePress(a, Qt::LeftButton, {}, a->HideButtonRect().center());
  EXPECT_TRUE(a->HideButtonPressed());
  QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(200, 50));
  EXPECT_FALSE(a->HideButtonPressed());
  EXPECT_FALSE(a->isHidden());

  QTest::mouseClick(a, Qt::LeftButton, {}, a->HideButtonRect().center());
  f.Settle();
  EXPECT_TRUE(a->isHidden());
  EXPECT_FALSE(b->ExpandEnabled());  // now alone in its row
  const int width = b->width();
  // A press on the disabled button is a press on the gripper: it starts the bar's drag.
  QTest::mousePress(b, Qt::LeftButton, {}, b->ExpandButtonRect().center());
  EXPECT_TRUE(b->DragContext()->IsDragging());
  EXPECT_FALSE(b->ExpandButtonPressed());
  QTest::mouseRelease(b, Qt::LeftButton, {}, b->ExpandButtonRect().center());
  f.Settle();
  // The drag started and ended at one point, so b keeps the whole 600-pixel row it took when a
  // hid.
  EXPECT_EQ(b->width(), width);
  EXPECT_EQ(b->width(), 600);
  EXPECT_EQ(b->DockBar(), &f.Top());
}

TEST(KitControlBar, ToolTipEventShowsTheButtonText) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 100, kGripperButtons);
  f.Settle();
  const QPoint at = a->HideButtonRect().center();
  // A QHelpEvent sent straight to the bar takes the tooltip path without waiting for the mouse to
  // hover.
  QHelpEvent help(QEvent::ToolTip, at, a->mapToGlobal(at));
  QApplication::sendEvent(a, &help);
  EXPECT_EQ(QToolTip::text(), "Hide docked window");
  // Hidden again so the tooltip does not carry over into later tests.
  QToolTip::hideText();
}

class KitControlBarMenu : public ::testing::Test {
 protected:
  // Right click on `bar`; the menu goes through the seam.
  static void RightClick(KitControlBar* bar) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), bar->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(bar, &event);
  }

  FrameFixture f{600, 400};
  ScriptedUi ui;
};

// A bar without KBS_CONTEXT_MENU neither shows a menu nor emits barContextMenu.
TEST_F(KitControlBarMenu, OnlyBarsWithTheMenuBitShowOne) {
  KitControlBar* plain = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f);
  f.Settle();
  int announced = 0;
  QObject::connect(&f.Frame(), &KitFrameWnd::barContextMenu, [&] { ++announced; });
  RightClick(plain);
  EXPECT_TRUE(ui.Calls().empty());
  EXPECT_EQ(announced, 0);
}

TEST_F(KitControlBarMenu, FrameHearsFirstThenCommandsToggleDockingAndHide) {
  KitControlBar* bar = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 100, KBS_CONTEXT_MENU);
  f.Settle();
  // seamCallsBefore is the ScriptedUi call count when the frame hears of a menu; since it equals
  // that menu's index, the signal comes before the menu is shown. checked is the state of the
  // toggle-docking item at that moment.
  struct Seen {
    std::size_t seamCallsBefore;
    bool checked;
    KitControlBar* bar;
  };
  std::vector<Seen> seen;
  QObject::connect(&f.Frame(), &KitFrameWnd::barContextMenu, [&](KitControlBar* b, QMenu* menu) {
    bool checked = false;
    for (QAction* action : menu->actions())
      if (gui::MenuCommandOf(action) == ID_KIT_TOGGLE_DOCKING) checked = action->isChecked();
    seen.push_back({ui.Calls().size(), checked, b});
  });

  // Each AnswerPopupMenu scripts the command picked from the next menu.
  ui.AnswerPopupMenu(ID_KIT_TOGGLE_DOCKING);
  RightClick(bar);
  // Turning docking off clears the allowed sides but remembers them, CBRS_ALIGN_ANY, so the next
  // toggle can restore them.
  EXPECT_EQ(bar->DockingAllowed(), 0u);
  EXPECT_EQ(bar->MRUDockingState(), CBRS_ALIGN_ANY);

  ui.AnswerPopupMenu(ID_KIT_TOGGLE_DOCKING);
  RightClick(bar);
  EXPECT_EQ(bar->DockingAllowed(), CBRS_ALIGN_ANY);

  ui.AnswerPopupMenu(ID_KIT_HIDE_BAR);
  RightClick(bar);
  EXPECT_TRUE(bar->isHidden());

  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].seamCallsBefore, i) << "the frame hears of menu " << i << " before it shows";
    EXPECT_EQ(seen[i].bar, bar);
  }
  // The item's check follows whether docking is allowed when the menu opens, so only the second
  // menu shows it unchecked.
  EXPECT_TRUE(seen[0].checked);
  EXPECT_FALSE(seen[1].checked);
  EXPECT_TRUE(seen[2].checked);
  ASSERT_EQ(ui.CallsOf(UiCallKind::PopupMenu).size(), 3u);
  // The bar's own menu holds two items.
  EXPECT_EQ(ui.Calls()[0].items.size(), 2);
}

// A bar whose own menu command destroys it.
class SelfDestroyingBar : public KitControlBar {
 public:
  // Command of the Close item that ExtendContextMenu adds.
  static constexpr int kDestroy = 0x9001;
  // Counts how often the handler ran on past DestroyWindow.
  int handled = 0;

 protected:
  void ExtendContextMenu(QMenu& menu) override { gui::AddMenuCommand(menu, kDestroy, QStringLiteral("Close")); }
  bool OnCommand(int id) override {
    // Other commands keep the base behaviour.
    if (id != kDestroy) return KitControlBar::OnCommand(id);
    DestroyWindow();
    ++handled;  // the bar is still whole until the handler returns
    return true;
  }
};

TEST_F(KitControlBarMenu, BarDestroyedFromItsOwnHandlerGoesAfterIt) {
  KitControlBar* keep = f.DockBar(1, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f);
  auto* bar = new SelfDestroyingBar;
  bar->CreateEx(&f.Frame(), CBRS_ALIGN_TOP, KBS_CONTEXT_MENU, 2);
  f.Frame().DockControlBarAt(bar, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.5f, 100);
  f.Settle();
  // The QPointer shows when the bar object is actually deleted.
  QPointer<SelfDestroyingBar> watch(bar);
  ui.AnswerPopupMenu(SelfDestroyingBar::kDestroy);
  RightClick(bar);
  // Right after the menu the object is still alive, yet its row already holds only keep; deletion
  // waits for the deferred-delete events flushed next.
  ASSERT_TRUE(watch);
  EXPECT_EQ(bar->handled, 1);
  EXPECT_EQ(f.Top().RowBars(keep), (QList<ControlBar*>{keep}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(watch);
  f.Settle();
  // Once the bar is deleted the frame no longer finds identifier 2, and keep takes the whole row.
  EXPECT_EQ(f.Frame().GetControlBar(2), nullptr);
  EXPECT_EQ(keep->width(), 600);
}

TEST(KitControlBar, ChildrenKeepProportionsOrFillTheBar) {
  FrameFixture f(600, 400);
  KitControlBar* bar = f.MakeBar(1);
  bar->setGeometry(0, 0, 100, 50);
  auto* first = new QWidget(bar);
  auto* second = new QWidget(bar);
  first->setGeometry(10, 10, 20, 20);
  second->setGeometry(50, 0, 50, 50);
  // The bar's current 100 by 50 size is the base for the children's proportions; resizing to 200
  // by 100 doubles each child's rectangle, (10,10,20,20) becoming (20,20,40,40) and (50,0,50,50)
  // becoming (100,0,100,100).
  bar->SetExtendedBarStyle(KBS_KEEP_PROPORTIONS, false);
  bar->resize(200, 100);
  EXPECT_EQ(first->geometry(), QRect(20, 20, 40, 40));
  EXPECT_EQ(second->geometry(), QRect(100, 0, 100, 100));

  bar->SetExtendedBarStyle(KBS_FILL_FIRST_CHILD | KBS_MARGINS, true);
  // With margins, the first child fills all but 10 pixels on each side: 150 - 20 = 130 wide and 80
  // - 20 = 60 high.
  bar->resize(150, 80);
  EXPECT_EQ(first->geometry(), QRect(10, 10, 130, 60));

  // Docked with a gripper the first child fills what the gripper and border leave.
  f.Frame().DockControlBarAt(bar, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 100);
  bar->SetExtendedBarStyle(KBS_FILL_FIRST_CHILD | KBS_GRIPPER, true);
  f.Settle();
  // Docked alone at a full share, the bar spans the 600-pixel frame, so its inside is 600 - 20 =
  // 580 wide.
  EXPECT_EQ(first->geometry(), bar->GetInsideRect());
  EXPECT_EQ(first->geometry(), QRect(17, 3, 600 - 20, 94));
}

TEST(KitControlBar, RecordedSizeOfZeroLeavesChildrenAlone) {
  FrameFixture f(600, 400);
  KitControlBar* bar = f.MakeBar(1);
  // A zero recorded size gives no base to scale from, so resizing to 80 by 40 leaves the child as
  // it was.
  bar->setGeometry(0, 0, 0, 0);
  auto* child = new QWidget(bar);
  child->setGeometry(5, 5, 10, 10);
  bar->SetExtendedBarStyle(KBS_KEEP_PROPORTIONS, false);
  bar->resize(80, 40);
  EXPECT_EQ(child->geometry(), QRect(5, 5, 10, 10));
}

}  // namespace
}  // namespace ostrane::toolkit
