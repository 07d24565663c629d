/*
 * Tests KitToolBarManager and KitCustomToolBar together inside a FrameFixture frame.
 * ToolBarFixture installs the manager on the frame and loads its button images, then runs each
 * test in an isolated environment with test durations. MakeToolBar builds toolbars styled from the
 * manager's cool-look and tooltip switches, gives them the manager's images and docks them on top.
 * Commands reach handlers registered through Frame().Commands(), and button states follow update
 * handlers, idle updates or UpdateButtons(). The manager reports bar events through its barNotify
 * signal, which tests record with QSignalSpy and read as bar id then event code.
 */
#include "platform/diag/Profile.h"
#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "platform/gui/SystemColors.h"
#include "testing/TestEnvironment.h"
#include "toolkit/state/AppProfile.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/state/KitControlBarInfo.h"
#include "toolkit/tests/KitTestBars.h"
#include "toolkit/toolbars/KitCustomToolBar.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QToolTip>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ostrane::toolkit {
namespace {

using testsupport::FrameFixture;
using testsupport::ID_ABOUT;
using testsupport::ID_OPEN;
using testsupport::ID_PRINT;
using testsupport::ID_SAVE;

// A command used in the style map below as a check-box button.
constexpr int ID_WATCH = 0x8003;

class ToolBarFixture : public ::testing::Test {
 protected:
  // The manager is installed on the frame before images are loaded. A failed load is only an
  // EXPECT, so the test still runs.
  ToolBarFixture() {
    f_.Frame().SetControlBarManager(&manager_);
    EXPECT_TRUE(manager_.LoadButtonImages(":/toolkit/buttons"));
  }
  // The destructor body runs before any member is destroyed, and manager_ goes first. The frame's
  // pointer to it is therefore dropped before it disappears.
  ~ToolBarFixture() override { f_.Frame().SetControlBarManager(nullptr); }

  KitFrameWnd& Frame() { return f_.Frame(); }
  // A toolbar of kind T with the manager's images and `ids`, docked on top.
  template <class T = KitCustomToolBar>
  T* MakeToolBar(int id, const std::vector<int>& ids) {
    auto* t = new T;
    t->SetToolBarManager(&manager_);
    // The border style is set only while the manager's cool look is on, and the tooltip bit only
    // while its tooltips are on. This way the bar starts as the manager's switches say.
    t->CreateToolBar(manager_.CoolLook() ? KBS_COOL_BORDERS | KBS_GRIPPER : 0, &Frame(),
                     kToolBarStyle | (manager_.ToolTips() ? CBRS_TOOLTIPS : 0u), id,
                     QStringLiteral("Bar %1").arg(id));
    t->SetImages(manager_.Images(), manager_.ImageIds(), manager_.ImageSize());
    t->SetButtons(ids);
    Frame().DockControlBar(t, &f_.Top());
    return t;
  }
  void Settle() {
    f_.Settle();
    // The extra event pass delivers anything still posted once the fixture has settled.
    QApplication::processEvents();
  }
  // The rectangle is in toolbar coordinates, which is what the QTest calls on the toolbar expect.
  static QPoint CentreOf(const KitCustomToolBar* t, int index) { return t->Button(index)->Rect().center(); }
  static void Click(KitCustomToolBar* t, int index) {
    QTest::mouseClick(t, Qt::LeftButton, {}, CentreOf(t, index));
  }

