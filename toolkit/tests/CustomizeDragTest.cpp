#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "testing/TestEnvironment.h"
#include "toolkit/tests/KitTestBars.h"
#include "toolkit/toolbars/KitCustomToolBar.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

using testsupport::FrameFixture;
using testsupport::ID_ABOUT;
using testsupport::ID_OPEN;
using testsupport::ID_PRINT;
using testsupport::ID_SAVE;


// A frame with a manager and two default toolbars on top, each in a row of its own.
class KitCustomizeDragTest : public ::testing::Test {
 protected:
  KitCustomizeDragTest() {
    f_.Frame().SetControlBarManager(&manager_);
    EXPECT_TRUE(manager_.LoadButtonImages(":/toolkit/buttons"));
    first_ = MakeToolBar(0xE800, {ID_OPEN, ID_SAVE, 0, ID_PRINT});
    second_ = MakeToolBar(0xE801, {ID_ABOUT});
    Settle();
  }
  ~KitCustomizeDragTest() override { f_.Frame().SetControlBarManager(nullptr); }

  KitCustomToolBar* MakeToolBar(int id, const std::vector<int>& ids) {
    auto* t = new KitCustomToolBar;
    t->SetToolBarManager(&manager_);
    t->CreateToolBar(0, &f_.Frame(), kToolBarStyle, id, QStringLiteral("Bar %1").arg(id));
    t->SetImages(manager_.Images(), manager_.ImageIds(), manager_.ImageSize());
    t->SetButtons(ids);
    t->EnableDocking(CBRS_ALIGN_ANY);
    f_.Frame().DockControlBar(t, &f_.Top());
    return t;
  }
  void Settle() {
    f_.Settle();
    QApplication::processEvents();
  }
  static QPoint GlobalCentre(const KitCustomToolBar* t, int index) {
    return t->mapToGlobal(t->Button(index)->Rect().center());
  }
  // Drags button `index` of `t` by `offset` (screen pixels) with `modifiers` held at the press.
  void Drag(KitCustomToolBar* t, int index, QPoint offset, Qt::KeyboardModifiers modifiers = {}) {
    const QPoint from = GlobalCentre(t, index);
    QWidget* surface = &f_.Frame();
    testsupport::PressAt(t, from, modifiers);
    testsupport::MoveTo(surface, from + offset / 2);
    testsupport::MoveTo(surface, from + offset);
    testsupport::ReleaseAt(surface, from + offset);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  testing::IsolatedRunEnvironment env_;
  gui::ScopedDurations durations_{testsupport::ToolBarTestDurations()};
  FrameFixture f_{700, 500};
  KitToolBarManager manager_{&f_.Frame()};
  KitCustomToolBar* first_;
  KitCustomToolBar* second_;
};

std::vector<int> Ids(const KitCustomToolBar* t) { return t->ButtonIds(); }

TEST_F(KitCustomizeDragTest, DragsInCustomisationMode) {
  manager_.SetCustomizeMode(true);
  // Reorder: Open dropped past Print.
  Drag(first_, 0, QPoint(23 * 2 + 8 + 4, 0));
  EXPECT_EQ(Ids(first_), (std::vector<int>{ID_SAVE, 0, ID_PRINT, ID_OPEN}));
  EXPECT_EQ(first_->SelectedButton(), 3);  // the dropped button is selected

  // One pixel changes nothing; three to the right put a separator before the button.
  Drag(first_, 3, QPoint(1, 0));
  EXPECT_EQ(Ids(first_), (std::vector<int>{ID_SAVE, 0, ID_PRINT, ID_OPEN}));
  Drag(first_, 3, QPoint(3, 0));
  EXPECT_EQ(Ids(first_), (std::vector<int>{ID_SAVE, 0, ID_PRINT, 0, ID_OPEN}));
  // Three to the left take it away again.
  Drag(first_, 4, QPoint(-3, 0));
  EXPECT_EQ(Ids(first_), (std::vector<int>{ID_SAVE, 0, ID_PRINT, ID_OPEN}));

  // Moved onto the other toolbar, after its button.
  const QPoint toSecond = GlobalCentre(second_, 0) + QPoint(12, 0) - GlobalCentre(first_, 3);
  Drag(first_, 3, toSecond);
  EXPECT_EQ(Ids(first_), (std::vector<int>{ID_SAVE, 0, ID_PRINT}));
  EXPECT_EQ(Ids(second_), (std::vector<int>{ID_ABOUT, ID_OPEN}));
  EXPECT_EQ(second_->SelectedButton(), 1);
  EXPECT_EQ(first_->SelectedButton(), -1);

  // Dropped in empty space: removed.
  Drag(second_, 1, QPoint(150, 250));
  EXPECT_EQ(Ids(second_), (std::vector<int>{ID_ABOUT}));
}

TEST_F(KitCustomizeDragTest, ACtrlCopyIntoEmptySpaceFloatsANewUserToolBarTheOnlyButtonDraggedAwayEndsIt) {
  manager_.SetCustomizeMode(true);
  const QPoint drop = GlobalCentre(first_, 1) + QPoint(150, 250);
  Drag(first_, 1, QPoint(150, 250), Qt::ControlModifier);
  EXPECT_EQ(Ids(first_), (std::vector<int>{ID_OPEN, ID_SAVE, 0, ID_PRINT}));  // the source keeps its button
  auto* made = qobject_cast<KitCustomToolBar*>(f_.Frame().GetControlBar(kFirstUserToolBarId));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Ids(made), (std::vector<int>{ID_SAVE}));
  EXPECT_TRUE(made->IsFloating());
  EXPECT_EQ(made->windowTitle(), QStringLiteral("ToolBar1"));
  EXPECT_TRUE(made->CustomizeMode());
  // Its button lies where the copy was dropped.
  EXPECT_LE((GlobalCentre(made, 0) - drop).manhattanLength(), 4);

