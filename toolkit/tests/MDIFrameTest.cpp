/*
 * Exercises an MDI frame that can host its docking control bars as MDI child windows beside
 * ordinary document windows. The pure cascade and clamp helpers are checked first. MDIFrameFixture
 * then builds a shown, docking-enabled 800x600 frame whose bars are each made and docked in one
 * call, then turned into bar windows with MakeMDIChild, toggled back, resized, moved, saved and
 * reloaded. The routing fixture adds one bar window and one document, with command handlers on the
 * frame, the document and the bar window. Its tests check which target runs a command, which menus
 * the menu bar shows and what the frame title names as activation changes.
 */
#include "platform/diag/Profile.h"
#include "platform/gui/ScriptedUi.h"
#include "testing/TestEnvironment.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/mdi/BarChildPlacement.h"
#include "toolkit/mdi/KitControlBarMDIChildWnd.h"
#include "toolkit/mdi/KitMDIFrameWnd.h"
#include "toolkit/state/AppProfile.h"
#include "toolkit/state/KitControlBarInfo.h"
#include "toolkit/tests/KitTestBars.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ostrane::toolkit {
namespace {

// Each step adds 20 to x and 23 to y, and an axis whose next value would pass its size less 30
// goes back to 30. Traced: x 350+20=370 equals 400-30 and is kept, while 360+20=380 passes it; y
// 260+23=283 passes 300-30=270.
TEST(KitMDIFrameCascade, StepsFromThirtyAndWrapsEachAxis) {
  const struct {
    ChildPoint from;
    int width, height;
    ChildPoint next;
  } cases[] = {
      {{30, 30}, 400, 300, {50, 53}},
      {{50, 53}, 400, 300, {70, 76}},
      {{350, 30}, 400, 300, {370, 53}},  // 370 is exactly the width less 30: kept
      {{360, 30}, 400, 300, {30, 53}},   // 380 passes it: back to 30
      {{30, 260}, 400, 300, {50, 30}},   // 283 passes 270
      {{30, 30}, 0, 0, {30, 30}},        // an empty area: always the start
  };
  // The start x is streamed with each failure so the failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(NextBarChildPosition(c.from, c.width, c.height), c.next) << c.from.x;
  // Clamping keeps a point inside 0..width-1 and 0..height-1, so (-5, 900) in a 400x300 area
  // becomes (0, 299), and an empty area turns (12, 13) into the origin.
  EXPECT_EQ(ClampIntoArea({-5, 900}, 400, 300), (ChildPoint{0, 299}));
  EXPECT_EQ(ClampIntoArea({12, 13}, 0, 0), (ChildPoint{0, 0}));
}

// A shown MDI frame with dock bars on every side, its bars made and docked in one call.
class MDIFrameFixture {
 public:
  // The frame is shown and activated before any bar is made, and Settle pumps events and
  // recalculates layout, so the area's viewport has its real size before any placement is checked.
  MDIFrameFixture() {
    frame_.setWindowTitle(QStringLiteral("Kit MDI"));
    frame_.SetFrameTitle(QStringLiteral("Kit MDI"));
    frame_.move(40, 40);
    frame_.resize(800, 600);
    frame_.EnableDocking(CBRS_ALIGN_ANY);
    frame_.show();
    frame_.activateWindow();
    (void)QTest::qWaitForWindowActive(&frame_);
    Settle();
  }
  KitMDIFrameWnd& Frame() { return frame_; }
  QMdiArea& Area() { return *frame_.MdiArea(); }

