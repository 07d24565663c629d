/*
 * Tests the customisation sheet over a frame whose client is a QTextEdit and whose two default
 * toolbars, Standard and Help, come from definitions held by a KitToolBarManager. Opening the
 * sheet puts the manager and the toolbars into customise mode and disables the client. The tests
 * then drive the sheet's toolbar list, name field, Reset, New and option check boxes, each found
 * by object name, and check both the toolbars and the list. Settle runs the frame's layout,
 * pending events and deferred deletes, so a closed sheet or a deleted toolbar is really gone
 * before it is checked.
 */
#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "testing/TestEnvironment.h"
#include "toolkit/customise/KitCustomizePages.h"
#include "toolkit/customise/KitCustomizeSheet.h"
#include "toolkit/tests/KitTestBars.h"
#include "toolkit/toolbars/KitCustomToolBar.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

using testsupport::FrameFixture;
using testsupport::ID_ABOUT;
using testsupport::ID_OPEN;
using testsupport::ID_PRINT;
using testsupport::ID_SAVE;

// Identifiers of the two default toolbars; user toolbars get identifiers from kFirstUserToolBarId
// up to kUserToolBarIdEnd.
constexpr int kStandard = 0xE800;
constexpr int kHelp = 0xE801;

// A frame with a client widget, two default toolbars and the customisation sheet open.
class KitCustomizePagesTest : public ::testing::Test {
 protected:
  KitCustomizePagesTest() {
    client_ = new QTextEdit;
    f_.Frame().SetClientWidget(client_);
    f_.Frame().SetControlBarManager(&manager_);
    EXPECT_TRUE(manager_.LoadButtonImages(":/toolkit/buttons"));
    manager_.AddToolBarDefinition(kStandard, QStringLiteral("Standard"), {ID_OPEN, 0, ID_SAVE}, CBRS_ALIGN_ANY,
                                  AFX_IDW_DOCKBAR_TOP, 0, true, true);
    manager_.AddToolBarDefinition(kHelp, QStringLiteral("Help"), {ID_ABOUT}, CBRS_ALIGN_ANY, AFX_IDW_DOCKBAR_TOP,
                                  kStandard, true, true);
    manager_.CreateDefaultToolBars();
    Settle();
    // Held in a QPointer because closing the sheet deletes it.
    sheet_ = KitCustomizeSheet::Open(&manager_);
    Settle();
  }
  ~KitCustomizePagesTest() override {
    // A sheet that is still open is deleted here; a closed one has left the pointer null, so
    // nothing is deleted. The manager is detached from the frame afterwards.
    delete sheet_.data();
    f_.Frame().SetControlBarManager(nullptr);
  }
  void Settle() {
    f_.Settle();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  template <class T>
  T* Control(const char* name) {
    // A missing control is reported as a failure that names it.
    T* w = sheet_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QListWidget* List() { return Control<QListWidget>("toolBarList"); }
  QStringList Items() {
    QStringList texts;
    for (int i = 0; i < List()->count(); ++i) texts << List()->item(i)->text();
    return texts;
  }
  KitCustomToolBar* ToolBar(int id) { return qobject_cast<KitCustomToolBar*>(f_.Frame().GetControlBar(id)); }
  // Each list item stores its toolbar's identifier under Qt::UserRole; the matching row becomes
  // current.
  void Select(int id) {
    for (int i = 0; i < List()->count(); ++i)
      if (List()->item(i)->data(Qt::UserRole).toInt() == id) List()->setCurrentRow(i);
  }

  testing::IsolatedRunEnvironment env_;
  gui::ScopedDurations durations_{testsupport::ToolBarTestDurations()};
  FrameFixture f_{700, 500};
  KitToolBarManager manager_{&f_.Frame()};
  QTextEdit* client_;
  QPointer<KitCustomizeSheet> sheet_;
};

TEST_F(KitCustomizePagesTest, OpeningCustomisesAndDisablesTheFrameClosingUndoesIt) {
  EXPECT_TRUE(manager_.CustomizeMode());
  EXPECT_TRUE(manager_.Customizing());
  EXPECT_EQ(manager_.CustomizeDialog(), sheet_.data());
  EXPECT_TRUE(ToolBar(kStandard)->CustomizeMode());
  // Customising disables the client but not the toolbars.
  EXPECT_FALSE(client_->isEnabled());
  EXPECT_TRUE(ToolBar(kStandard)->isEnabled());
  EXPECT_EQ(Items(), (QStringList{"Standard", "Help"}));
  QLabel* listLabel = nullptr;
  for (QLabel* label : sheet_->findChildren<QLabel*>())
    if (label->text() == QStringLiteral("Tool&bars:")) listLabel = label;
  ASSERT_NE(listLabel, nullptr);
  EXPECT_EQ(listLabel->buddy(), List()) << "its shortcut letter leads to the list, and is not shown as '&'";

  // Close ends customising: after Settle the sheet is deleted, and the manager, client and
  // toolbars are back as they were.
  Control<QPushButton>("close")->click();
  Settle();
  EXPECT_TRUE(sheet_.isNull());
  EXPECT_FALSE(manager_.CustomizeMode());
  EXPECT_FALSE(manager_.Customizing());
  EXPECT_EQ(manager_.CustomizeDialog(), nullptr);
  EXPECT_TRUE(client_->isEnabled());
  EXPECT_FALSE(ToolBar(kStandard)->CustomizeMode());
}

TEST_F(KitCustomizePagesTest, TheCheckListShowsAndHidesAndFollowsTheToolBars) {
  QListWidgetItem* help = List()->item(1);
  ASSERT_EQ(help->checkState(), Qt::Checked);
  // Unchecking an item hides its toolbar, and checking it shows the toolbar again.
  help->setCheckState(Qt::Unchecked);
  Settle();
  EXPECT_TRUE(ToolBar(kHelp)->isHidden());
  help->setCheckState(Qt::Checked);
  Settle();
  EXPECT_FALSE(ToolBar(kHelp)->isHidden());

  ToolBar(kStandard)->ShowControlBar(false);  // hidden elsewhere
  Settle();
  EXPECT_EQ(List()->item(0)->checkState(), Qt::Unchecked);

  // A toolbar made elsewhere joins the list in identifier order.
  ASSERT_NE(manager_.CreateUserToolBar(QStringLiteral("Mine")), nullptr);
  Settle();
  EXPECT_EQ(Items(), (QStringList{"Standard", "Help", "Mine"}));
}

TEST_F(KitCustomizePagesTest, RenamingAUserToolBarChangesItsTitleFrameAndItem) {
  KitCustomToolBar* mine = manager_.CreateUserToolBar(QStringLiteral("Mine"));
  mine->SetButtons({ID_SAVE});
  f_.Frame().FloatControlBar(mine, f_.Frame().mapToGlobal(QPoint(200, 200)), CBRS_ALIGN_TOP);
  Settle();
  auto* name = Control<QLineEdit>("toolBarName");
  Select(kStandard);
  EXPECT_FALSE(name->isEnabled());  // default toolbars keep their names
  EXPECT_FALSE(Control<QLabel>("toolBarNameLabel")->isEnabled());
  EXPECT_EQ(Control<QPushButton>("reset")->text(), QStringLiteral("&Reset"));
  Select(kFirstUserToolBarId);
  EXPECT_TRUE(name->isEnabled());
  EXPECT_EQ(name->text(), QStringLiteral("Mine"));
  EXPECT_EQ(Control<QPushButton>("reset")->text(), QStringLiteral("&Delete"));

  // editingFinished is emitted by hand, with the field marked as modified, as a typed edit would
  // leave it.
  name->setText(QStringLiteral("Renamed"));
  name->setModified(true);
  emit name->editingFinished();
  EXPECT_EQ(mine->windowTitle(), QStringLiteral("Renamed"));
  EXPECT_EQ(FrameFixture::FloatingFrame(mine)->windowTitle(), QStringLiteral("Renamed"));
  // The user toolbar is the third item; renaming keeps its check state and its identifier.
  QListWidgetItem* item = List()->item(2);
  EXPECT_EQ(item->text(), QStringLiteral("Renamed"));
  EXPECT_EQ(item->checkState(), Qt::Checked);
  EXPECT_EQ(item->data(Qt::UserRole).toInt(), kFirstUserToolBarId);
}

TEST_F(KitCustomizePagesTest, ResetRestoresADefaultToolBarAndDestroysAUserOne) {
  KitCustomToolBar* standard = ToolBar(kStandard);
  // Removing Open also takes the separator after it, leaving only Save.
  standard->RemoveButton(0);
  ASSERT_EQ(standard->ButtonIds(), (std::vector<int>{ID_SAVE}));
  Select(kStandard);
  // For a default toolbar the button reads Reset and restores the defined buttons.
  Control<QPushButton>("reset")->click();
  EXPECT_EQ(standard->ButtonIds(), (std::vector<int>{ID_OPEN, 0, ID_SAVE}));

  QPointer<KitCustomToolBar> mine = manager_.CreateUserToolBar();
  Settle();
  Select(kFirstUserToolBarId);
  // For a user toolbar the same button reads Delete and destroys the toolbar.
  Control<QPushButton>("reset")->click();
  Settle();
  EXPECT_TRUE(mine.isNull());
  EXPECT_EQ(Items(), (QStringList{"Standard", "Help"}));
  EXPECT_EQ(List()->currentRow(), 1);  // the selection went to the previous one
}

TEST_F(KitCustomizePagesTest, NewFloatsANamedUserToolBarBelowTheTopDockBar) {
  gui::ScriptedUi ui;
  bool customisingMeanwhile = true;
  // The first scripted answer handles the name dialog: OK stays disabled until a name is typed,
  // and customising is off while the dialog is up, as customisingMeanwhile records, then on again
  // afterwards.
  ui.AnswerModal([&](QDialog& d) {
    customisingMeanwhile = manager_.Customizing();
    QPushButton* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());  // not without a name
    d.findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Fresh"));
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
  });
  // The second answer cancels the name dialog of the second New.
  ui.AnswerModal([](QDialog& d) { d.reject(); });
  Control<QPushButton>("new")->click();
  Settle();
  EXPECT_FALSE(customisingMeanwhile);
  EXPECT_TRUE(manager_.Customizing());
  KitCustomToolBar* fresh = ToolBar(kFirstUserToolBarId);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->windowTitle(), QStringLiteral("Fresh"));
  EXPECT_TRUE(fresh->IsFloating());
  // Empty, it still floats at a size that shows its frame's caption and takes a dropped button.
  const int buttonWidth = fresh->ImageSize().width() + 7;
  EXPECT_GE(fresh->width(), 4 * buttonWidth);
  EXPECT_GE(fresh->height(), fresh->ImageSize().height() + 7);
  const KitDockBar& top = f_.Top();
  // Its floating frame sits 5 pixels right of and below the bottom-left corner of the top dock
  // bar.
  EXPECT_EQ(FrameFixture::FloatingFrame(fresh)->pos(), top.mapToGlobal(QPoint(0, top.height())) + QPoint(5, 5));
  EXPECT_EQ(Items(), (QStringList{"Standard", "Help", "Fresh"}));
  EXPECT_FALSE(sheet_.isNull());  // this form of the pages stays open