  testing::IsolatedRunEnvironment env_;
  gui::ScopedDurations durations_{testsupport::ToolBarTestDurations()};
  FrameFixture f_{600, 400};
  // Members are built in the order they are declared. f_ therefore exists before manager_ is given
  // its frame.
  KitToolBarManager manager_{&f_.Frame()};
};

std::vector<int> Ids(const KitCustomToolBar* t) { return t->ButtonIds(); }

// A move without buttons delivered to the toolbar itself, so that the pointer of a real X server does not interfere.
void HoverOver(QWidget* w, const QPoint& at) {
  // The event is sent straight to the widget with no buttons held, so it is handled before
  // sendEvent returns.
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

// ---- Manager --------------------------------------------------------------------------------

using KitToolBarManagerTest = ToolBarFixture;

TEST_F(KitToolBarManagerTest, SwitchesAreSavedEvenUnchangedAndCoolLookOffClearsItOnLoad) {
  // Saving writes all three switches even at their starting values: tooltips on, cool look and
  // large buttons off.
  manager_.SaveState("Tolm");
  Profile saved(AppProfileFile());
  EXPECT_EQ(saved.GetRaw("Tolm-ToolBarManager", "ToolTips"), "1");
  EXPECT_EQ(saved.GetRaw("Tolm-ToolBarManager", "CoolLook"), "0");
  EXPECT_EQ(saved.GetRaw("Tolm-ToolBarManager", "LargeButtons"), "0");

  KitCustomToolBar* t = MakeToolBar(0xE800, {ID_OPEN, ID_SAVE});
  manager_.SetCoolLook(true, KBS_COOL_BORDERS | KBS_GRIPPER);
  // Turning the cool look on with both styles sets both 0x300 bits of the bar's extended style.
  EXPECT_EQ(t->GetExtendedBarStyle() & 0x300u, 0x300u);
  Profile profile(AppProfileFile());
  profile.WriteInt("Tolm-ToolBarManager", "CoolLook", 0);
  profile.WriteInt("Tolm-ToolBarManager", "ToolTips", 0);
  ASSERT_TRUE(profile.Save());
  // Loading the edited profile switches the cool look and tooltips off on the existing bar. The
  // bar stays with this manager and is the only one: no default toolbars are added because one
  // already exists.
  manager_.LoadState("Tolm");
  EXPECT_FALSE(manager_.CoolLook());
  EXPECT_EQ(t->GetExtendedBarStyle() & 0x300u, 0u);
  EXPECT_EQ(t->GetBarStyle() & CBRS_TOOLTIPS, 0u);
  EXPECT_EQ(t->ToolBarManager(), &manager_);
  EXPECT_EQ(manager_.ToolBars().size(), 1);  // toolbars there: no default ones made
}

TEST_F(KitToolBarManagerTest, DefaultToolBarsFollowTheirDefinitions) {
  // The arguments after the title are the buttons (0 for a separator), the alignment, the dock
  // bar, the bar to follow, a docked flag and a visible flag. The four definitions differ in
  // exactly one of these.
  manager_.AddToolBarDefinition(0xE800, "Main", {ID_OPEN, ID_SAVE, 0, ID_PRINT}, CBRS_ALIGN_ANY, AFX_IDW_DOCKBAR_TOP, 0,
                                true, true);
  manager_.AddToolBarDefinition(0xE801, "Beside", {ID_ABOUT}, CBRS_ALIGN_ANY, AFX_IDW_DOCKBAR_TOP, 0xE800, true, true);
  manager_.AddToolBarDefinition(0xE802, "Hidden", {ID_ABOUT}, CBRS_ALIGN_ANY, AFX_IDW_DOCKBAR_BOTTOM, 0, true, false);
  manager_.AddToolBarDefinition(0xE803, "Loose", {ID_OPEN}, CBRS_ALIGN_ANY, AFX_IDW_DOCKBAR_TOP, 0, false, true);
  QSignalSpy notes(&manager_, &KitToolBarManager::barNotify);
  manager_.LoadState("Tolm");  // no toolbars yet: the default ones are made
  Settle();
  auto* main = qobject_cast<KitCustomToolBar*>(Frame().GetControlBar(0xE800));
  auto* beside = qobject_cast<KitCustomToolBar*>(Frame().GetControlBar(0xE801));
  auto* hidden = qobject_cast<KitCustomToolBar*>(Frame().GetControlBar(0xE802));
  auto* loose = qobject_cast<KitCustomToolBar*>(Frame().GetControlBar(0xE803));
  ASSERT_TRUE(main && beside && hidden && loose);
  EXPECT_EQ(main->GetBarStyle() & ~CBRS_ALIGN_ANY & ~CBRS_BORDER_ANY,
            CBRS_SIZE_DYNAMIC | CBRS_FLYBY | CBRS_TOOLTIPS);
  EXPECT_EQ(main->windowTitle(), "Main");
  EXPECT_EQ(Ids(main), (std::vector<int>{ID_OPEN, ID_SAVE, 0, ID_PRINT}));
  // Three 23-pixel buttons plus one 8-pixel separator give 3 * 23 + 8 = 77 wide, at 22 high.
  EXPECT_EQ(main->size(), QSize(3 * 23 + 8, 22));
  EXPECT_EQ(beside->DockBar(), &f_.Top());
  EXPECT_EQ(beside->y(), main->y());  // the same row, after it
  EXPECT_GT(beside->x(), main->x());
  EXPECT_TRUE(hidden->isHidden());
  EXPECT_TRUE(loose->IsFloating());
  int created = 0, hiddenNotes = 0;
  // Each note carries the bar id first and the event code second.
  for (const auto& n : notes) {
    if (n.at(1).toInt() == kBarCreated) ++created;
    if (n.at(1).toInt() == kBarHidden && n.at(0).toInt() == 0xE802) ++hiddenNotes;
  }
  // One creation note per definition, and exactly one hidden note, for the bar defined invisible.
  EXPECT_EQ(created, 4);
  EXPECT_EQ(hiddenNotes, 1);
}

TEST_F(KitToolBarManagerTest, UserToolBarsTakeTheLowestFreeIdentifierUntilTheRangeIsUsedUp) {
  KitCustomToolBar* first = manager_.CreateUserToolBar();
  ASSERT_NE(first, nullptr);
  // The first user toolbar takes the first id of the 0xE820 to 0xE8FF range and a numbered default
  // title.
  EXPECT_EQ(first->BarId(), 0xE820);
  EXPECT_EQ(first->windowTitle(), "ToolBar1");
  EXPECT_EQ(manager_.CreateUserToolBar("Mine")->windowTitle(), "Mine");
  // Two bars are made above, and this loop makes 222 more, 224 in all. That fills the whole range,
  // so the next request gets null.
  for (int i = 2; i < 224; ++i) ASSERT_NE(manager_.CreateUserToolBar(), nullptr) << i;
  EXPECT_EQ(manager_.CreateUserToolBar(), nullptr);  // 224 made: 0xE820 .. 0xE8FF
  delete first;
  // Deleting the first bar frees 0xE820, which is again the lowest free id.
  KitCustomToolBar* again = manager_.CreateUserToolBar();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->BarId(), 0xE820);
}

TEST_F(KitToolBarManagerTest, FailedImageLoadsLeaveTheImagesAndLargeButtonsAsTheyWere) {
  const qint64 before = manager_.Images().cacheKey();
  EXPECT_FALSE(manager_.LoadButtonImages(":/toolkit/missing"));
  // An unchanged cache key shows the pixmap was not touched by the failed load. The ids still come
  // from the earlier load.
  EXPECT_EQ(manager_.Images().cacheKey(), before);
  EXPECT_EQ(manager_.ImageIds(), (std::vector<int>{ID_OPEN, ID_SAVE, ID_PRINT, ID_ABOUT}));
  // The small images load even though the large ones do not. Switching to large buttons then fails
  // and leaves the flag off.
  ASSERT_TRUE(manager_.LoadButtonImages(":/toolkit/buttons", ":/toolkit/missing-large"));
  EXPECT_FALSE(manager_.SetLargeButtons(true));
  EXPECT_FALSE(manager_.LargeButtons());
}

TEST_F(KitToolBarManagerTest, LargeButtonsTakeTheLargeImagesAndResizeEveryToolBar) {
  // Large images of our own: 24 x 22 each, for the same commands.
  const QString large = QString::fromStdString((env_.root() / "large").string());
  QImage picture(4 * 24, 22, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  ASSERT_TRUE(picture.save(large + ".bmp", "BMP"));
  QFile resource(large + ".toolbar");
  ASSERT_TRUE(resource.open(QIODevice::WriteOnly));
  // The resource is written as little-endian 16-bit words: 1, the image width, the image height,
  // the count, then one id per image. This is the same layout the toolbar resource parser reads.
  for (int word : {1, 24, 22, 4, ID_OPEN, ID_SAVE, ID_PRINT, ID_ABOUT})
    resource.write(QByteArray(1, static_cast<char>(word & 0xFF)).append(static_cast<char>(word >> 8)));
  resource.close();
  ASSERT_TRUE(manager_.LoadButtonImages(":/toolkit/buttons", large));
  KitCustomToolBar* t = MakeToolBar(0xE800, {ID_OPEN, 0, ID_SAVE});
  Settle();
  // Small buttons measure 23 + 8 + 23 = 54 by 22.
  EXPECT_EQ(t->size(), QSize(23 + 8 + 23, 22));
  ASSERT_TRUE(manager_.SetLargeButtons(true));
  Settle();
  EXPECT_EQ(manager_.ImageSize(), QSize(24, 22));
  // A 24 x 22 image makes a 31 x 29 button, the same 7-pixel margin each way as 16 x 15 to 23 x
  // 22. The separator becomes (24 + 8) / 3 = 10, so 31 + 10 + 31 = 72 wide.
  EXPECT_EQ(t->size(), QSize(31 + (24 + 8) / 3 + 31, 29));
  ASSERT_TRUE(manager_.SetLargeButtons(false));
  Settle();
  EXPECT_EQ(t->size(), QSize(23 + 8 + 23, 22));
}

TEST_F(KitToolBarManagerTest, ToolBarUnderARectangleAndResetDefinition) {
  manager_.AddToolBarDefinition(0xE800, "Main", {ID_OPEN, ID_SAVE}, CBRS_ALIGN_ANY, AFX_IDW_DOCKBAR_TOP, 0, true, true);
  manager_.CreateDefaultToolBars();
  auto* t = qobject_cast<KitCustomToolBar*>(Frame().GetControlBar(0xE800));
  ASSERT_NE(t, nullptr);
  Settle();
  // A small global rectangle inside the bar finds it, and one far from any bar finds nothing.
  const QRect over(t->mapToGlobal(QPoint(5, 5)), QSize(2, 2));
  EXPECT_EQ(manager_.ToolBarAt(over), t);
  EXPECT_EQ(manager_.ToolBarAt(QRect(Frame().mapToGlobal(QPoint(300, 300)), QSize(2, 2))), nullptr);
  t->SetButtons({ID_PRINT});
  // Resetting returns the definition with its original buttons, whatever the bar now shows. An id
  // without a definition gives null.
  const ToolBarDefinition* d = manager_.ResetToolBar(0xE800);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->buttons, (std::vector<int>{ID_OPEN, ID_SAVE}));
  EXPECT_EQ(manager_.ResetToolBar(0xE801), nullptr);
}

// A program's own kind of toolbar, which its manager makes in place of the toolkit's.
class OwnToolBar : public KitCustomToolBar {};
class OwnKindManager : public KitToolBarManager {
 public:
  using KitToolBarManager::KitToolBarManager;