  // Each bar allows the MDI child mode and docking on every side, so it can move between a dock
  // bar, a floating frame and a bar window.
  KitControlBar* DockedBar(int id, const QString& title, int dockBarId = AFX_IDW_DOCKBAR_LEFT) {
    auto* bar = new KitControlBar;
    bar->CreateEx(&frame_, CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC, KBS_CONTEXT_MENU | KBS_MDI_CHILD_ALLOWED, id);
    bar->setWindowTitle(title);
    bar->EnableDocking(CBRS_ALIGN_ANY);
    frame_.DockControlBarAt(bar, dockBarId, 0, 0, 1.0f, 120);
    return bar;
  }
  // Documents are ordinary MDI subwindows with an empty widget, sized 200x150 and shown at once.
  KitMDIChildWnd* Document(const QString& title) {
    auto* child = new KitMDIChildWnd;
    child->setWidget(new QWidget);
    child->setWindowTitle(title);
    Area().addSubWindow(child);
    child->resize(200, 150);
    child->show();
    return child;
  }
  void Settle() {
    QApplication::processEvents();
    frame_.RecalcLayout();
  }
  // The window's top-left in the area.
  static QPoint PlaceOf(const QWidget* child) { return child->pos(); }

 private:
  // The frame is a member, so each test's frame is torn down with its fixture.
  KitMDIFrameWnd frame_;
};

// Each bar made a window with -1,-1 takes the next cascade place: (30,30), (50,53), (70,76), as
// traced in the first test. The bar is re-parented into its window's own dock bar, which reports
// IsMDIChild, and the left dock bar is left with no bars.
TEST(KitMDIFrameBarChild, ChildrenCascadeAndFollowTheirBar) {
  MDIFrameFixture f;
  std::vector<KitControlBar*> bars;
  for (int i = 0; i < 3; ++i) bars.push_back(f.DockedBar(0xE801 + i, QStringLiteral("Bar %1").arg(i)));
  f.Settle();
  const QPoint expected[] = {{30, 30}, {50, 53}, {70, 76}};
  for (int i = 0; i < 3; ++i) {
    f.Frame().MakeMDIChild(bars[i], -1, -1, CBRS_ALIGN_TOP);
    KitControlBarMDIChildWnd* child = f.Frame().BarChildOf(bars[i]);
    ASSERT_NE(child, nullptr) << i;
    EXPECT_EQ(MDIFrameFixture::PlaceOf(child), expected[i]);
    EXPECT_TRUE(child->isVisible());
    EXPECT_TRUE(child->DockBar()->IsMDIChild());
    EXPECT_EQ(child->windowTitle(), QStringLiteral("Bar %1").arg(i)) << "the window takes its bar's title";
    EXPECT_EQ(bars[i]->parentWidget(), child->DockBar());
  }
  EXPECT_EQ(f.Frame().ActiveBarChild(), nullptr) << "bar windows are shown without activation";
  EXPECT_EQ(f.Frame().DockBarOf(AFX_IDW_DOCKBAR_LEFT)->BarCount(), 0);

  // The same bar again, lying the same way: only its window moves.
  KitControlBarMDIChildWnd* first = f.Frame().BarChildOf(bars[0]);
  // The screen point is mapped from viewport coordinates, so the window must land at exactly (200,
  // 100) in the area, and the existing window is reused rather than a new one made.
  const QPoint screen = f.Area().viewport()->mapToGlobal(QPoint(200, 100));
  f.Frame().MakeMDIChild(bars[0], screen.x(), screen.y(), CBRS_ALIGN_TOP);
  EXPECT_EQ(f.Frame().BarChildOf(bars[0]), first);
  EXPECT_EQ(MDIFrameFixture::PlaceOf(first), QPoint(200, 100));
  // A point off the area is brought inside.
  const QPoint far = f.Area().viewport()->mapToGlobal(QPoint(5000, 4000));
  f.Frame().MakeMDIChild(bars[0], far.x(), far.y(), CBRS_ALIGN_TOP);
  // 5000x4000 lies past the viewport, so the window is clamped to the last pixel on each axis, as
  // ClampIntoArea does above.
  EXPECT_EQ(MDIFrameFixture::PlaceOf(first), QPoint(f.Area().viewport()->width() - 1, f.Area().viewport()->height() - 1));

  // The close box hides the bar; showing the bar shows its window again, restored.
  first->close();
  // The close takes effect through events, so they are pumped before the bar and its window are
  // checked.
  QApplication::processEvents();
  EXPECT_TRUE(bars[0]->isHidden());
  EXPECT_TRUE(first->isHidden());
  EXPECT_EQ(f.Frame().BarChildOf(bars[0]), first) << "the window waits for its bar";
  // Showing the bar again brings back the same window, in normal state and not maximised.
  bars[0]->ShowControlBar(true);
  QApplication::processEvents();
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isMaximized());
}

