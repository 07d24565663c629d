// The frame: its toolbar and menus, the look kept in the profile, its minimum
// size, the lock panes, the About box and the help page.

#include "monitor/MonitorCommands.h"
#include "monitor/tests/PryvelTestFixture.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/toolbars/KitCustomToolBar.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include <vector>

namespace ostrane::monitor {
namespace {

using namespace toolkit;
using testsupport::PryvelTest;

// Scans every QAction under the menu bar and returns the first one whose menu command is id, or
// nullptr when no item carries it.
QAction* MenuAction(CMainFrame& frame, int id) {
  for (QAction* action : frame.MenuBar()->findChildren<QAction*>())
    if (gui::MenuCommandOf(action) == id) return action;
  return nullptr;
}

TEST_F(PryvelTest, SystemToolbarHoldsItsButtonsInOrderDockedAtTheTop) {
  CMainFrame& frame = MakeFrame();
  KitCustomToolBar* toolbar = frame.SystemToolBar();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(toolbar->windowTitle(), "System Toolbar");
  // The zeros are separators, so index 3 is ID_WATCH and index 4 is ID_CLEAR_LOG, which the two
  // checks below rely on.
  EXPECT_EQ(toolbar->ButtonIds(), (std::vector<int>{ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_WATCH, ID_CLEAR_LOG, 0,
                                                    ID_FILE_PRINT, ID_APP_ABOUT, ID_CONTEXT_HELP}));
  EXPECT_TRUE(frame.DockBarOf(AFX_IDW_DOCKBAR_TOP)->isAncestorOf(toolbar));
  // Watch is a toggle and so a checkbox button, while Clear Log at index 4 is a plain push button.
  EXPECT_TRUE(toolbar->Button(3)->Is(TBBS_CHECKBOX));
  EXPECT_FALSE(toolbar->Button(4)->Is(TBBS_CHECKBOX));
  // Printing has no handler: its button and its menu items stay disabled; every other button works.
  for (int i = 0; i < toolbar->ButtonCount(); ++i) {
    const KitToolBarButton* button = toolbar->Button(i);
    // Separators are skipped. For every command button the disabled flag must be set exactly when
    // its id is ID_FILE_PRINT.
    if (!button->IsSeparator()) {
      EXPECT_EQ(button->Is(TBBS_DISABLED), button->Id() == ID_FILE_PRINT) << i;
    }
  }
  // Preview and setup have no toolbar button, so only their menu items can show them disabled. The
  // id prints in hex on a failure.
  for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP}) {
    ASSERT_NE(MenuAction(frame, id), nullptr) << std::hex << id;
    EXPECT_FALSE(MenuAction(frame, id)->isEnabled()) << std::hex << id;
  }
  EXPECT_EQ(frame.CommandPrompt(ID_WATCH), "Start/Stop Watching all Debug output");
  EXPECT_EQ(frame.CommandToolTip(ID_WATCH), "Watch");
  EXPECT_EQ(frame.CommandPrompt(ID_CLEAR_LOG), "Delete all items in the Log");
  EXPECT_EQ(frame.CommandToolTip(ID_CLEAR_LOG), "Recycle");
  EXPECT_EQ(MenuAction(frame, ID_FILE_OPEN)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_EQ(MenuAction(frame, ID_APP_ABOUT)->text(), "&About Tolm ...");
  EXPECT_EQ(frame.windowTitle(), "Pryvel");
}

TEST_F(PryvelTest, ViewMenuShowsAndHidesTheBarsAndIsCheckedWhileTheyShow) {
  CMainFrame& frame = MakeFrame();
  struct Case {
    int id;
    QWidget* bar;
  } cases[] = {{ID_VIEW_TOOLBAR, frame.SystemToolBar()}, {ID_VIEW_STATUS_BAR, frame.StatusBar()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    QAction* action = MenuAction(frame, c.id);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isChecked());
    action->trigger();
    // The trigger alone moves the bar. The check mark only follows once the idle update has run,
    // so it runs after each trigger before the check is read.
    UpdateCommandStates();
    EXPECT_TRUE(c.bar->isHidden());
    EXPECT_FALSE(action->isChecked());
    action->trigger();
    UpdateCommandStates();
    EXPECT_FALSE(c.bar->isHidden());
    EXPECT_TRUE(action->isChecked());
  }
}

TEST_F(PryvelTest, ToolbarLookChosenInOneFrameIsThereInTheNext) {
  {
    // The block limits this frame reference's scope, since CloseFrame destroys the frame it refers
    // to.
    CMainFrame& frame = MakeFrame();
    EXPECT_TRUE(frame.ToolBarManager().CoolLook());
    EXPECT_TRUE(frame.ToolBarManager().ToolTips());
    frame.ToolBarManager().SetCoolLook(false);
    frame.ToolBarManager().SetToolTips(false);
    // Closing the way a user does saves the frame's state, so the profile holds the toolbar look
    // before it is read below.
    CloseFrame();
  }
  // The profile's name, pryvel.ini, comes from the application name the fixture sets.
  const std::string profile = ReadFile(run.root() / "xdg" / "ostrane" / "pryvel.ini");
  EXPECT_NE(profile.find("[Tolm-ToolBarManager]"), std::string::npos) << profile;
  CMainFrame& again = MakeFrame();
  EXPECT_FALSE(again.ToolBarManager().CoolLook());
  EXPECT_FALSE(again.ToolBarManager().ToolTips());
  // Turning the cool look off also reaches the toolbar itself: its extended style loses
  // KBS_COOL_BORDERS.
  EXPECT_FALSE(again.SystemToolBar()->GetExtendedBarStyle() & KBS_COOL_BORDERS);
}

TEST_F(PryvelTest, FrameDoesNotShrinkBelowItsMinimum) {
  CMainFrame& frame = MakeFrame();
  // A 200x100 request is held to at least 500x300. The 640x420 request, above the minimum, is
  // taken exactly.
  frame.resize(200, 100);
  EXPECT_GE(frame.width(), 500);
  EXPECT_GE(frame.height(), 300);
  frame.resize(640, 420);
  EXPECT_EQ(frame.size(), QSize(640, 420));
}

TEST_F(PryvelTest, LockPanesShowTheInjectedStateAndStayBlankWithoutOne) {
  std::optional<LockKeys> keys;
  // The source captures keys by reference, so each time the frame polls it, it sees whatever the
  // loop assigned last.
  CMainFrame& frame = MakeFrame([&keys] { return keys; });
  auto pane = [&frame](const char* name) {
    return frame.StatusBar()->findChild<QLabel*>(QStringLiteral("Indicator") + name)->text();
  };
  const struct {
    std::optional<LockKeys> keys;
    const char* caps;
    const char* num;
    const char* scroll;
  } cases[] = {
      {std::nullopt, "", "", ""},
      {LockKeys{true, false, true}, "CAP", "", "SCRL"},
      {LockKeys{false, true, false}, "", "NUM", ""},
      {std::nullopt, "", "", ""},
  };
  // The states go from none, to CAP with SCRL, to NUM alone, and back to none, so every pane must
  // both light up and clear.
  for (const auto& c : cases) {
    keys = c.keys;
    // The panes follow on their timer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane("CAP") == c.caps && pane("NUM") == c.num; }, 20000));
    EXPECT_EQ(pane("SCRL"), c.scroll);
  }
  // The real source has nothing to read offscreen.
  EXPECT_FALSE(X11LockState().has_value());
}

TEST_F(PryvelTest, AboutBoxAndHelpPages) {
  CMainFrame& frame = MakeFrame();
  QStringList texts;
  QString title;
  // The answer records the title and the non-empty label texts, then accepts the dialog so that
  // RunCommand returns.
  ui.AnswerModal([&](QDialog& dialog) {
    title = dialog.windowTitle();
    for (const QLabel* label : dialog.findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts << label->text();
    dialog.accept();
  });
  frame.RunCommand(ID_APP_ABOUT);
  EXPECT_EQ(title, "About Pryvel");
  EXPECT_EQ(texts, (QStringList{"Pryvel", "Version 0.901"}));

  // One open-URL answer is queued for each of the two help commands: Help Finder triggered from
  // the menu and Context Help run directly. Both must open kHelpUrl.
  ui.AnswerOpenUrl(true);
  ui.AnswerOpenUrl(true);
  MenuAction(frame, ID_HELP_FINDER)->trigger();
  frame.RunCommand(ID_CONTEXT_HELP);
  const auto opened = ui.CallsOf(gui::UiCallKind::OpenUrl);
  ASSERT_EQ(opened.size(), 2u);
  for (const auto& call : opened) EXPECT_EQ(call.text, kHelpUrl);
}

}  // namespace
}  // namespace ostrane::monitor