 protected:
  // The three ways of making a toolbar in the test below all come through this override, so each
  // gives an OwnToolBar.
  KitCustomToolBar* NewToolBarObject() const override { return new OwnToolBar; }
};

TEST_F(KitToolBarManagerTest, AProgramsManagerMakesItsOwnKindOfToolBar) {
  OwnKindManager own(&Frame());
  Frame().SetControlBarManager(&own);
  own.AddToolBarDefinition(0xE800, "Main", {ID_OPEN}, CBRS_ALIGN_ANY, AFX_IDW_DOCKBAR_TOP, 0, true, true);
  own.CreateDefaultToolBars();
  KitControlBarInfo record;
  record.barId = 0xE821;
  record.typeId = kCustomToolBarTypeId;
  const std::vector<ControlBar*> made = {Frame().GetControlBar(0xE800), own.CreateUserToolBar(),
                                         own.CreateMissingBar(record)};
  for (ControlBar* bar : made) {
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(dynamic_cast<OwnToolBar*>(bar), nullptr) << bar->BarId();
  }
  // The fixture's manager is put back before the local one is destroyed at the end of the test.
  Frame().SetControlBarManager(&manager_);
}

// ---- Toolbars ---------------------------------------------------------------------------------

using KitCustomToolBarTest = ToolBarFixture;

// Removing a button also drops a separator it would leave first, last or next to another
// separator. Removing a separator drops only that one.
TEST_F(KitCustomToolBarTest, RemovingAButtonTakesTheSeparatorItLeavesOver) {
  const struct {
    std::vector<int> ids;
    int index;
    std::vector<int> left;
  } cases[] = {
      {{ID_OPEN, 0, ID_SAVE}, 0, {ID_SAVE}},                      // the new first is a separator
      {{ID_OPEN, 0, ID_SAVE}, 2, {ID_OPEN}},                      // now ends in a separator
      {{ID_OPEN, 0, ID_SAVE, 0, ID_PRINT}, 2, {ID_OPEN, 0, ID_PRINT}},  // two separators meet
      {{ID_OPEN, ID_SAVE, ID_PRINT}, 1, {ID_OPEN, ID_PRINT}},
      {{ID_OPEN, 0, 0, ID_SAVE}, 1, {ID_OPEN, 0, ID_SAVE}},       // removing a separator
      {{ID_OPEN}, 0, {}},                                         // a default toolbar stays, empty
  };
  KitCustomToolBar* t = MakeToolBar(0xE800, {});
  for (const auto& c : cases) {
    t->SetButtons(c.ids);
    t->RemoveButton(c.index);
    EXPECT_EQ(Ids(t), c.left) << "removing " << c.index << " of " << c.ids.size();
  }
  QApplication::processEvents();
  // A bar with an id outside the user range stays in the frame even when it is empty.
  EXPECT_EQ(Frame().GetControlBar(0xE800), t);
}

TEST_F(KitCustomToolBarTest, AUserToolBarEmptiedByItsOwnHandlerGoesAfterTheHandler) {
  QPointer<KitCustomToolBar> user = manager_.CreateUserToolBar();
  user->SetButtons({ID_OPEN});
  Frame().DockControlBar(user, &f_.Top());
  Settle();
  QSignalSpy notes(&manager_, &KitToolBarManager::barNotify);
  bool stillThere = false;
  Frame().Commands().OnCommand(ID_OPEN, [&] {
    user->RemoveButton(0);
    stillThere = !user.isNull();
  });
  // The buttons are updated so the handler registered above enables the button before the click.
  user->UpdateButtons();
  Click(user, 0);
  EXPECT_TRUE(stillThere);
  // Inside the handler the bar is still alive. It goes only when deferred deletions run, with a
  // destroyed note last, and the frame can no longer find its id.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(user.isNull());
  ASSERT_FALSE(notes.isEmpty());
  EXPECT_EQ(notes.last().at(1).toInt(), kBarDestroyed);
  EXPECT_EQ(Frame().GetControlBar(0xE820), nullptr);
}

TEST_F(KitCustomToolBarTest, PressAndReleaseShowThePromptsAndRunTheCommand) {
  KitCustomToolBar* t = MakeToolBar(0xE800, {ID_OPEN, 0, ID_SAVE});
  Settle();
  Frame().SetCommandString(ID_SAVE, "Save the log\nSave");
  QSignalSpy prompts(&Frame(), &KitFrameWnd::messageString);
  QRect rectDuring;
  int runs = 0;
  Frame().Commands().OnCommand(ID_SAVE, [&] {
    ++runs;
    rectDuring = manager_.LastCommandRect();
  });
  t->UpdateButtons();
  QTest::mousePress(t, Qt::LeftButton, {}, CentreOf(t, 2));
  EXPECT_TRUE(t->Button(2)->Is(TBBS_PRESSED));
  // A press alone sends one prompt: the command string's first line. The second line is used as
  // the tooltip.
  ASSERT_EQ(prompts.count(), 1);
  EXPECT_EQ(prompts.at(0).at(0).toInt(), ID_SAVE);
  EXPECT_EQ(prompts.at(0).at(1).toString(), "Save the log");
  QHelpEvent help(QEvent::ToolTip, CentreOf(t, 2), t->mapToGlobal(CentreOf(t, 2)));
  QApplication::sendEvent(t, &help);
  EXPECT_EQ(QToolTip::text(), "Save");
  QToolTip::hideText();
  manager_.SetToolTips(false);
  // Turning tooltips off at the manager clears the tooltip bit on each existing bar.
  EXPECT_EQ(t->GetBarStyle() & CBRS_TOOLTIPS, 0u);
  // Out of the button and back: the pressed look follows.
  QTest::mouseMove(t, QPoint(t->width() + 50, 5));
  EXPECT_FALSE(t->Button(2)->Is(TBBS_PRESSED));
  QTest::mouseMove(t, CentreOf(t, 2));
  EXPECT_TRUE(t->Button(2)->Is(TBBS_PRESSED));
  QTest::mouseRelease(t, Qt::LeftButton, {}, CentreOf(t, 2));
  // The command ran once, and afterwards the last prompt sent carries 0xE001.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(prompts.last().at(0).toInt(), 0xE001);
  // During the command, the manager's last command rectangle is the pressed button's 23 x 22
  // rectangle in global coordinates. It is emptied afterwards.
  EXPECT_EQ(rectDuring, QRect(t->mapToGlobal(t->Button(2)->Rect().topLeft()), QSize(23, 22)));
  EXPECT_TRUE(manager_.LastCommandRect().isEmpty());
  // Released outside: no command.
  QTest::mousePress(t, Qt::LeftButton, {}, CentreOf(t, 2));
  // A release away from the button runs nothing, so the count stays at one.
  QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(t->width() + 50, 5));
  EXPECT_EQ(runs, 1);
}