// A bar that notes which of its hooks the frame calls, in order.
class HookedBar : public KitControlBar {
 public:
  // Hook names are recorded in call order; the overrides only record and do not call the base
  // hooks.
  std::vector<std::string> calls;
  void OnBeforeDock() override { calls.push_back("dock"); }
  void OnBeforeFloat() override { calls.push_back("float"); }
  void OnBeforeMDIChild() override { calls.push_back("child"); }
};

// The first "dock" comes from DockControlBarAt itself. Each later ToggleDocking or ToggleMDIChild
// adds the hook for the place the bar is about to go, so five moves give five entries and the bar
// ends on the left dock bar.
TEST(KitMDIFrameBarChild, TheFrameCallsTheBarsHooksBeforeEachMove) {
  MDIFrameFixture f;
  auto* bar = new HookedBar;
  bar->CreateEx(&f.Frame(), CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC, KBS_MDI_CHILD_ALLOWED, 0xE801);
  bar->EnableDocking(CBRS_ALIGN_ANY);
  f.Frame().DockControlBarAt(bar, AFX_IDW_DOCKBAR_LEFT, 0, 0, 1.0f, 120);
  f.Settle();
  bar->DragContext()->ToggleDocking();  // floats
  bar->DragContext()->ToggleDocking();  // docks back
  f.Frame().ToggleMDIChild(bar);
  f.Frame().ToggleMDIChild(bar);  // back to its dock bar
  const std::vector<std::string> expected = {"dock", "float", "dock", "child", "dock"};
  EXPECT_EQ(bar->calls, expected);
  EXPECT_EQ(bar->DockBar(), f.Frame().DockBarOf(AFX_IDW_DOCKBAR_LEFT));
}

// With the frame shrunk to 300x300 the viewport is small, so twelve steps of 23 on y must pass
// height-30 at least once. The expected places are derived with the same NextBarChildPosition and
// the viewport's size.
TEST(KitMDIFrameBarChild, TheCascadeWrapsInASmallArea) {
  MDIFrameFixture f;
  f.Frame().resize(300, 300);
  f.Settle();
  const QSize area = f.Area().viewport()->size();
  ChildPoint expected = kFirstBarChildPosition;
  for (int i = 0; i < 12; ++i) {
    KitControlBar* bar = f.DockedBar(0xE801 + i, QStringLiteral("Bar"));
    f.Frame().MakeMDIChild(bar, -1, -1, CBRS_ALIGN_TOP);
    EXPECT_EQ(MDIFrameFixture::PlaceOf(f.Frame().BarChildOf(bar)), QPoint(expected.x, expected.y)) << i;
    expected = NextBarChildPosition(expected, area.width(), area.height());
  }
  // The frame keeps the place the next bar window would take, which is one step past the twelfth.
  EXPECT_EQ(f.Frame().NextBarChildPosition(), expected);
  // Without a wrap, y after twelve steps would be 30 + 12*23 = 306, so any smaller value shows a
  // return to 30.
  EXPECT_LT(expected.y, 30 + 12 * 23) << "the cascade went back to 30 at least once";
}