  Control<QPushButton>("new")->click();  // cancelled: nothing new
  Settle();
  EXPECT_EQ(ToolBar(kFirstUserToolBarId + 1), nullptr);
}

TEST_F(KitCustomizePagesTest, WithNoUserToolBarIdentifierFreeNewMakesNothingAndBeeps) {
  // Takes every user toolbar identifier, so New has none left.
  for (int id = kFirstUserToolBarId; id < kUserToolBarIdEnd; ++id) ASSERT_NE(manager_.CreateUserToolBar(), nullptr);
  Settle();
  const int bars = static_cast<int>(f_.Frame().ControlBars().size());
  gui::ScriptedUi ui;
  ui.AnswerModal([](QDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("One too many"));
    d.accept();
  });
  Control<QPushButton>("new")->click();
  Settle();
  EXPECT_EQ(static_cast<int>(f_.Frame().ControlBars().size()), bars);
  // The name is accepted but no toolbar is made; the only sign is one beep, and customising goes
  // on.
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::Beep).size(), 1u);
  EXPECT_TRUE(manager_.Customizing());
}

TEST_F(KitCustomizePagesTest, OptionsActAtOnceAreAnnouncedAndAppliedAgainOnClose) {
  auto* page = sheet_->findChild<KitCustomizePage*>(QStringLiteral("optionsPage"));
  ASSERT_NE(page, nullptr);
  // The page announces the cool-look and large-button changes, in that order, but not the tool-tip
  // one.
  QSignalSpy changing(page, &KitCustomizePage::toolBarStyleChanging);
  Control<QCheckBox>("coolLook")->click();
  EXPECT_TRUE(manager_.CoolLook());
  EXPECT_EQ(ToolBar(kStandard)->GetExtendedBarStyle() & 0x300u, 0x300u);
  Control<QCheckBox>("largeButtons")->click();
  EXPECT_TRUE(manager_.LargeButtons());
  Control<QCheckBox>("toolTips")->click();
  EXPECT_FALSE(manager_.ToolTips());
  // Turning tool tips off also clears CBRS_TOOLTIPS from the toolbar's style.
  EXPECT_EQ(ToolBar(kStandard)->GetBarStyle() & CBRS_TOOLTIPS, 0u);
  ASSERT_EQ(changing.size(), 2);
  EXPECT_EQ(changing[0][0].toInt(), kCoolLookChanging);
  EXPECT_EQ(changing[1][0].toInt(), kLargeButtonsChanging);

  // Closing applies the page's options again, so the cool look chosen on the page wins over this
  // later change.
  manager_.SetCoolLook(false);  // changed behind the page's back
  Control<QPushButton>("close")->click();
  EXPECT_TRUE(manager_.CoolLook());
}

TEST_F(KitCustomizePagesTest, ACancelledSheetDoesNotApplyTheOptionsAgain) {
  // Cancelling the sheet ends customising and re-enables the client as Close does, but leaves the
  // manager's later cool-look change standing.
  Control<QCheckBox>("coolLook")->click();
  manager_.SetCoolLook(false);
  KitCustomizeSheet* sheet = sheet_.data();
  ASSERT_NE(sheet, nullptr);
  sheet->reject();
  Settle();
  EXPECT_FALSE(manager_.CoolLook());
  EXPECT_FALSE(manager_.CustomizeMode());
  EXPECT_TRUE(client_->isEnabled());
}

}  // namespace
}  // namespace ostrane::toolkit
