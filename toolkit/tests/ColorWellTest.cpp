/*
 * Checks the colour well at three levels: the plain MoveInWell step on a WellGrid, with no widget;
 * the KitColorWell widget's cell geometry, hit testing, selection, custom cell and focus order;
 * and how the KitPopupColorWell pop-up closes and passes the other-colour request to its owner.
 * Widget tests build their wells from WellSetup, a 4 by 2 palette of 10-pixel cells. A closed
 * pop-up deletes itself through deferred deletion, so the fixture watches it with a QPointer and
 * the tests flush DeferredDelete events before checking that it is gone.
 */
#include "platform/gui/ScriptedUi.h"
#include "toolkit/controls/KitColorWell.h"
#include "toolkit/controls/KitOwnerDrawButton.h"
#include "toolkit/controls/KitPopupColorWell.h"
#include "toolkit/controls/WellNavigation.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

// ---- Key moves, without Qt ------------------------------------------------------------------

TEST(KitColorWellKeys, MovesWrapAndPassThroughTheCustomCell) {
  // Four columns by three rows; the last member is the custom cell, one row below the grid in
  // column 3, which moves reach only when the custom flag is true.
  const WellGrid plain{4, 3, false, {3, 3}};
  const WellGrid custom{4, 3, true, {3, 3}};
  // Left and Right walk the cells in reading order and wrap across rows: {0,1} Left lands on
  // {3,0}, and {0,0} Left wraps to {3,2}, or to the custom cell {3,3} when there is one, which
  // sits after the last cell in that order. Up and Down stay in their column and wrap over the
  // rows; column 3 of the custom grid passes through the custom cell, as in {3,2} Down to {3,3}
  // and on to {3,0}, while columns such as 1 and 2 wrap straight round, as in {1,2} Down to {1,0}.
  const struct {
    const WellGrid* grid;
    WellCell from;
    WellKey key;
    WellCell to;
  } moves[] = {
      {&plain, {1, 1}, WellKey::Left, {0, 1}},   {&plain, {0, 1}, WellKey::Left, {3, 0}},
      {&plain, {0, 0}, WellKey::Left, {3, 2}},   {&custom, {0, 0}, WellKey::Left, {3, 3}},
      {&custom, {3, 3}, WellKey::Left, {3, 2}},  {&plain, {3, 0}, WellKey::Right, {0, 1}},
      {&plain, {3, 2}, WellKey::Right, {0, 0}},  {&custom, {3, 2}, WellKey::Right, {3, 3}},
      {&custom, {3, 3}, WellKey::Right, {0, 0}}, {&plain, {2, 1}, WellKey::Up, {2, 0}},
      {&plain, {2, 0}, WellKey::Up, {2, 2}},     {&custom, {3, 0}, WellKey::Up, {3, 3}},
      {&custom, {2, 0}, WellKey::Up, {2, 2}},    {&custom, {3, 3}, WellKey::Up, {3, 2}},
      {&plain, {2, 1}, WellKey::Down, {2, 2}},   {&plain, {2, 2}, WellKey::Down, {2, 0}},
      {&custom, {3, 2}, WellKey::Down, {3, 3}},  {&custom, {1, 2}, WellKey::Down, {1, 0}},
      {&custom, {3, 3}, WellKey::Down, {3, 0}},
  };
  for (const auto& m : moves) {
    const WellCell to = MoveInWell(*m.grid, m.from, m.key);
    EXPECT_EQ(to, m.to) << "from " << m.from.column << "," << m.from.row << " key " << static_cast<int>(m.key)
                        << " custom " << m.grid->custom << " got " << to.column << "," << to.row;
  }
}

// ---- The well ----------------------------------------------------------------------------------

ColorWellSetup WellSetup(bool custom) {
  // Colours are listed row by row, so a cell's palette index is row * 4 + column: {1,1} is 5,
  // cyan, and {2,1} is 6, magenta.
  ColorWellSetup s;
  s.columns = 4;
  s.rows = 2;
  s.cellSize = QSize(10, 10);
  s.customAllowed = custom;
  s.colors = {Qt::black, Qt::white, Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow};
  return s;
}