TEST(KitMDIFrameBarChild, ResizeAndMoveGiveTheBarItsFloatingSizeAndPlace) {
  MDIFrameFixture f;
  KitControlBar* bar = f.DockedBar(0xE801, QStringLiteral("Output"));
  bar->SetFloatSize(QSize(240, 160));
  f.Frame().MakeMDIChild(bar, -1, -1, CBRS_ALIGN_TOP);
  KitControlBarMDIChildWnd* child = f.Frame().BarChildOf(bar);
  ASSERT_NE(child, nullptr);
  // The window's dock bar is 4 pixels less than the floating size on each axis, 240x160 becoming
  // 236x156, and the bar fills it.
  EXPECT_EQ(child->DockBar()->size() + QSize(4, 4), QSize(240, 160)) << "the window's room is the floating size less the borders";
  EXPECT_EQ(bar->size(), child->DockBar()->size());

  // Growing the window's 240x160 by 60x40 writes 300x200 back as the bar's floating size and 300
  // as its most-recently-used width, while the bar still fills the dock bar.
  child->resize(child->size() + QSize(60, 40));
  EXPECT_EQ(bar->FloatSize(), QSize(300, 200));
  EXPECT_EQ(bar->MRUWidth(), 300);
  EXPECT_EQ(bar->size(), child->DockBar()->size());

  // Moving the window stores its screen position, mapped from the viewport, as the place the bar
  // floats at next.
  child->move(120, 90);
  EXPECT_EQ(bar->DragContext()->mruFloatPos, f.Area().viewport()->mapToGlobal(QPoint(120, 90)));
}

// Two bars, one docked left and one floated from the right dock bar, are each sent into a window
// and back through the context menu. A handler on barContextMenu records the docking and MDI-child
// entries each time a menu opens.
TEST(KitMDIFrameBarChild, ToggleReturnsBarsToTheirPlaceAndTheMenuSaysWhere) {
  MDIFrameFixture f;
  gui::ScriptedUi ui;
  KitControlBar* docked = f.DockedBar(0xE801, QStringLiteral("Docked"));
  KitControlBar* floating = f.DockedBar(0xE802, QStringLiteral("Floating"), AFX_IDW_DOCKBAR_RIGHT);
  f.Settle();
  // Setting the float position before ToggleDocking makes the floating frame open at a known
  // point.
  floating->DragContext()->mruFloatPos = f.Frame().mapToGlobal(QPoint(300, 200));
  floating->DragContext()->ToggleDocking();
  ASSERT_NE(testsupport::FrameFixture::FloatingFrame(floating), nullptr);

  // The defaults stand for "docking enabled, no toggle entry", so a menu lacking either action
  // leaves them unchanged.
  struct Seen {
    bool dockingEnabled = true;
    bool hasToggle = false;
    bool toggleChecked = false;
  };
  std::vector<Seen> seen;
  QObject::connect(&f.Frame(), &KitFrameWnd::barContextMenu, [&](KitControlBar*, QMenu* menu) {
    Seen s;
    for (QAction* action : menu->actions()) {
      if (gui::MenuCommandOf(action) == ID_KIT_TOGGLE_DOCKING) s.dockingEnabled = action->isEnabled();
      if (gui::MenuCommandOf(action) == ID_KIT_TOGGLE_MDI_CHILD) {
        s.hasToggle = true;
        s.toggleChecked = action->isChecked();
      }
    }
    seen.push_back(s);
  });
  // The scripted UI answers the next pop-up with the given command. A mouse context-menu event at
  // (20,20) then opens the bar's menu, and Settle lets the chosen toggle finish.
  auto choose = [&](KitControlBar* bar, int command) {
    ui.AnswerPopupMenu(command);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), bar->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(bar, &event);
    f.Settle();
  };

  // Docked: into a window and back to its dock bar.
  choose(docked, ID_KIT_TOGGLE_MDI_CHILD);
  ASSERT_NE(f.Frame().BarChildOf(docked), nullptr);
  // prevFloating is false here and true for the floating bar below, and the reverse toggles dock
  // and float accordingly.
  EXPECT_FALSE(docked->DragContext()->prevFloating);
  // QPointer turns null once the window object is deleted; events are pumped first, so the check
  // shows the emptied window went and did not just hide.
  QPointer<KitControlBarMDIChildWnd> window = f.Frame().BarChildOf(docked);
  choose(docked, ID_KIT_TOGGLE_MDI_CHILD);
  EXPECT_EQ(docked->DockBar(), f.Frame().DockBarOf(AFX_IDW_DOCKBAR_LEFT));
  QApplication::processEvents();
  EXPECT_TRUE(window.isNull()) << "an emptied bar window goes";

  // Floating: into a window and back to float where the window was.
  choose(floating, ID_KIT_TOGGLE_MDI_CHILD);
  KitControlBarMDIChildWnd* child = f.Frame().BarChildOf(floating);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(floating->DragContext()->prevFloating);
  // The window is moved before toggling back, so the floating frame must open where the window was
  // and not at the earlier (300, 200).
  child->move(40, 50);
  const QPoint childOnScreen = f.Area().viewport()->mapToGlobal(QPoint(40, 50));
  choose(floating, ID_KIT_TOGGLE_MDI_CHILD);
  KitMiniDockFrameWnd* mini = testsupport::FrameFixture::FloatingFrame(floating);
  ASSERT_NE(mini, nullptr);
  EXPECT_EQ(mini->pos(), childOnScreen);

  // Four menus opened: docked bar in its dock, docked bar in its window, floating bar floating,
  // floating bar in its window. The toggle is checked and docking greyed only in the two window
  // cases.
  ASSERT_EQ(seen.size(), 4u);
  const bool inChild[] = {false, true, false, true};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i].hasToggle) << i;
    EXPECT_EQ(seen[i].toggleChecked, inChild[i]) << i;
    EXPECT_EQ(seen[i].dockingEnabled, !inChild[i]) << i << ": docking is greyed in a bar window";
  }

  // A bar without the bit has no toggle.
  KitControlBar* plain = f.DockedBar(0xE803, QStringLiteral("Plain"));
  // Clearing KBS_MDI_CHILD_ALLOWED removes the toggle entry; 0 is given as the answer since no
  // command is wanted.
  plain->ModifyExtendedBarStyle(KBS_MDI_CHILD_ALLOWED, 0, false);
  choose(plain, 0);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_FALSE(seen[4].hasToggle);
}