TEST_F(KitCustomToolBarTest, WithFlyByAButtonsPromptShowsWhileThePointerRestsOnIt) {
  KitCustomToolBar* t = manager_.CreateUserToolBar(QStringLiteral("Fly"));  // the manager's style has fly-by
  t->SetButtons({ID_OPEN, 0, ID_SAVE});
  Frame().DockControlBar(t, &f_.Top());
  Settle();
  ASSERT_NE(t->GetBarStyle() & CBRS_FLYBY, 0u);
  Frame().SetCommandString(ID_SAVE, "Save the log\nSave");
  QSignalSpy prompts(&Frame(), &KitFrameWnd::messageString);
  // Returns the ids of the prompts recorded so far and clears the spy, so each check sees only new
  // prompts.
  const auto shown = [&] {
    std::vector<int> ids;
    for (const QList<QVariant>& p : prompts) ids.push_back(p.at(0).toInt());
    prompts.clear();
    return ids;
  };
  HoverOver(t, CentreOf(t, 2));
  HoverOver(t, CentreOf(t, 2) + QPoint(1, 1));  // resting on the same button: said once
  EXPECT_EQ(prompts.size(), 1);
  EXPECT_EQ(prompts.at(0).at(1).toString(), "Save the log");
  EXPECT_EQ(shown(), std::vector<int>{ID_SAVE});
  HoverOver(t, CentreOf(t, 1));  // a separator
  HoverOver(t, CentreOf(t, 0));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(t, &leave);
  // Resting on a separator or leaving the bar both give the idle message. Resting on the first
  // button gives its own prompt.
  EXPECT_EQ(shown(), (std::vector<int>{AFX_IDS_IDLEMESSAGE, ID_OPEN, AFX_IDS_IDLEMESSAGE}));

  // Without fly-by, or while customising, resting on a button says nothing.
  manager_.SetCustomizeMode(true);
  HoverOver(t, CentreOf(t, 2));
  manager_.SetCustomizeMode(false);
  t->SetBarStyle(t->GetBarStyle() & ~CBRS_FLYBY);
  HoverOver(t, CentreOf(t, 0));
  // Neither hover may add a prompt: one is in customise mode, the other without fly-by.
  EXPECT_EQ(shown(), std::vector<int>{});
}

