#include "platform/gui/Durations.h"
#include "platform/gui/QtUi.h"
#include "platform/gui/SplashWnd.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace ostrane::gui {
namespace {

class SplashWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mainWindow.resize(300, 200);
    mainWindow.show();
    mainWindow.activateWindow();
    mainWindow.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
  }
  void TearDown() override {
    HideSplash();
    SetSplashAllowed(true);
  }
  QLineEdit mainWindow;
};

TEST_F(SplashWndTest, HidesOnItsTimer) {
  Durations shortSplash;
  shortSplash.splash = std::chrono::milliseconds(50);
  ScopedDurations durations(shortSplash);
  ShowSplash(&mainWindow);
  ASSERT_NE(CurrentSplash(), nullptr);
  EXPECT_TRUE(CurrentSplash()->isVisible());
  EXPECT_EQ(CurrentSplash()->size(), CSplashWnd::SplashPicture().size());
  EXPECT_TRUE(QTest::qWaitFor([] { return CurrentSplash() == nullptr; }, 5000));
}

TEST_F(SplashWndTest, AKeyPressHidesItAndIsConsumed) {
  ShowSplash(&mainWindow);
  ASSERT_NE(CurrentSplash(), nullptr);
  ShowSplash(&mainWindow);  // a second call shows no second splash
  QTest::keyClick(&mainWindow, Qt::Key_A);
  EXPECT_EQ(CurrentSplash(), nullptr);
  EXPECT_EQ(mainWindow.text(), "");
  QTest::keyClick(&mainWindow, Qt::Key_B);  // with the splash gone keys arrive again
  EXPECT_EQ(mainWindow.text(), "b");
}

TEST_F(SplashWndTest, AMousePressHidesIt) {
  ShowSplash(&mainWindow);
  QTest::mouseClick(&mainWindow, Qt::LeftButton);
  EXPECT_EQ(CurrentSplash(), nullptr);
}

TEST_F(SplashWndTest, NotShownWhenNotAllowed) {
  SetSplashAllowed(false);
  ShowSplash(&mainWindow);
  EXPECT_EQ(CurrentSplash(), nullptr);
}

TEST_F(SplashWndTest, ShowsTheProgramsOwnPicture) {
  QPixmap picture(120, 60);
  picture.fill(Qt::darkGreen);
  ShowSplash(&mainWindow, picture);
  ASSERT_NE(CurrentSplash(), nullptr);
  EXPECT_EQ(CurrentSplash()->size(), QSize(120, 60));
}

// Input already queued can be delivered while the splash is being shown (a
// key pressed at once): it hides at that moment, and showing it goes no further.
TEST_F(SplashWndTest, InputDeliveredWhileItIsShownHidesItSafely) {
  struct HideOnShow : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::ShowToParent && qobject_cast<CSplashWnd*>(watched)) HideSplash();
      return false;
    }
  } hideOnShow;
  qApp->installEventFilter(&hideOnShow);
  ShowSplash(&mainWindow);
  qApp->removeEventFilter(&hideOnShow);
  EXPECT_EQ(CurrentSplash(), nullptr);
}

// A box asked for while the splash is the active window (a file named at
// start-up that does not open) outlives the splash: the key press that hides
// the splash, or its timer, deletes it while the box waits for its answer.
TEST_F(SplashWndTest, ABoxShownOverTheSplashOutlivesIt) {
  ShowSplash(&mainWindow);
  ASSERT_NE(CurrentSplash(), nullptr);
  QWidget* boxParent = nullptr;
  QTimer::singleShot(0, [&] {
    HideSplash();
    QTimer::singleShot(50, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        boxParent = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
      }
    });
  });
  QtUi real;
  EXPECT_EQ(real.MessageBox(CurrentSplash(), "Pryvel", "Could not open the file.", MB_OK | MB_ICONSTOP), IDOK);
  EXPECT_EQ(boxParent, &mainWindow);
  EXPECT_EQ(CurrentSplash(), nullptr);
}

TEST(SplashSwitch, StartsForEmbeddingOrAutomationShowNone) {
  const struct {
    std::vector<const char*> args;
    bool allowed;
  } cases[] = {
      {{"vyn"}, true},
      {{"vyn", "file.tolm"}, true},
      {{"vyn", "-Embedding"}, false},
      {{"vyn", "x", "/Automation"}, false},
      {{"vyn", "-embedding"}, true},   // the words are matched exactly
      {{"vyn", "Embedding"}, true},    // an option needs its '-' or '/'
      {{"vyn", "-Embeddings"}, true},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    EXPECT_EQ(SplashAllowedBy(static_cast<int>(argv.size()), argv.data()), c.allowed) << c.args.back();
  }
}

}  // namespace
}  // namespace ostrane::gui