// Commands: the active bar window first, then the frame; else the active document.
class KitMDIFrameRouting : public ::testing::Test {
 protected:
  // Handlers: kBoth on all three targets, kFrameOnly on the frame alone, kDocumentOnly on the
  // document alone, and an update handler that checks kBoth in the bar window. The document is
  // activated last, so each test starts with it active and no bar window active.
  KitMDIFrameRouting() {
    bar_ = f_.DockedBar(0xE801, QStringLiteral("Tools"));
    f_.Frame().MakeMDIChild(bar_, -1, -1, CBRS_ALIGN_TOP);
    barChild_ = f_.Frame().BarChildOf(bar_);
    document_ = f_.Document(QStringLiteral("Letter"));
    for (int id : {kBoth, kFrameOnly}) f_.Frame().Commands().OnCommand(id, [this, id] { ran_.push_back({"frame", id}); });
    for (int id : {kBoth, kDocumentOnly}) document_->Commands().OnCommand(id, [this, id] { ran_.push_back({"document", id}); });
    barChild_->Commands().OnCommand(kBoth, [this] { ran_.push_back({"bar", kBoth}); });
    barChild_->Commands().OnUpdate(kBoth, [](CommandState& s) { s.SetCheck(1); });
    f_.Area().setActiveSubWindow(document_);
    QApplication::processEvents();
  }
  // Distinct ids, so ran_ tells which target handled which command.
  static constexpr int kBoth = 0x8001, kFrameOnly = 0x8002, kDocumentOnly = 0x8003;
  MDIFrameFixture f_;
  KitControlBar* bar_;
  KitControlBarMDIChildWnd* barChild_;
  KitMDIChildWnd* document_;
  // Handler log as (target, command) pairs in the order they ran.
  std::vector<std::pair<std::string, int>> ran_;
};