TEST_F(KitCustomToolBarTest, CommandStatesDisableCheckAndAThrowingHandlerLeavesTheProgramRunning) {
  // The only entry, ID_WATCH, makes a check-box button, and the map is closed by an empty entry.
  static const ButtonStyleMapEntry map[] = {{&MakeButton<KitToolBarButton>, ID_WATCH, TBBS_CHECKBOX}, {}};
  manager_.SetButtonStyleMap(map);
  KitCustomToolBar* a = MakeToolBar(0xE800, {ID_OPEN, ID_WATCH, ID_PRINT, ID_SAVE});
  KitCustomToolBar* b = MakeToolBar(0xE801, {ID_WATCH});
  Settle();
  int watches = 0;
  Frame().Commands().OnCommand(ID_OPEN, [] {});
  Frame().Commands().OnCommand(ID_WATCH, [&] { ++watches; });
  Frame().Commands().OnCommand(ID_SAVE, [] { throw std::runtime_error("disk full"); });
  int saveState = 1;
  Frame().Commands().OnUpdate(ID_SAVE, [&](CommandState& s) { s.SetCheck(saveState); });
  Frame().RequestIdleUpdate();
  // The idle update enables buttons whose commands have handlers and disables Print, which has
  // none. It checks Save, whose update handler sets the check to 1.
  QTest::qWait(20);
  EXPECT_FALSE(a->Button(0)->Is(TBBS_DISABLED));
  EXPECT_FALSE(a->Button(1)->Is(TBBS_DISABLED));
  EXPECT_TRUE(a->Button(2)->Is(TBBS_DISABLED));  // Print has no handler
  EXPECT_TRUE(a->Button(3)->Is(TBBS_CHECKBOX | TBBS_CHECKED));
  saveState = 2;
  a->UpdateButtons();
  // A check value of 2 shows as indeterminate, not checked.
  EXPECT_TRUE(a->Button(3)->Is(TBBS_INDETERMINATE));
  EXPECT_FALSE(a->Button(3)->Is(TBBS_CHECKED));

  // A check button toggles every button of its command, in every toolbar.
  Click(a, 1);
  EXPECT_EQ(watches, 1);
  EXPECT_TRUE(a->Button(1)->Is(TBBS_CHECKED));
  EXPECT_TRUE(b->Button(0)->Is(TBBS_CHECKED));
  Click(b, 0);
  EXPECT_FALSE(a->Button(1)->Is(TBBS_CHECKED));
  EXPECT_EQ(watches, 2);
  // A disabled button runs nothing.
  Click(a, 2);

  // The scripted UI answers the message box raised when the Save handler throws. The box text
  // holds the exception's message.
  gui::ScriptedUi ui;
  ui.AnswerMessageBox(1);
  Click(a, 3);
  ASSERT_EQ(ui.CallsOf(gui::UiCallKind::MessageBox).size(), 1u);
  EXPECT_TRUE(ui.CallsOf(gui::UiCallKind::MessageBox)[0].text.contains("disk full"));
  // The next click still runs, and the count reaching 3 also shows the disabled Print click ran
  // nothing.
  Click(a, 1);  // the program goes on
  EXPECT_EQ(watches, 3);
}

