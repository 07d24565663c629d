// The wizard frame: the window title follows the current page, a page with a
// required edit offers Next only while the edit holds text, a page that refuses
// (or throws) stays, the animation plays once on entering a page and stops on
// leaving it.

#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "tools/common/AnimateCtrl.h"
#include "tools/common/ToolArt.h"
#include "tools/common/WizardPage.h"
#include "tools/common/WizardSheet.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ostrane::tools {
namespace {

using namespace std::chrono_literals;

// A page with the flight animation and one required edit. Its Next handler counts its calls and
// acts on the typed text: "throw" throws, "stay" refuses, and anything else lets the wizard go on.
class TestPage : public CWizardPage {
 public:
  explicit TestPage(const QString& caption) : CWizardPage(caption) {
    AddAnimation(MailFlightFrames());
    // AddEdit makes the edit required by default, so Next stays disabled until it holds text.
    edit = AddEdit("Value:");
  }
  bool OnWizardNext() override {
    ++nextCalls;
    if (edit->text() == "throw") throw std::runtime_error("refused by a fault");
    return edit->text() != "stay";
  }
  QLineEdit* edit;
  int nextCalls = 0;
};

class WizardSheetTest : public ::testing::Test {
 protected:
  WizardSheetTest() {
    // addPage reparents each page to the sheet, which then deletes the pages created with new
    // below.
    for (auto* page : pages) sheet.AddPage(page);
    // Showing the wizard enters the first page, which sets the title and starts page 1's
    // animation, as the tests expect.
    sheet.show();
  }

  gui::ScriptedUi ui;
  // Only the frame time is shortened, so a 12-frame animation ends after 11 ticks, about 55 ms.
  gui::Durations shortFrames = [] {
    gui::Durations d;
    d.animationFrame = 5ms;
    return d;
  }();
  // Declared before the sheet, so the short frame time is in force at the first Play and stays in
  // force until the sheet is destroyed.
  gui::ScopedDurations durations{shortFrames};
  CWizardSheet sheet;
  TestPage* pages[3] = {new TestPage("Test (Page 1 of 3)"), new TestPage("Test (Page 2 of 3)"),
                        new TestPage("Test (Page 3 of 3)")};
};

TEST_F(WizardSheetTest, TitleFollowsThePageAndNextWaitsForText) {
  EXPECT_EQ(sheet.windowTitle(), "Test (Page 1 of 3)");
  EXPECT_FALSE(sheet.CanClick(QWizard::BackButton));
  // Next is disabled while the required edit on page 1 is empty.
  EXPECT_FALSE(sheet.CanClick(QWizard::NextButton));
  // A press on a disabled button does nothing, so page 1 stays current.
  sheet.ClickNext();
  EXPECT_EQ(sheet.ActivePage(), pages[0]);

  pages[0]->edit->setText("x");
  EXPECT_TRUE(sheet.CanClick(QWizard::NextButton));
  sheet.ClickNext();
  EXPECT_EQ(sheet.ActivePage(), pages[1]);
  EXPECT_EQ(sheet.windowTitle(), "Test (Page 2 of 3)");
  EXPECT_TRUE(sheet.CanClick(QWizard::BackButton));

  sheet.ClickBack();
  EXPECT_EQ(sheet.windowTitle(), "Test (Page 1 of 3)");
  EXPECT_EQ(pages[0]->edit->text(), "x") << "going back keeps what was typed";
  // Clearing the edit fires textChanged, and isComplete turns false again.
  pages[0]->edit->setText("");
  EXPECT_FALSE(sheet.CanClick(QWizard::NextButton));

  // An edit takes no more than a record column holds.
  pages[0]->edit->setText(QString(300, 'a'));
  EXPECT_EQ(pages[0]->edit->text().size(), kMaxEditLength);
}

TEST_F(WizardSheetTest, RefusedOrFailedNextKeepsThePage) {
  pages[0]->edit->setText("stay");
  sheet.ClickNext();
  EXPECT_EQ(sheet.ActivePage(), pages[0]);
  // A single call shows that validatePage reached the handler exactly once.
  EXPECT_EQ(pages[0]->nextCalls, 1);

  pages[0]->edit->setText("throw");
  // The queued answer closes the box that GuardSlot shows for the thrown exception.
  ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickNext();
  EXPECT_EQ(sheet.ActivePage(), pages[0]);
  ASSERT_EQ(ui.MessageTexts().size(), 1);
  EXPECT_TRUE(ui.MessageTexts()[0].contains("refused by a fault"));

  pages[0]->edit->setText("go");
  sheet.ClickNext();
  EXPECT_EQ(sheet.ActivePage(), pages[1]);
}

TEST_F(WizardSheetTest, AnimationPlaysOnceOnEnteringAndStopsOnLeaving) {
  CAnimateCtrl& first = *pages[0]->Animation();
  CAnimateCtrl& second = *pages[1]->Animation();
  // The animation started when the sheet was shown; wait for its single run to end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !first.IsPlaying(); }, 20000));
  EXPECT_EQ(first.CurrentFrame(), first.FrameCount() - 1) << "played to its last frame, once";
  EXPECT_FALSE(second.IsPlaying());

  pages[0]->edit->setText("x");
  sheet.ClickNext();
  EXPECT_TRUE(second.IsPlaying());
  // Entering a page restarts its animation at frame 0.
  EXPECT_EQ(second.CurrentFrame(), 0);
  sheet.ClickBack();
  EXPECT_FALSE(second.IsPlaying()) << "leaving a page stops its animation";
  EXPECT_TRUE(first.IsPlaying()) << "coming back plays it again from the start";

  sheet.ClickCancel();
  EXPECT_FALSE(sheet.isVisible());
  // Cancel goes through done(), which stops the current page's animation once the sheet is hidden.
  EXPECT_FALSE(first.IsPlaying());
}

TEST_F(WizardSheetTest, FinishOnTheLastPageEndsTheWizard) {
  for (auto* page : pages) page->edit->setText("x");
  // Two Nexts reach page 3, the last page.
  sheet.ClickNext();
  sheet.ClickNext();
  // On the last page Finish replaces Next, so Next cannot be pressed.
  EXPECT_FALSE(sheet.CanClick(QWizard::NextButton));
  ASSERT_TRUE(sheet.CanClick(QWizard::FinishButton));
  sheet.ClickFinish();
  EXPECT_FALSE(sheet.isVisible());
  // Finish ends the wizard as accepted, through QWizard::done.
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_FALSE(pages[2]->Animation()->IsPlaying());
}

}  // namespace
}  // namespace ostrane::tools
