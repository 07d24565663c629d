/*
 * Tests for the custom caption bar of a frame window, split into pure geometry and drawing
 * functions and widget behaviour. CaptionBands cuts a width into coloured bands fading from black
 * to the caption colour. CaptionStrip and CaptionTextStart place the title strip and text, and
 * SplitCaptionTitle and PlaceCaptionTitle split and fit the title in two fonts. The KitCaption
 * fixture shows a real KitFrameWnd and checks mode switching, the close button, active and
 * inactive painting and repainting on palette changes.
 */
#include "platform/gui/SystemColors.h"
#include "toolkit/frame/CaptionGeometry.h"
#include "toolkit/frame/KitCaptionBar.h"
#include "toolkit/frame/KitFrameWnd.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace ostrane::toolkit {
namespace {

// At width 600 there are 60 bands, each ten columns wide. Columns 0 to 9 are black, and columns
// 590 to 599 are the caption colour itself. At widths 2 and 1 the last column still gets the
// caption colour.
TEST(KitCaptionBands, SixtyBandsFromBlackToTheCaptionColour) {
  const Rgb caption{0, 0, 128};
  const struct {
    int width;
    int column;
    Rgb expected;
  } cases[] = {
      {600, 0, {0, 0, 0}},   {600, 9, {0, 0, 0}},     {600, 10, {0, 0, 2}},   {600, 300, {0, 0, 65}},
      {600, 589, {0, 0, 125}}, {600, 590, caption},   {600, 599, caption},    {119, 58, {0, 0, 125}},
      {119, 59, caption},    {119, 118, caption},     {30, 0, {0, 0, 0}},     {30, 29, caption},
      {30, 15, {0, 0, 67}},  {2, 0, {0, 0, 0}},       {2, 1, caption},        {1, 0, caption},
  };
  for (const auto& c : cases) {
    const std::vector<CaptionBand> bands = CaptionBands(caption, c.width);
    ASSERT_FALSE(bands.empty());
    // Edge to edge, without gaps or overlaps.
    EXPECT_EQ(bands.front().left, 0) << c.width;
    EXPECT_EQ(bands.back().right, c.width) << c.width;
    // Each band starts where the previous one ends, so every column belongs to exactly one band.
    for (std::size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].left, bands[i - 1].right) << c.width;
    const auto band = std::find_if(bands.begin(), bands.end(),
                                   [&](const CaptionBand& b) { return b.left <= c.column && c.column < b.right; });
    ASSERT_NE(band, bands.end());
    EXPECT_EQ(band->colour, c.expected) << "width " << c.width << " column " << c.column << ": " << band->colour.b;
  }
  // A zero width gives no bands at all.
  EXPECT_TRUE(CaptionBands(caption, 0).empty());
  EXPECT_EQ(CaptionBands(caption, 600).size(), 60u);
}

TEST(KitCaptionBands, StripAndTitlePlaces) {
  // The width expressions reduce to 318 for the default parts and 354 for the third case, i.e. 400
  // less 4, the reserved width, 1 and the 23 left offset.
  const CaptionMetrics m{4, 4, 18, 18, 1};
  EXPECT_EQ(CaptionStrip(400, m, CaptionParts{}), (StripRect{23, 4, 400 - 4 - 54 - 1 - 23, 18}));
  EXPECT_EQ(CaptionStrip(400, m, CaptionParts{false, false, true, false, false}), (StripRect{0, 0, 382, 18}));
  EXPECT_EQ(CaptionStrip(400, m, CaptionParts{true, true, false, true, false}), (StripRect{23, 4, 400 - 4 - 18 - 1 - 23, 18}));
  // A 50-wide caption leaves no room, so the strip width clamps to 0.
  EXPECT_EQ(CaptionStrip(50, m, CaptionParts{}).width, 0);
  const struct {
    int alignment, strip, text, start;
  } starts[] = {{0, 300, 100, 1}, {1, 300, 100, 100}, {2, 300, 100, 200}, {7, 300, 100, 200},
                {1, 80, 100, 0},  {2, 80, 100, 0}};
  // Alignment 0 starts at the border of 1. Alignment 1 centres, (300-100)/2 = 100. Alignment 2 and
  // the unknown 7 right-align at 300-100 = 200. When the 100-wide text exceeds an 80-wide strip,
  // centred and right-aligned text start at 0.
  for (const auto& s : starts) EXPECT_EQ(CaptionTextStart(s.alignment, s.strip, s.text, 1), s.start) << s.alignment;
}