TEST(KitColorWell, GeometryHitTestWithOnePixelOfToleranceAndKeys) {
  KitColorWell well(WellSetup(true));
  well.show();
  // Cells 10 wide with 2 pixels between them, inside margins of 4.
  EXPECT_EQ(well.CellRect({1, 1}), QRect(16, 16, 10, 10));
  EXPECT_EQ(well.PaletteIndex({2, 1}), 6);
  // Cell {1,1} covers 16 to 25 on both axes, so (15,15) and (26,20), one pixel outside it, still
  // hit it, as does (3,3), one pixel before cell {0,0} at 4; (2,2), two pixels out, hits nothing.
  const struct {
    QPoint at;
    std::optional<WellCell> cell;
  } hits[] = {{{16, 16}, WellCell{1, 1}}, {{15, 15}, WellCell{1, 1}}, {{26, 20}, WellCell{1, 1}},
              {{3, 3}, WellCell{0, 0}},   {{2, 2}, std::nullopt},     {{60, 60}, std::nullopt}};
  for (const auto& h : hits) EXPECT_EQ(well.HitTest(h.at), h.cell) << h.at.x() << "," << h.at.y();

  QSignalSpy chosen(&well, &KitColorWell::colorChosen);
  QTest::mouseClick(&well, Qt::LeftButton, {}, QPoint(15, 26));  // 1 pixel left of and below cell (1, 1)
  EXPECT_EQ(well.Selected(), (WellCell{1, 1}));
  // A click both selects and chooses, so colorChosen arrives once, carrying the clicked cell's
  // colour.
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0][0].value<QColor>(), QColor(Qt::cyan));
  QTest::keyClick(&well, Qt::Key_Right);
  EXPECT_EQ(well.Selected(), (WellCell{2, 1}));
  EXPECT_EQ(well.GetColor(), QColor(Qt::magenta));
  EXPECT_EQ(chosen.size(), 1);  // a key move is not a choice
}

TEST(KitColorWell, AMissingColourShowsTheCustomCellAndNarrowsTheButtonOnce) {
  KitColorWell well(WellSetup(true));
  well.show();
  const int width = well.OtherButton()->width();
  well.SetColor(Qt::blue);
  EXPECT_EQ(well.Selected(), (WellCell{0, 1}));
  EXPECT_FALSE(well.CustomColorSet());

  // A colour absent from the palette selects the custom cell and becomes its colour; the first
  // time, the other button loses 12 pixels, so the custom cell fits beside it without overlap and
  // can be hit.
  well.SetColor(QColor(1, 2, 3));
  EXPECT_TRUE(well.CustomColorSet());
  EXPECT_EQ(well.Selected(), well.CustomCell());
  EXPECT_EQ(well.GetColor(), QColor(1, 2, 3));
  EXPECT_EQ(well.OtherButton()->width(), width - 12);
  EXPECT_FALSE(well.OtherButton()->geometry().intersects(well.CellRect(well.CustomCell())));
  EXPECT_EQ(well.HitTest(well.CellRect(well.CustomCell()).center()), well.CustomCell());

  well.SetColor(QColor(4, 5, 6));  // the same cell again, the button as it is
  EXPECT_EQ(well.Selected(), well.CustomCell());
  EXPECT_EQ(well.GetColor(), QColor(4, 5, 6));
  EXPECT_EQ(well.OtherButton()->width(), width - 12);

  // With no custom cell allowed, an unknown colour leaves the earlier selection, red at {2,0}, in
  // place.
  KitColorWell plain(WellSetup(false));
  plain.SetColor(Qt::red);
  plain.SetColor(QColor(1, 2, 3));
  EXPECT_EQ(plain.Selected(), (WellCell{2, 0}));
  EXPECT_FALSE(plain.CustomColorSet());
}

TEST(KitColorWell, HotTrackingFollowsTheMouseWithoutChoosingTabGoesToTheButtonAndOn) {
  QWidget dialog;
  ColorWellSetup setup = WellSetup(true);
  setup.hotTracking = true;
  auto* well = new KitColorWell(setup, &dialog);
  auto* after = new QLineEdit(&dialog);
  // Placed below the well so the two widgets do not overlap.
  after->move(0, 120);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The dialog is made active so that setFocus and the Tab keys move keyboard focus, which
  // QApplication::focusWidget then reports.
  QApplication::setActiveWindow(&dialog);
  QSignalSpy chosen(well, &KitColorWell::colorChosen);
  QTest::mouseMove(well, well->CellRect({3, 1}).center());
  // Under a real X server the pointer's move comes back as an event later.
  (void)QTest::qWaitFor([&] { return well->Selected() == WellCell{3, 1}; }, 2000);
  EXPECT_EQ(well->Selected(), (WellCell{3, 1}));
  EXPECT_TRUE(chosen.isEmpty());

  well->setFocus();
  // Tab goes from the well to its own other button and then to the next widget in the dialog;
  // Backtab retraces both steps.
  QTest::keyClick(well, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), well->OtherButton());
  QTest::keyClick(well->OtherButton(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  QTest::keyClick(after, Qt::Key_Backtab);
  QTest::keyClick(well->OtherButton(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), well);
}

// ---- The pop-up ------------------------------------------------------------------------------

class PressCounter : public QWidget {
 public:
  // Counts presses and keeps the local point of the last one, to show that a press outside the
  // pop-up is passed on once and to the right place.
  int presses = 0;
  QPoint last;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    ++presses;
    last = e->position().toPoint();
  }
};

