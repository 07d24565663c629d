/*
 * Tests the active caption's colour strip and the lightness rule for its text as plain functions,
 * then checks a shown sheet's CaptionBar through grabbed images, palette changes and synthetic
 * mouse events, and finally runs the wizards launcher's four entries. CaptionTest::ShownCaption
 * builds, sizes and shows the sheet and waits until it is exposed, which every grab needs. Pixel
 * reads only the top row, where nothing covers the strip. The ui fake records message boxes, modal
 * dialogs, URL opens and beeps, and its queued answers are used in the order the calls arrive.
 */
#include "console/CaptionBar.h"
#include "console/CaptionGradient.h"
#include "console/MailSheet.h"
#include "console/ShowWizards.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/gui/SystemColors.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QListWidget>
#include <QTest>

namespace ostrane::console {
namespace {

struct GradientCase {
  int width;
  int column;
  Rgb expected;
};

TEST(CaptionGradientTest, ColumnsFollowTheDarkeningRule) {
  const Rgb c{200, 100, 50};
  // Width 12: the darkening begins at 10, strips 1 pixel wide, one black column left.
  // Width 780: it begins at 650, strips 10 pixels wide, the 64th strip is the last.
  const GradientCase cases[] = {
      {12, 11, c},           {12, 10, c},           {12, 9, {198, 99, 50}}, {12, 5, {150, 75, 38}},
      {12, 1, {38, 19, 10}}, {12, 0, {0, 0, 0}},    {780, 779, c},          {780, 650, c},
      {780, 649, c},         {780, 640, c},         {780, 639, {200, 100, 50}}, {780, 19, {7, 4, 2}},
      {780, 10, {7, 4, 2}},  {780, 9, {0, 0, 0}},   {780, 0, {0, 0, 0}},    {1, 0, c},
  };
  // At width 780, columns 640 to 779 keep the full colour, columns 10 and 19 share one value and 0
  // to 9 are black, so colours step in 10-column strips. Width 1 keeps its only column unchanged,
  // and width 0 gives no columns.
  for (const GradientCase& gc : cases) {
    const std::vector<Rgb> columns = ActiveCaptionColumns(c, gc.width);
    // The vector always holds one entry per column, which makes the index below valid.
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(gc.width));
    const Rgb got = columns[gc.column];
    EXPECT_EQ(got, gc.expected) << "width " << gc.width << " column " << gc.column << ": " << got.r << ","
                                << got.g << "," << got.b;
  }
  EXPECT_TRUE(ActiveCaptionColumns(c, 0).empty());
}

// Lightness runs from 0 to 240 here: white is 240 and mid grey is 120. Red 190 gives 89 and is
// shown as white, while red 191 gives 90 and is kept, so text below 90 is replaced.
TEST(CaptionGradientTest, DarkCaptionTextTurnsWhite) {
  const struct {
    Rgb text;
    int lightness;
    Rgb shown;
  } cases[] = {
      {{0, 0, 0}, 0, {255, 255, 255}},         {{0, 0, 128}, 60, {255, 255, 255}},
      {{190, 0, 0}, 89, {255, 255, 255}},      {{191, 0, 0}, 90, {191, 0, 0}},
      {{128, 128, 128}, 120, {128, 128, 128}}, {{255, 255, 255}, 240, {255, 255, 255}},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(Lightness(tc.text), tc.lightness);
    EXPECT_EQ(ActiveCaptionTextColor(tc.text), tc.shown);
  }
}

class CaptionTest : public testsupport::ConsoleTest {
 protected:
  CaptionBar& ShownCaption() {
    MakeSheet();
    Sheet().resize(640, 480);
    Sheet().show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Sheet()));
    return Sheet().Caption();
  }
  static QColor Pixel(const QImage& image, int x) { return image.pixelColor(x, 0); }
};

TEST_F(CaptionTest, TheGrabShowsTheGradientWhenActiveAndASolidStripWhenNot) {
  CaptionBar& caption = ShownCaption();
  caption.SetActive(true);
  const QImage active = caption.grab().toImage();
  const QColor c = gui::GetSysColor(gui::COLOR_ACTIVECAPTION);
  const std::vector<Rgb> columns = ActiveCaptionColumns({c.red(), c.green(), c.blue()}, active.width());
  // Five sixths across is where the darkening begins in the cases above (10 of 12, 650 of 780), so
  // the pixel there still has the full caption colour while p/2 lies in the darkened part.
  const int p = active.width() * 5 / 6;
  ASSERT_GT(active.width(), 128);
  EXPECT_EQ(Pixel(active, p).rgb(), c.rgb());
  EXPECT_EQ(Pixel(active, 0), QColor(Qt::black));
  // Along the top row nothing covers the strip.
  for (int x = 0; x < active.width(); ++x) {
    ASSERT_EQ(Pixel(active, x), QColor(columns[x].r, columns[x].g, columns[x].b)) << "column " << x;
  }
  EXPECT_LT(Pixel(active, p / 2).red() + Pixel(active, p / 2).green() + Pixel(active, p / 2).blue(),
            c.red() + c.green() + c.blue());

  // When inactive, the strip is one flat colour, the system inactive caption colour, across every
  // column.
  caption.SetActive(false);
  const QImage inactive = caption.grab().toImage();
  for (int x = 0; x < inactive.width(); ++x) {
    ASSERT_EQ(Pixel(inactive, x).rgb(), gui::GetSysColor(gui::COLOR_INACTIVECAPTION).rgb()) << "column " << x;
  }
}