TEST(KitCaptionBands, TitleSplitsAtItsFirstDash) {
  const struct {
    const char* title;
    const char* italic;
    const char* upright;
  } cases[] = {{"Pryvel - log.tolm", "Pryvel ", "- log.tolm"}, {"Plain", "Plain", ""}, {"-x", "", "-x"},
               {"a-b-c", "a", "-b-c"}, {"", "", ""}};
  // The part before the first '-', including the space before it, is italic; the dash and
  // everything after it are upright. A title without a dash is all italic.
  for (const auto& c : cases) {
    const CaptionTitle t = SplitCaptionTitle(QString::fromLatin1(c.title));
    EXPECT_EQ(t.italic, QString::fromLatin1(c.italic)) << c.title;
    EXPECT_EQ(t.upright, QString::fromLatin1(c.upright)) << c.title;
  }
}

TEST(KitCaptionBands, ATitleThatFitsIsNeverCutWhateverItsAlignment) {
  const char* titles[] = {"Kit Demo - docking bars", "Pryvel - log.tolm", "Illiterate - WWW.mmm", "Plain", "-x"};
  // Several point sizes, including fractional ones, catch rounding between measured and placed
  // widths.
  for (const double points : {8.0, 9.3, 10.5, 11.7}) {
    QFont upright = QApplication::font();
    upright.setPointSizeF(points);
    upright.setBold(true);
    QFont italic = upright;
    italic.setItalic(true);
    for (const char* text : titles) {
      const CaptionTitle title = SplitCaptionTitle(QString::fromLatin1(text));
      // The narrowest strip the whole title fits, as wide as the drawn text.
      const auto drawn = [](const QFont& f, const QString& s) {
        // Rounded up, so the sum is never narrower than the text as drawn.
        return static_cast<int>(std::ceil(QFontMetricsF(f).horizontalAdvance(s)));
      };
      const int fits = drawn(italic, title.italic) + drawn(upright, title.upright);
      for (const int alignment : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << text << " at " << points << "pt, alignment " << alignment);
        const int strip = fits + (alignment == 0 ? 1 : 0);  // left-aligned text starts a border in
        const CaptionTitlePlaces at = PlaceCaptionTitle(title, italic, upright, strip, alignment, 1);
        EXPECT_EQ(at.italicShown, title.italic);
        EXPECT_EQ(at.uprightShown, title.upright);
        // The upright part's right edge must stay within the strip.
        EXPECT_LE(at.uprightX + drawn(upright, at.uprightShown), strip);
        // Right-aligned text that exactly fills the strip has to start at its left edge.
        if (alignment == 2) EXPECT_EQ(at.italicX, 0);
      }
      // Two pixels too narrow, a title longer than an ellipsis is cut and ends in one.
      if (std::strlen(text) < 5) continue;
      // Right-aligned in a strip two pixels narrower than needed; only titles of five characters
      // or more are tried.
      const CaptionTitlePlaces cut = PlaceCaptionTitle(title, italic, upright, fits - 2, 2, 1);
      const QString shown = cut.italicShown + cut.uprightShown;
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << text << ": " << shown.toStdString();
    }
  }
}

class KitCaption : public ::testing::Test {
 protected:
  // Each test gets a fresh 500 by 300 frame with a title containing a dash, so both title parts
  // are drawn.
  KitCaption() {
    frame.setWindowTitle(QStringLiteral("Caption - test"));
    frame.resize(500, 300);
  }
  QImage Grab() { return frame.Caption()->grab().toImage(); }
  // Samples row 1, inside the strip, at the given column.
  QRgb At(const QImage& image, int x) { return image.pixel(x, 1); }

  KitFrameWnd frame;
};