TEST_F(KitMDIFrameRouting, TheActiveBarWindowComesFirstAndThenTheFrame) {
  ASSERT_NE(barChild_, nullptr);
  EXPECT_EQ(f_.Frame().ActiveFrame(), document_);
  EXPECT_EQ(f_.Frame().windowTitle(), QStringLiteral("Kit MDI - Letter"));
  f_.Frame().RunCommand(kBoth);

  // ActivateBarChild makes the bar window the command target without changing the area's active
  // document, and the frame title follows the bar window.
  f_.Frame().ActivateBarChild(barChild_);
  EXPECT_EQ(f_.Frame().ActiveBarChild(), barChild_);
  EXPECT_EQ(f_.Frame().ActiveDocumentChild(), document_) << "the document stays the area's document";
  EXPECT_EQ(f_.Frame().windowTitle(), QStringLiteral("Kit MDI - Tools"));
  f_.Frame().RunCommand(kBoth);
  // While a bar window is active, routing goes to the bar window and then the frame and does not
  // fall through to the document, so nothing runs here.
  f_.Frame().RunCommand(kDocumentOnly);  // the bar window lacks it: the frame lacks it too
  f_.Frame().RunCommand(kFrameOnly);
  // The check state comes from the bar window's OnUpdate handler. kDocumentOnly shows disabled
  // because no target in that chain has it.
  EXPECT_EQ(f_.Frame().CommandStateOf(kBoth).check, 1);
  EXPECT_FALSE(f_.Frame().CommandStateOf(kDocumentOnly).enabled);

  // Activating the document forgets the bar window.
  f_.Area().setActiveSubWindow(document_);
  // Subwindow activation arrives as events, which are pumped before checking that the bar window
  // was dropped.
  QApplication::processEvents();
  EXPECT_EQ(f_.Frame().ActiveBarChild(), nullptr);
  f_.Frame().RunCommand(kDocumentOnly);
  EXPECT_TRUE(f_.Frame().CommandStateOf(kDocumentOnly).enabled);

  // The first kBoth went to the document, and the unrouted kDocumentOnly left no entry.
  const std::vector<std::pair<std::string, int>> expected = {
      {"document", kBoth}, {"bar", kBoth}, {"frame", kFrameOnly}, {"document", kDocumentOnly}};
  EXPECT_EQ(ran_, expected);
}

TEST_F(KitMDIFrameRouting, ClicksActivateAndTheMenuBarFollowsTheActiveWindow) {
  auto* menuBar = new QMenuBar;
  f_.Frame().SetMenuBar(menuBar);
  QMenu frameMenu(QStringLiteral("File"));
  QMenu documentMenu(QStringLiteral("Edit"));
  // The frame's default menus are what the menu bar shows when the active window brings none; the
  // document brings File and Edit.
  f_.Frame().SetDefaultMenus({&frameMenu});
  document_->SetMenus({&frameMenu, &documentMenu});
  f_.Frame().UpdateFrameMenu();
  auto titles = [&] {
    QStringList t;
    for (QAction* a : menuBar->actions()) t << a->text();
    return t;
  };
  EXPECT_EQ(titles(), (QStringList{"File", "Edit"}));

  // A click into the bar window makes it the active frame; one into the document forgets it.
  QTest::mouseClick(bar_, Qt::LeftButton, {}, QPoint(10, 10));
  // A click on the bar inside its window activates the bar window; the BarChildOf check shows the
  // press did not drag the bar out.
  QApplication::processEvents();
  EXPECT_EQ(f_.Frame().ActiveBarChild(), barChild_);
  EXPECT_EQ(f_.Frame().BarChildOf(bar_), barChild_) << "the click drags nothing out of the window";
  EXPECT_EQ(titles(), (QStringList{"File"})) << "a bar window brings no menu of its own";
  // (40, 8) lies in the document's title bar.
  QTest::mouseClick(document_, Qt::LeftButton, {}, QPoint(40, 8));  // its title bar
  QApplication::processEvents();
  EXPECT_EQ(f_.Frame().ActiveBarChild(), nullptr);
  EXPECT_EQ(titles(), (QStringList{"File", "Edit"}));

  // A maximised window adds no title.
  document_->showMaximized();
  // The title is recomputed directly after maximising, without pumping events.
  f_.Frame().UpdateFrameTitle();
  EXPECT_EQ(f_.Frame().windowTitle(), QStringLiteral("Kit MDI"));
}