TEST_F(KitCustomToolBarTest, HotTrackingFollowsTheMouseWithTheCoolLook) {
  KitCustomToolBar* t = MakeToolBar(0xE800, {ID_OPEN, 0, ID_SAVE, ID_PRINT});
  Settle();
  Frame().Commands().OnCommand(ID_OPEN, [] {});
  Frame().Commands().OnCommand(ID_SAVE, [] {});
  t->UpdateButtons();
  Frame().activateWindow();
  // Hot tracking needs the frame to be the active window, so the test waits for that first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame(), 2000));  // only an active application tracks
  HoverOver(t, CentreOf(t, 0));
  EXPECT_EQ(t->HotButton(), -1);  // classic look: nothing is hot
  // Only after the cool look is on does the pointer make a button hot. Separators and disabled
  // buttons never become hot, and leaving clears the hot button and its flag.
  manager_.SetCoolLook(true);
  Settle();
  HoverOver(t, CentreOf(t, 0));
  EXPECT_EQ(t->HotButton(), 0);
  EXPECT_TRUE(t->Button(0)->Is(TBBS_HOT));
  HoverOver(t, CentreOf(t, 1));
  EXPECT_EQ(t->HotButton(), -1);  // a separator is never hot
  HoverOver(t, CentreOf(t, 3));
  EXPECT_EQ(t->HotButton(), -1);  // nor a disabled button
  HoverOver(t, CentreOf(t, 2));
  EXPECT_EQ(t->HotButton(), 2);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(t, &leave);
  EXPECT_EQ(t->HotButton(), -1);
  EXPECT_FALSE(t->Button(2)->Is(TBBS_HOT));
}

