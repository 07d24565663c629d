/*
 * Tests that GetSysColor maps Windows colour indices onto the Active group of the application
 * palette and follows a palette change, which SystemColors::Instance() announces through its
 * changed signal. Also checks that GetSystemMetrics gives small positive sizes for known metrics
 * and zero for an unknown index.
 */
#include "platform/gui/SystemColors.h"

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ostrane::gui {
namespace {

TEST(SystemColors, FollowsAPaletteChangeAndSignalsIt) {
  const QPalette original = QApplication::palette();
  QSignalSpy changed(&SystemColors::Instance(), &SystemColors::changed);

  QPalette palette = original;
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(200, 10, 20));
  palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(1, 2, 3));
  palette.setColor(QPalette::Active, QPalette::Button, QColor(90, 91, 92));
  // Each role gets a distinct colour, so a mix-up between the three indices would show.
  QApplication::setPalette(palette);

  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), QColor(200, 10, 20));
  EXPECT_EQ(GetSysColor(COLOR_CAPTIONTEXT), QColor(1, 2, 3));
  EXPECT_EQ(GetSysColor(COLOR_3DFACE), QColor(90, 91, 92));
  // Restoring the original palette keeps the colours set here out of later tests.
  QApplication::setPalette(original);
}

TEST(SystemColors, MetricsAreUsableSizes) {
  for (int index : {SM_CXSIZE, SM_CYSIZE, SM_CYCAPTION, SM_CXFRAME, SM_CYFRAME, SM_CXDLGFRAME, SM_CYDLGFRAME,
                    SM_CXBORDER, SM_CYBORDER, SM_CYICON}) {
    EXPECT_GT(GetSystemMetrics(index), 0) << index;
    EXPECT_LT(GetSystemMetrics(index), 100) << index;
  }
  EXPECT_GT(GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CYBORDER));
  EXPECT_EQ(GetSystemMetrics(12345), 0);
}

}  // namespace
}  // namespace ostrane::gui