// No default menus are set here, so the bar built below, two menus and one action, is the frame's
// own set.
TEST_F(KitMDIFrameRouting, TheFrameKeepsItsOwnMenusUntilAWindowBringsOthers) {
  auto* menuBar = new QMenuBar;
  menuBar->addMenu(QStringLiteral("File"));
  menuBar->addMenu(QStringLiteral("View"));
  menuBar->addAction(QStringLiteral("Help"));
  f_.Frame().SetMenuBar(menuBar);
  auto titles = [&] {
    QStringList t;
    for (QAction* a : menuBar->actions()) t << a->text();
    return t;
  };
  const QStringList own{"File", "View", "Help"};
  KitMDIChildWnd* plain = f_.Document(QStringLiteral("Plain"));
  f_.Area().setActiveSubWindow(plain);
  QApplication::processEvents();
  EXPECT_EQ(titles(), own) << "no window brings menus and none were set";
  f_.Frame().ActivateBarChild(barChild_);
  EXPECT_EQ(titles(), own);

  QMenu documentMenu(QStringLiteral("Edit"));
  document_->SetMenus({&documentMenu});
  f_.Area().setActiveSubWindow(document_);
  QApplication::processEvents();
  // The document's menus replace the whole bar rather than adding to it.
  EXPECT_EQ(titles(), QStringList{"Edit"});
  f_.Area().setActiveSubWindow(plain);
  QApplication::processEvents();
  EXPECT_EQ(titles(), own) << "the frame's own menus come back, whole";
}

TEST_F(KitMDIFrameRouting, AWindowThatGoesStopsBeingTheActiveOne) {
  static constexpr int kMemoOnly = 0x8004;
  KitMDIChildWnd* other = f_.Document(QStringLiteral("Other"));
  const auto activate = [&](QMdiSubWindow* w) {
    f_.Area().setActiveSubWindow(w);
    QApplication::processEvents();
  };
  const auto titleAfter = [&](const std::function<void()>& step) {
    step();
    QApplication::processEvents();
    return f_.Frame().windowTitle();
  };

  // A hidden or closed active document: the title and the commands leave it.
  for (const bool deleteOnClose : {false, true}) {
    // The loop first hides the document and then closes it with delete-on-close; in both cases the
    // frame must stop using it for its title and as a command target.
    SCOPED_TRACE(deleteOnClose);
    KitMDIChildWnd* memo = f_.Document(QStringLiteral("Memo"));
    memo->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    memo->Commands().OnCommand(kMemoOnly, [this] { ran_.push_back({"memo", kMemoOnly}); });
    activate(memo);
    EXPECT_EQ(f_.Frame().windowTitle(), QStringLiteral("Kit MDI - Memo"));
    // close() is cast to void only so that both branches of the conditional have the same type.
    EXPECT_EQ(titleAfter([&] { deleteOnClose ? (void)memo->close() : memo->hide(); }).contains("Memo"), false);
    EXPECT_NE(f_.Frame().ActiveFrame(), memo);
    // RunCommand returns false when no target in the chain handles the command, and only memo had
    // kMemoOnly.
    EXPECT_FALSE(f_.Frame().RunCommand(kMemoOnly));
    EXPECT_FALSE(f_.Frame().CommandStateOf(kMemoOnly).enabled);
  }
  EXPECT_TRUE(ran_.empty());

  // A maximised window's title leaves the frame's, and comes back when it is restored.
  activate(document_);
  EXPECT_EQ(titleAfter([&] { document_->showMaximized(); }), QStringLiteral("Kit MDI"));
  EXPECT_EQ(titleAfter([&] { document_->showNormal(); }), QStringLiteral("Kit MDI - Letter"));

  // The active bar window docked back: the document active before it is active again, and named.
  activate(document_);
  // Activating document_ just before the bar window makes it the document to return to.
  f_.Frame().ActivateBarChild(barChild_);
  ASSERT_EQ(f_.Frame().windowTitle(), QStringLiteral("Kit MDI - Tools"));
  // Toggling the active bar window back to its dock bar ends that window; activation returns to
  // document_ and the title names it again.
  EXPECT_EQ(titleAfter([&] { f_.Frame().ToggleMDIChild(bar_); }), QStringLiteral("Kit MDI - Letter"));
  EXPECT_EQ(bar_->DockBar(), f_.Frame().DockBarOf(AFX_IDW_DOCKBAR_LEFT));
  EXPECT_EQ(f_.Frame().ActiveBarChild(), nullptr);
  // other is the one other document in the area; the message tells whether it took the activation
  // instead.
  EXPECT_EQ(f_.Area().currentSubWindow(), document_) << "not " << (other == f_.Area().currentSubWindow());
  EXPECT_EQ(f_.Frame().ActiveFrame(), document_);
}