class KitPopupColorWellTest : public ::testing::Test {
 protected:
  KitPopupColorWellTest() {
    window.setGeometry(100, 100, 400, 300);
    owner = new PressCounter;
    owner->setParent(&window);
    owner->setGeometry(10, 10, 40, 20);
    beneath = new PressCounter;
    beneath->setParent(&window);
    beneath->setGeometry(250, 200, 100, 60);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    // Made with owner as its owner and placed just under it, 20 pixels being the owner's height.
    well = new KitPopupColorWell(WellSetup(true), owner);
    popup = well;
    well->move(owner->mapToGlobal(QPoint(0, 20)));
    well->show();
  }
  // Once the pop-up has deleted itself, the QPointer is null and this deletes nothing.
  ~KitPopupColorWellTest() override { delete popup.data(); }
  // A press on the pop-up at a screen point, as Qt delivers presses outside a pop-up.
  void PressAt(QPoint global) {
    QTest::mousePress(well, Qt::LeftButton, {}, well->mapFromGlobal(global));
  }

  QWidget window;
  PressCounter* owner;
  PressCounter* beneath;
  KitPopupColorWell* well;  // valid while `popup` is not null
  QPointer<KitPopupColorWell> popup;
};

TEST_F(KitPopupColorWellTest, APressOutsideClosesItAndReachesTheWidgetBeneathOnce) {
  const QPoint global = beneath->mapToGlobal(QPoint(30, 20));
  PressAt(global);
  EXPECT_FALSE(well->isVisible());
  EXPECT_EQ(beneath->presses, 1);
  EXPECT_EQ(beneath->last, QPoint(30, 20));
  // Flushing deferred deletes removes the closed pop-up; the count staying at 1 shows the press
  // was not delivered a second time.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popup.isNull());
  EXPECT_EQ(beneath->presses, 1);
}

TEST_F(KitPopupColorWellTest, APressInsideTheOwnerIsIgnoredEscapeCloses) {
  // A press on the owner neither closes the pop-up nor reaches the owner.
  PressAt(owner->mapToGlobal(QPoint(5, 5)));
  EXPECT_TRUE(well->isVisible());
  EXPECT_EQ(owner->presses, 0);
  QTest::keyClick(well, Qt::Key_Escape);
  EXPECT_FALSE(well->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popup.isNull());
}

TEST_F(KitPopupColorWellTest, ReturnAndSpaceChooseTheOtherButtonAsksTheOwnerOnlyWhileItLives) {
  QSignalSpy chosen(well, &KitColorWell::colorChosen);
  // Return and Space each emit colorChosen, two signals in all, the first carrying white after the
  // Right move.
  QTest::keyClick(well, Qt::Key_Right);
  QTest::keyClick(well, Qt::Key_Return);
  QTest::keyClick(well, Qt::Key_Space);
  ASSERT_EQ(chosen.size(), 2);
  EXPECT_EQ(chosen[0][0].value<QColor>(), QColor(Qt::white));

  // The request goes to the owner once the pop-up has closed; an owner gone by then gets none.
  well->OtherButton()->click();
  EXPECT_FALSE(well->isVisible());
  // The owner is deleted before events run, so its request has no one to reach; processing events
  // must still let the pop-up delete itself.
  delete owner;
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popup.isNull());
}

TEST_F(KitPopupColorWellTest, TheOtherButtonHasTheOwnerRunTheColourDialog) {
  // With a KitWellButton as owner, the button's colour shows what the colour dialog returned.
  KitWellButton button(&window);
  auto* other = new KitPopupColorWell(WellSetup(true), &button);
  other->show();
  gui::ScriptedUi ui;
  // The scripted answer sets (9,8,7) in the colour dialog and accepts it.
  ui.AnswerModal([](QDialog& d) {
    dynamic_cast<QColorDialog&>(d).setCurrentColor(QColor(9, 8, 7));
    d.accept();
  });
  other->OtherButton()->click();
  EXPECT_EQ(ui.Calls().size(), 0u);  // not before the pop-up is gone
  QCoreApplication::processEvents();
  EXPECT_EQ(button.GetColor(), QColor(9, 8, 7));
}

}  // namespace
}  // namespace ostrane::toolkit