TEST_F(CaptionTest, NewSystemColoursRebuildTheStrip) {
  CaptionBar& caption = ShownCaption();
  caption.SetActive(true);
  const int p = caption.width() * 5 / 6;
  (void)caption.grab();  // the pictures are built and kept
  const QPalette original = QApplication::palette();
  QPalette changed = original;
  changed.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 140, 20));
  // Only the Active Highlight role changes, and the caption colour at p follows it, so the kept
  // pictures must be rebuilt rather than reused.
  QApplication::setPalette(changed);
  // Lets the palette change event reach the caption before the grab.
  QTest::qWait(20);
  const QColor shown = caption.grab().toImage().pixelColor(p, 0);
  // The palette is restored before the check so that later tests see the original whatever the
  // result.
  QApplication::setPalette(original);
  EXPECT_EQ(shown.rgb(), QColor(10, 140, 20).rgb());
}

TEST_F(CaptionTest, ANewWindowTitleLeavesTheCaptionAsItWas) {
  CaptionBar& caption = ShownCaption();
  caption.SetActive(true);
  const QImage before = caption.grab().toImage();
  // A title change must not alter the pictured caption.
  Sheet().setWindowTitle("Something else entirely");
  QTest::qWait(20);
  EXPECT_EQ(caption.grab().toImage(), before);
}

TEST_F(CaptionTest, TheWizardsButtonOpensTheLauncherOnlyOnAReleaseInside) {
  CaptionBar& caption = ShownCaption();
  const QPoint inside = caption.WizardsButtonRect().center();
  // Three button widths left of the centre, well off the button.
  const QPoint outside = caption.WizardsButtonRect().center() - QPoint(caption.WizardsButtonRect().width() * 3, 0);

  QTest::mousePress(&caption, Qt::LeftButton, {}, inside);
  EXPECT_TRUE(caption.WizardsButtonPressed());
  QMouseEvent away(QEvent::MouseMove, outside, caption.mapToGlobal(outside), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&caption, &away);
  // Dragging off while the mouse button is still held clears the pressed state, and the release
  // there opens nothing.
  EXPECT_FALSE(caption.WizardsButtonPressed());
  QTest::mouseRelease(&caption, Qt::LeftButton, {}, outside);
  EXPECT_TRUE(ui.Calls().empty());

  QStringList items;
  // Runs when the launcher dialog opens modally; it collects the list rows and cancels the dialog
  // so the click returns.
  ui.AnswerModal([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Vyn Wizards");
    auto* list = dialog.findChild<QListWidget*>("wizards");
    for (int i = 0; list && i < list->count(); ++i) items << list->item(i)->text();
    dialog.reject();
  });
  QTest::mousePress(&caption, Qt::LeftButton, {}, inside);
  QTest::mouseRelease(&caption, Qt::LeftButton, {}, inside);
  EXPECT_EQ(ui.CallsOf(gui::UiCallKind::Modal).size(), 1u);
  EXPECT_EQ(items, QStringList({"Go to our Website", "Domain Wizard", "Online Help", "Post Wizard"}));
  // The pressed state is cleared after the release that opened the launcher.
  EXPECT_FALSE(caption.WizardsButtonPressed());
}

TEST_F(CaptionTest, MinimiseAndCloseWorkFromTheirButtonsRightOfTheWizardsButton) {
  CaptionBar& caption = ShownCaption();
  EXPECT_LT(caption.WizardsButtonRect().right(), caption.MinimizeButtonRect().left());
  EXPECT_LT(caption.MinimizeButtonRect().right(), caption.CloseButtonRect().left());
  QTest::mouseClick(&caption, Qt::LeftButton, {}, caption.MinimizeButtonRect().center());
  // Minimising can take effect asynchronously, hence the wait of up to 20 seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Sheet().isMinimized(); }, 20000));
  // Restored so that the close button can be clicked.
  Sheet().showNormal();
  QTest::mouseClick(&caption, Qt::LeftButton, {}, caption.CloseButtonRect().center());
  EXPECT_FALSE(Sheet().isVisible());
  // Close hides the sheet without any message or dialog.
  EXPECT_TRUE(ui.Calls().empty());
}

TEST_F(CaptionTest, TheLauncherOpensTheSiteAndHelpAndStartsTheWizardsFromTheProgramDirectory) {
  // A copy of /bin/true named tovrel lets the Post Wizard start and exit at once.
  std::filesystem::copy_file("/bin/true", executableDir / "tovrel");
  CShowWizards wizards(executableDir, nullptr);
  // Answers are queued in the order the rows call them: site URL, the Domain Wizard failure box,
  // then the help URL.
  ui.AnswerOpenUrl(true);
  ui.AnswerMessageBox(gui::IDOK);
  ui.AnswerOpenUrl(true);
  for (int row = 0; row < 4; ++row) {
    wizards.List().setCurrentRow(row);
    wizards.OnDoubleClick();
  }
  // Four double-clicks give three calls because starting the Post Wizard shows nothing.
  ASSERT_EQ(ui.Calls().size(), 3u);
  EXPECT_EQ(ui.Calls()[0].text, kWebsiteUrl);
  EXPECT_EQ(ui.Calls()[1].text, "Could not spawn Domain Wizard");  // no lumbrec there
  EXPECT_EQ(ui.Calls()[1].flags & gui::MB_ICONMASK, gui::MB_ICONSTOP);
  EXPECT_EQ(ui.Calls()[2].text, kOnlineHelpUrl);  // tovrel started: no message
}

}  // namespace
}  // namespace ostrane::console