TEST_F(KitCaption, ModeSwitchesTheWindowFrameAndReturnsThePreviousOne) {
  // Each call returns the mode that was active before it. A non-zero mode makes the window
  // frameless and shows the caption bar, and mode 0 restores both.
  EXPECT_EQ(frame.EnableCustomCaption(2, true), 0);
  EXPECT_TRUE(frame.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(frame.Caption()->isHidden());
  EXPECT_EQ(frame.EnableCustomCaption(1, false), 2);
  EXPECT_EQ(frame.EnableCustomCaption(0, true), 1);
  EXPECT_FALSE(frame.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(frame.Caption()->isHidden());
  EXPECT_EQ(frame.CaptionMode(), 0);
}

TEST_F(KitCaption, WithoutAPictureTheWindowManagerCaptionComesBack) {
  frame.EnableCustomCaption(1, true);
  frame.show();
  // The signal is emitted by hand. The frame falls back to mode 0 without hiding itself, and QTRY
  // allows the switch to happen later.
  emit frame.Caption()->pictureFailed();
  QTRY_COMPARE(frame.CaptionMode(), 0);
  EXPECT_FALSE(frame.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(frame.isVisible());
}

TEST_F(KitCaption, CloseButtonClosesTheFrame) {
  frame.EnableCustomCaption(1, true);
  frame.show();
  KitCaptionBar* caption = frame.Caption();
  QTest::mousePress(caption, Qt::LeftButton, {}, caption->CloseButtonRect().center());
  // The press is on the button but the release is 100 pixels below it, which must not close.
  QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->CloseButtonRect().center() + QPoint(0, 100));
  EXPECT_TRUE(frame.isVisible());  // released elsewhere: nothing
  QTest::mouseClick(caption, Qt::LeftButton, {}, caption->CloseButtonRect().center());
  EXPECT_FALSE(frame.isVisible());
}

TEST_F(KitCaption, ActiveStripRunsFromBlackToTheCaptionColourInactiveIsSolid) {
  frame.EnableCustomCaption(1, true);
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  // The caption sits inside the system frame border and is as tall as the system size metric.
  const int cx = gui::GetSystemMetrics(gui::SM_CXFRAME);
  EXPECT_EQ(frame.Caption()->geometry(), QRect(cx, gui::GetSystemMetrics(gui::SM_CYFRAME), 500 - 2 * cx,
                                               gui::GetSystemMetrics(gui::SM_CYSIZE)));
  const QRect strip = frame.Caption()->StripRect();
  // More than 60 pixels wide, so the first and last bands are distinct columns.
  ASSERT_GT(strip.width(), 60);
  QTRY_VERIFY(frame.Caption()->IsActive());
  QImage active = Grab();
  EXPECT_EQ(At(active, strip.left()), qRgb(0, 0, 0));
  EXPECT_EQ(At(active, strip.right()), gui::GetSysColor(gui::COLOR_ACTIVECAPTION).rgb());

  // One of the frame's own floating windows active: still the active frame.
  QWidget tool(&frame, Qt::Tool);
  tool.resize(100, 60);
  tool.show();
  tool.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&tool));
  EXPECT_TRUE(frame.IsFrameActive());
  EXPECT_TRUE(frame.Caption()->IsActive());
  tool.hide();

  QWidget other;
  other.resize(100, 60);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // With an unrelated window active, the caption becomes inactive and is filled with one solid
  // colour.
  QTRY_VERIFY(!frame.Caption()->IsActive());
  const QImage inactive = Grab();
  const QRgb solid = gui::GetSysColor(gui::COLOR_INACTIVECAPTION).rgb();
  for (int x : {strip.left(), strip.center().x(), strip.right()}) EXPECT_EQ(At(inactive, x), solid) << x;

  // A new title is painted: the picture is made again.
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  QTRY_VERIFY(frame.Caption()->IsActive());
  active = Grab();
  frame.setWindowTitle(QStringLiteral("Another title, longer than the first - with more"));
  // Changing the title alone must change the grabbed image.
  EXPECT_NE(Grab(), active);
}

TEST_F(KitCaption, DisabledFrameIsInactive) {
  frame.EnableCustomCaption(1, true);
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  // Disabling the frame makes it inactive at once while it still has focus, and re-enabling
  // restores the active state.
  frame.setEnabled(false);
  EXPECT_FALSE(frame.IsFrameActive());
  EXPECT_FALSE(frame.Caption()->IsActive());
  frame.setEnabled(true);
  EXPECT_TRUE(frame.Caption()->IsActive());
}

TEST_F(KitCaption, ColourChangeRepaintsTheStrip) {
  frame.EnableCustomCaption(1, true);
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  QTRY_VERIFY(frame.Caption()->IsActive());
  const QPalette saved = QApplication::palette();
  QPalette changed = saved;
  // The active Highlight colour is what the strip's right edge is painted with.
  changed.setColor(QPalette::Active, QPalette::Highlight, QColor(200, 30, 40));
  QApplication::setPalette(changed);
  const QRect strip = frame.Caption()->StripRect();
  EXPECT_EQ(At(Grab(), strip.right()), qRgb(200, 30, 40));
  // Restores the palette so later tests see the original colours.
  QApplication::setPalette(saved);
}

}  // namespace
}  // namespace ostrane::toolkit