TEST_F(KitCustomToolBarTest, ButtonsAreDrawnHotPressedCheckedAndDisabled) {
  manager_.SetCoolLook(true);
  KitCustomToolBar* t = MakeToolBar(0xE800, {ID_OPEN, ID_SAVE, ID_PRINT, ID_ABOUT});
  Settle();
  t->Button(0)->SetStyle(TBBS_HOT);
  t->Button(1)->SetStyle(TBBS_PRESSED);
  t->Button(2)->SetStyle(TBBS_CHECKBOX | TBBS_CHECKED);
  t->Button(3)->SetStyle(TBBS_DISABLED);
  const QImage grab = t->grab().toImage();
  ASSERT_EQ(t->height(), 22) << t->width();
  const QRgb face = gui::GetSysColor(gui::COLOR_BTNFACE).rgb();
  const QRgb light = gui::GetSysColor(gui::COLOR_BTNHIGHLIGHT).rgb();
  const QRgb shadow = gui::GetSysColor(gui::COLOR_BTNSHADOW).rgb();
  // Reads a pixel of the grabbed picture at an offset from a button's top-left corner.
  auto at = [&](int index, int x, int y) { return grab.pixel(t->Button(index)->Rect().topLeft() + QPoint(x, y)); };
  // Hot: raised (highlight at the top left, shadow at the bottom right).
  EXPECT_EQ(at(0, 0, 0), light);
  EXPECT_EQ(at(0, 22, 21), shadow);
  // Pressed: sunken.
  EXPECT_EQ(at(1, 0, 0), shadow);
  EXPECT_EQ(at(1, 22, 21), light);
  // Checked: sunken on the checkerboard of face and highlight.
  EXPECT_EQ(at(2, 0, 0), shadow);
  // The checked face alternates by the parity of x + y: face where it is even, highlight where it
  // is odd. So (1, 1) is face and (2, 1) is highlight.
  EXPECT_EQ(at(2, 1, 1), (1 + 1) % 2 == 0 ? face : light);
  EXPECT_EQ(at(2, 2, 1), light);
  // Disabled: flat, and nothing of the image in the text colour.
  EXPECT_EQ(at(3, 0, 0), face);
  const QRgb text = gui::GetSysColor(gui::COLOR_BTNTEXT).rgb();
  // The disabled image is counted over the full 23 x 22 button: no pixel may be in the text
  // colour, and some must be in the shadow colour.
  int textPixels = 0, shadowPixels = 0;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 23; ++x) {
      if (at(3, x, y) == text) ++textPixels;
      if (at(3, x, y) == shadow) ++shadowPixels;
    }
  EXPECT_EQ(textPixels, 0);
  EXPECT_GT(shadowPixels, 0);

  // While customising no state is drawn: every button as it is without one.
  t->SetCustomizeMode(true);
  const QImage customising = t->grab().toImage();
  for (int index = 0; index < 4; ++index) t->Button(index)->SetStyle(0);
  // Each button's area in customise mode must match the same bar after all its states are cleared.
  const QImage stateless = t->grab().toImage();
  for (int index = 0; index < 4; ++index) {
    const QRect r = t->Button(index)->Rect();
    EXPECT_EQ(customising.copy(r), stateless.copy(r)) << index;
  }
}

TEST_F(KitCustomToolBarTest, FloatingToolBarsWrapTheirButtons) {
  KitCustomToolBar* t = MakeToolBar(0xE800, {ID_OPEN, ID_SAVE, 0, ID_PRINT, ID_ABOUT});
  Settle();
  // Docked horizontally: 4 * 23 + 8 = 100 by 22. Docked vertically: the separator lies across,
  // giving 23 by 4 * 22 + 8 = 96.
  EXPECT_EQ(t->CalcDynamicLayout(0, LM_HORZ | LM_HORZDOCK), QSize(4 * 23 + 8, 22));
  EXPECT_EQ(t->CalcDynamicLayout(0, LM_VERTDOCK), QSize(23, 4 * 22 + 8));
  // At length 60 the row wraps at the separator into two rows of two buttons: 46 wide and 22 + 22
  // + 5 = 49 high. Committing stores 46 as the MRU width, which the MRU request then reproduces.
  const QSize wrapped = t->CalcDynamicLayout(60, LM_HORZ | LM_COMMIT);
  EXPECT_EQ(wrapped, QSize(46, 22 + 22 + 5));
  EXPECT_EQ(t->MRUWidth(), 46);
  EXPECT_EQ(t->CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH), wrapped);
  Frame().FloatControlBar(t, Frame().mapToGlobal(QPoint(100, 200)), CBRS_ALIGN_TOP);
  Settle();
  ASSERT_TRUE(t->IsFloating());
  EXPECT_EQ(t->size(), wrapped);
  // Once floating, the separator carries the wrapped flag. Print starts the second row at the
  // first button's left edge, 27 pixels lower.
  EXPECT_TRUE(t->Button(2)->Is(TBBS_WRAPPED));
  EXPECT_EQ(t->Button(3)->Rect().top(), t->Button(0)->Rect().top() + 22 + 5);
  EXPECT_EQ(t->Button(3)->Rect().left(), t->Button(0)->Rect().left());
}