// The environment member lasts the whole test, around both the saving frame and the loading
// frames.
class KitMDIFrameState : public ::testing::Test {
 protected:
  testing::IsolatedRunEnvironment env_;
};

// The first frame saves one bar in a window at (120,80) and one docked bar. Its scope ends before
// any loading, so the later frames get the state from the profile alone.
TEST_F(KitMDIFrameState, ABarWindowIsSavedAndComesBackAtItsPlaceInsideTheArea) {
  QSize barSize;
  {
    MDIFrameFixture f;
    KitControlBar* bar = f.DockedBar(0xE801, QStringLiteral("Tools"));
    f.DockedBar(0xE802, QStringLiteral("Stays"));
    f.Settle();
    f.Frame().MakeMDIChild(bar, -1, -1, CBRS_ALIGN_TOP);
    f.Frame().BarChildOf(bar)->move(120, 80);
    barSize = f.Frame().BarChildOf(bar)->size();
    ASSERT_TRUE(f.Frame().SaveBarState(QStringLiteral("Kit")));
  }
  Profile profile(AppProfileFile());
  bool marked = false;
  // Records are looked up by section name for the first 20 indices; a bar window's record carries
  // both MDIChild=1 and Floating=1.
  for (int i = 0; i < 20; ++i) {
    const std::string section = KitControlBarInfo::SectionName("Kit", i);
    if (profile.GetInt(section, "MDIChild", 0) == 1) {
      marked = true;
      EXPECT_EQ(profile.GetInt(section, "Floating", 0), 1);
    }
  }
  EXPECT_TRUE(marked) << "the bar window's record is marked MDIChild=1";

  // The record is loaded twice: once as saved, and once after its XPos/YPos are rewritten to
  // (5000, 4000), which must be clamped to the viewport's last pixel.
  for (const QPoint& saved : {QPoint(120, 80), QPoint(5000, 4000)}) {
    MDIFrameFixture f;
    KitControlBar* bar = f.DockedBar(0xE801, QStringLiteral("Tools"));
    f.DockedBar(0xE802, QStringLiteral("Stays"));
    if (saved.x() > 1000) {
      // The same record with a place far outside the area.
      Profile edited(AppProfileFile());
      for (int i = 0; i < 20; ++i) {
        const std::string section = KitControlBarInfo::SectionName("Kit", i);
        if (edited.GetInt(section, "MDIChild", 0) == 1) {
          edited.WriteInt(section, "XPos", 5000);
          edited.WriteInt(section, "YPos", 4000);
        }
      }
      ASSERT_TRUE(edited.Save());
    }
    // Loading makes the bar window again at its saved size, while the second bar stays on the left
    // dock bar.
    f.Frame().LoadBarState(QStringLiteral("Kit"));
    f.Settle();
    KitControlBarMDIChildWnd* child = f.Frame().BarChildOf(bar);
    ASSERT_NE(child, nullptr) << saved.x();
    EXPECT_TRUE(child->isVisible());
    const QSize area = f.Area().viewport()->size();
    const QPoint expected = saved.x() > 1000 ? QPoint(area.width() - 1, area.height() - 1) : saved;
    EXPECT_EQ(MDIFrameFixture::PlaceOf(child), expected);
    EXPECT_EQ(child->size(), barSize);
    EXPECT_EQ(f.Frame().GetControlBar(0xE802)->DockBar(), f.Frame().DockBarOf(AFX_IDW_DOCKBAR_LEFT));
  }
}

}  // namespace
}  // namespace ostrane::toolkit