  // Its only button moved onto a default toolbar: the user toolbar goes.
  QPointer<KitCustomToolBar> gone(made);
  Drag(made, 0, GlobalCentre(second_, 0) + QPoint(12, 0) - GlobalCentre(made, 0));
  Settle();
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(Ids(second_), (std::vector<int>{ID_ABOUT, ID_SAVE}));
  EXPECT_EQ(f_.Frame().GetControlBar(kFirstUserToolBarId), nullptr);
}

TEST_F(KitCustomizeDragTest, ADropOnTheCustomisationDialogChangesNothing) {
  QWidget dialog(&f_.Frame(), Qt::Tool);
  dialog.setGeometry(QRect(f_.Frame().mapToGlobal(QPoint(300, 200)), QSize(200, 150)));
  dialog.show();
  manager_.SetCustomizeDialog(&dialog);
  manager_.SetCustomizeMode(true);
  Drag(first_, 0, dialog.geometry().center() - GlobalCentre(first_, 0));
  EXPECT_EQ(Ids(first_), (std::vector<int>{ID_OPEN, ID_SAVE, 0, ID_PRINT}));
}

TEST_F(KitCustomizeDragTest, WithNoUserToolBarIdentifierFreeACopyMakesNothingAndBeeps) {
  for (int id = kFirstUserToolBarId; id < kUserToolBarIdEnd; ++id) {
    KitCustomToolBar* t = manager_.CreateUserToolBar();
    ASSERT_NE(t, nullptr);
    t->hide();  // out of the way of the drop
  }
  manager_.SetCustomizeMode(true);
  gui::ScriptedUi ui;
  const int bars = static_cast<int>(f_.Frame().ControlBars().size());
  Drag(first_, 0, QPoint(150, 250), Qt::ControlModifier);
  EXPECT_EQ(static_cast<int>(f_.Frame().ControlBars().size()), bars);
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::Beep).size(), 1u);
  EXPECT_EQ(Ids(first_), (std::vector<int>{ID_OPEN, ID_SAVE, 0, ID_PRINT}));
}

TEST_F(KitCustomizeDragTest, AnAltDragOutsideCustomisationModeDisabledButtonsToo) {
  first_->UpdateButtons();  // no handlers: every button disabled
  ASSERT_TRUE(first_->Button(0)->Is(TBBS_DISABLED));
  const QPoint from = GlobalCentre(first_, 0);
  testsupport::PressAt(first_, from, Qt::AltModifier);
  EXPECT_TRUE(first_->AltDragging());
  EXPECT_EQ(first_->SelectedButton(), 0);
  testsupport::MoveTo(&f_.Frame(), from + QPoint(40, 0));
  testsupport::MoveTo(&f_.Frame(), from + QPoint(23 * 2 + 8 + 4, 0));
  QTest::qWait(20);  // what the drag's start asked of the idle update is done, as a user's drag takes longer
  QSignalSpy idle(&f_.Frame(), &KitFrameWnd::idleUpdate);
  testsupport::ReleaseAt(&f_.Frame(), from + QPoint(23 * 2 + 8 + 4, 0));
  QApplication::processEvents();
  EXPECT_EQ(Ids(first_), (std::vector<int>{ID_SAVE, 0, ID_PRINT, ID_OPEN}));
  // The dropped button learns its command's state without waiting for another click.
  for (QDeadlineTimer deadline(5000); idle.isEmpty() && !deadline.hasExpired();) QTest::qWait(5);
  EXPECT_FALSE(idle.isEmpty());
  EXPECT_TRUE(first_->Button(3)->Is(TBBS_DISABLED));
  EXPECT_FALSE(first_->AltDragging());
  EXPECT_EQ(first_->SelectedButton(), -1);  // neither the dragged nor the dropped button
  EXPECT_FALSE(first_->CustomizeMode());
}

}  // namespace
}  // namespace ostrane::toolkit