// A toolbar that records which drag hook a press reached.
class HookedToolBar : public KitCustomToolBar {
 public:
  // The hooks reached in order, as kind and button index.
  std::vector<std::pair<const char*, int>> hooks;
  bool altFlagInHook = false;

 protected:
  void OnCustomizeDrag(int index, const QPoint&, Qt::KeyboardModifiers) override {
    hooks.emplace_back("customize", index);
  }
  // A drag that ends at once.
  void OnAltDrag(int index, const QPoint&, Qt::KeyboardModifiers) override {
    hooks.emplace_back("alt", index);
    // Captures the Alt-drag flag while the hook runs; EndAltDrag() then finishes the drag at once.
    altFlagInHook = AltDragging();
    EndAltDrag();
  }
};

TEST_F(KitCustomToolBarTest, CustomisationAndAltPressesReachTheirHooksAndRunNoCommand) {
  auto* t = MakeToolBar<HookedToolBar>(0xE800, {ID_OPEN, ID_PRINT});
  Settle();
  int runs = 0;
  Frame().Commands().OnCommand(ID_OPEN, [&] { ++runs; });
  t->UpdateButtons();
  ASSERT_TRUE(t->Button(1)->Is(TBBS_DISABLED));

  // Alt: the Alt-drag hook, with the flag set meanwhile and cleared after; disabled buttons too.
  QTest::mouseClick(t, Qt::LeftButton, Qt::AltModifier, CentreOf(t, 1));
  QTest::mouseClick(t, Qt::LeftButton, Qt::AltModifier, CentreOf(t, 0));
  EXPECT_EQ(t->hooks, (std::vector<std::pair<const char*, int>>{{"alt", 1}, {"alt", 0}}));
  EXPECT_TRUE(t->altFlagInHook);
  EXPECT_FALSE(t->AltDragging());
  EXPECT_EQ(runs, 0);

  // Customisation mode: the button-drag hook; the selection is cleared by the mode switch.
  t->hooks.clear();
  t->SetSelectedButton(0);
  QSignalSpy notes(&manager_, &KitToolBarManager::barNotify);
  // Entering customise mode clears the selection and sends exactly one selection-changed note.
  manager_.SetCustomizeMode(true);
  EXPECT_TRUE(t->CustomizeMode());
  EXPECT_EQ(t->SelectedButton(), -1);
  ASSERT_EQ(notes.count(), 1);
  EXPECT_EQ(notes.at(0).at(1).toInt(), kBarSelectionChanged);
  // In customise mode a click reaches the customise hook instead of running the command. After the
  // mode ends, a click on Open runs it.
  QTest::mouseClick(t, Qt::LeftButton, {}, CentreOf(t, 1));
  EXPECT_EQ(t->hooks, (std::vector<std::pair<const char*, int>>{{"customize", 1}}));
  EXPECT_EQ(runs, 0);
  manager_.SetCustomizeMode(false);
  QTest::mouseClick(t, Qt::LeftButton, {}, CentreOf(t, 0));
  EXPECT_EQ(runs, 1);
}

TEST_F(KitCustomToolBarTest, ShowingAndHidingAreAnnouncedOncePerChange) {
  KitCustomToolBar* t = MakeToolBar(0xE800, {ID_OPEN});
  Settle();
  QSignalSpy notes(&manager_, &KitToolBarManager::barNotify);
  t->ShowControlBar(false);
  // Hiding an already hidden bar adds no second note.
  t->ShowControlBar(false);
  QApplication::processEvents();
  t->ShowControlBar(true);
  QApplication::processEvents();
  // Floating it moves it between dock bars, hiding it on the way: no announcement.
  Frame().FloatControlBar(t, Frame().mapToGlobal(QPoint(100, 100)), CBRS_ALIGN_TOP);
  QApplication::processEvents();
  std::vector<int> codes;
  for (const auto& n : notes) codes.push_back(n.at(1).toInt());
  EXPECT_EQ(codes, (std::vector<int>{kBarHidden, kBarShown}));
}

TEST_F(KitCustomToolBarTest, ImagesFollowTheSystemColours) {
  KitCustomToolBar* t = MakeToolBar(0xE800, {ID_OPEN});
  Settle();
  const qint64 before = manager_.Images().cacheKey();
  // A system colour change makes the manager rebuild its images, so the cache key changes while
  // the image size stays 16 x 15.
  emit gui::SystemColors::Instance().changed();
  EXPECT_NE(manager_.Images().cacheKey(), before);
  EXPECT_EQ(t->ImageSize(), QSize(16, 15));
}

}  // namespace
}  // namespace ostrane::toolkit
