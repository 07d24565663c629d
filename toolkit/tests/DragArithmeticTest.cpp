/*
 * Tests the plain arithmetic behind dragging bars, by calling each function with literal inputs
 * and comparing against hand-worked results, mostly through tables of named cases. It covers
 * splitter limits, how a splitter drag moves length between bars, and row thickness after a drag.
 * It also covers the share of usable length, which dock site a dragged bar picks, the style a
 * floating bar takes, the distance that starts docking, and bringing a floating rectangle back
 * onto the screens.
 */
#include "toolkit/docking/BarStyles.h"
#include "toolkit/docking/DragRules.h"
#include "toolkit/docking/SplitterMath.h"
#include "toolkit/tracking/ScreenPlacement.h"

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

TEST(KitSplitterDragMath, LimitsKeepTwentyFourPixelsPerBarAndNineteenForRows) {
  // Three bars of a 600-pixel row: 0-196, 202-398, 404-599 with splitters between.
  const std::vector<BarSpan> row = {{0, 196}, {202, 196}, {404, 196}};
  // A splitter between bars can go no closer than 24 pixels to the start of the bar before it.
  // Toward the end, every bar after it keeps 24 pixels plus a 6-pixel splitter: after the first
  // bar, 600 − 24 − 6 − 24 − 6 = 540. A row splitter keeps 19 for the row and 19 for the client
  // area: at 102 with a 100 row and 290 client, 102 − 100 + 19 = 21 and 102 + 290 − 19 = 373. If a
  // bar or row is already thinner, both limits stay at the splitter.
  const struct {
    const char* name;
    SplitterLimits limits;
    SplitterLimits expected;
  } cases[] = {
      {"after the first bar", BetweenBarsLimits(row, 0), {24, 600 - 24 - 6 - 24 - 6}},
      {"after the second bar", BetweenBarsLimits(row, 1), {24 + 6 + 24, 600 - 24 - 6}},
      {"two bars", BetweenBarsLimits({{10, 290}, {306, 294}}, 0), {34, 600 - 24 - 6}},
      {"bars already narrower keep the splitter's place", BetweenBarsLimits({{0, 10}, {16, 10}}, 0), {10, 10}},
      {"row of a top dock bar", RowSplitterLimits(102, 100, 290, true), {21, 102 + 271}},
      {"row of a bottom dock bar", RowSplitterLimits(300, 100, 290, false), {300 - 271, 381}},
      {"row already thinner than 19", RowSplitterLimits(50, 10, 10, true), {50, 50}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.limits.lower, c.expected.lower) << c.name;
    EXPECT_EQ(c.limits.upper, c.expected.upper) << c.name;
  }
  // A value below or above the limits is pinned to the nearer limit; one inside passes unchanged.
  EXPECT_EQ(ClampToLimits(5, {24, 400}), 24);
  EXPECT_EQ(ClampToLimits(500, {24, 400}), 400);
  EXPECT_EQ(ClampToLimits(100, {24, 400}), 100);
}

// The bar the splitter moves away from grows by the distance. The length is taken from bars on the
// other side, nearest first, none going below 18: moving 150 after the first of three 100s, bar 1
// gives 82 and bar 2 the other 68. When the others hold less, the growth shrinks to what they can
// give, 12 + 2 = 14 for {100, 30, 20}.
TEST(KitSplitterDragMath, DistanceMovesLengthNearestBarsFirst) {
  const struct {
    const char* name;
    std::vector<int> lengths;
    int after, distance;
    std::vector<int> expected;
  } cases[] = {
      {"toward the end", {297, 297}, 0, 100, {397, 197}},
      {"toward the start", {297, 297}, 0, -100, {197, 397}},
      {"nearest gives first, down to 18", {100, 100, 100}, 0, 150, {250, 18, 32}},
      {"toward the start, nearest first", {100, 100, 100}, 1, -150, {32, 18, 250}},
      {"only what the others can give", {100, 30, 20}, 0, 500, {114, 18, 18}},
      {"nothing to give", {18, 18}, 0, -10, {18, 18}},
      {"zero distance", {50, 60}, 0, 0, {50, 60}},
      {"no bar after the splitter", {50, 60}, 1, 10, {50, 60}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LengthsAfterDrag(c.lengths, c.after, c.distance, kMinimumBarLength), c.expected) << c.name;

  const struct {
    int thickness, distance;
    bool clientAfter;
    int expected;
  } rows[] = {{100, 30, true, 130}, {100, 30, false, 70}, {100, -30, false, 130}, {10, -50, true, 0}};
  // The thickness grows with the distance when the client area lies after the row and shrinks
  // otherwise, never below 0, so 10 − 50 gives 0.
  for (const auto& r : rows) EXPECT_EQ(RowThicknessAfterDrag(r.thickness, r.distance, r.clientAfter), r.expected);

  // share is preset to −1 so the failing call can be shown to leave it untouched.
  float share = -1.0f;
  EXPECT_TRUE(ShareOfUsableLength(397, 594, share));
  EXPECT_FLOAT_EQ(share, 397.0f / 594.0f);
  share = -1.0f;
  EXPECT_FALSE(ShareOfUsableLength(10, 0, share));  // a row without usable length divides by nothing
  EXPECT_FLOAT_EQ(share, -1.0f);
}

// ChooseDockSite returns an index into sites, or −1. The cases agree with taking an allowed site
// when the bar's tested rectangle meets it and the cursor lies inside it. The tested rectangle is
// the vertical one when flipped. A site is also taken when both rectangles meet it and the bar is
// not flipped, even with the cursor outside.
TEST(KitBarDragRules, CandidateDockBar) {
  // Four sites around a 400 x 300 client area.
  const std::vector<DockSite> sites = {
      {CBRS_ALIGN_TOP, QRect(0, 0, 600, 50)},
      {CBRS_ALIGN_BOTTOM, QRect(0, 350, 600, 50)},
      {CBRS_ALIGN_LEFT, QRect(0, 50, 100, 300)},
      {CBRS_ALIGN_RIGHT, QRect(500, 50, 100, 300)},
  };
  // horzOverTop spans y 30 to 69, crossing the top site's lower edge at 50; vertOverLeft spans x
  // 60 to 99, inside the left site.
  const QRect horzOverTop(200, 30, 200, 40);
  const QRect vertInClient(250, 100, 40, 200);
  const QRect vertOverLeft(60, 100, 40, 200);
  const QRect horzInClient(200, 150, 200, 40);
  const QRect horzOverLeft(20, 100, 150, 40);
  const QRect vertOverTopToo(200, 20, 40, 200);
  const struct {
    const char* name;
    DragState state;
    int expected;
  } cases[] = {
      {"lying horizontally over the top", {horzOverTop, vertInClient, {210, 40}, true, false, CBRS_ALIGN_ANY}, 0},
      {"top not allowed", {horzOverTop, vertInClient, {210, 40}, true, false, CBRS_ALIGN_LEFT}, -1},
      {"vertical over the left, cursor inside", {horzInClient, vertOverLeft, {80, 150}, false, false, CBRS_ALIGN_ANY}, 2},
      {"vertical over the left, cursor outside", {horzInClient, vertOverLeft, {120, 150}, false, false, CBRS_ALIGN_ANY}, -1},
      {"rule b: both rectangles over the left", {horzOverLeft, vertOverLeft, {120, 150}, false, false, CBRS_ALIGN_ANY}, 2},
      {"rule b off while flipped", {horzOverLeft, vertOverLeft, {120, 150}, false, true, CBRS_ALIGN_LEFT}, -1},
      {"horizontal bar flipped tests the vertical rectangle", {horzOverTop, vertOverLeft, {80, 150}, true, true, CBRS_ALIGN_ANY}, 2},
      {"rule b: both over the top", {horzOverTop, vertOverTopToo, {210, 60}, false, false, CBRS_ALIGN_TOP}, 0},
      {"nothing under either", {horzInClient, vertInClient, {300, 160}, true, false, CBRS_ALIGN_ANY}, -1},
      {"no side allowed", {horzOverTop, vertOverLeft, {80, 40}, true, false, 0}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseDockSite(sites, c.state), c.expected) << c.name;
}

TEST(KitBarDragRules, FloatingStyleDistanceAndPlaces) {
  // The cases give CBRS_ALIGN_TOP when the first argument is true, or when exactly one of the
  // other two is.
  EXPECT_EQ(FloatStyleFor(true, false, false), CBRS_ALIGN_TOP);
  EXPECT_EQ(FloatStyleFor(false, true, false), CBRS_ALIGN_TOP);
  EXPECT_EQ(FloatStyleFor(false, true, true), CBRS_ALIGN_LEFT);
  EXPECT_EQ(FloatStyleFor(false, false, true), CBRS_ALIGN_TOP);
  EXPECT_EQ(FloatStyleFor(false, false, false), CBRS_ALIGN_LEFT);

  const struct {
    QPoint now;
    bool enough;
  } moves[] = {{{2, 2}, false}, {{4, 0}, false}, {{-3, 1}, false}, {{3, 2}, true}, {{0, -5}, true}};
  // The cases agree with docking starting once |dx| + |dy| exceeds 4: (4, 0) and (2, 2) sum to 4,
  // (3, 2) to 5.
  for (const auto& m : moves) EXPECT_EQ(MovedEnoughToDock({0, 0}, m.now), m.enough) << m.now.x() << "," << m.now.y();

  EXPECT_EQ(MovedToContain(QRect(10, 10, 20, 20), QPoint(15, 15)), QRect(10, 10, 20, 20));
  // The rectangle shifts only as far as needed: its right edge moves to 50, so left = 50 − 20 + 1
  // = 31, and its top moves to 5.
  EXPECT_EQ(MovedToContain(QRect(10, 10, 20, 20), QPoint(50, 5)), QRect(31, 5, 20, 20));
  // The cursor a quarter along a 100-pixel span stays a quarter along a 40-pixel one.
  EXPECT_EQ(KeepRelativePlace(125, 100, 100, 40), 115);
  // Above, 25 of 100 becomes 10 of 40, so the result is 125 − 10 = 115. With a zero old length
  // there is nothing to divide, and the result is the cursor itself, 125.
  EXPECT_EQ(KeepRelativePlace(125, 100, 0, 40), 125);
}

// An out-of-view rectangle moves into the nearest screen only as far as needed: from (5000, 5000)
// it comes to 1824 − 200 = 1624 and 768 − 100 = 668 on the second screen. A rectangle overlapping
// any screen stays where it is. One larger than its screen keeps its top-left corner on that
// screen. An empty screen list leaves the rectangle as it is.
TEST(KitFloatPlacement, OffScreenRectanglesComeBackToTheNearestScreen) {
  const QList<QRect> screens = {QRect(0, 0, 800, 600), QRect(800, 0, 1024, 768)};
  const struct {
    const char* name;
    QRect rect;
    QRect expected;
  } cases[] = {
      {"on a screen stays", QRect(100, 100, 200, 100), QRect(100, 100, 200, 100)},
      {"partly on a screen stays", QRect(-150, 100, 200, 100), QRect(-150, 100, 200, 100)},
      {"far left to the first", QRect(-900, 100, 200, 100), QRect(0, 100, 200, 100)},
      {"far right to the second", QRect(5000, 5000, 200, 100), QRect(1624, 668, 200, 100)},
      {"below the first", QRect(100, 900, 200, 100), QRect(100, 500, 200, 100)},
      {"larger than the screen: its corner shows", QRect(-3000, 0, 900, 700), QRect(0, 0, 900, 700)},
  };
  for (const auto& c : cases) EXPECT_EQ(BroughtOntoScreens(c.rect, screens), c.expected) << c.name;
  EXPECT_EQ(BroughtOntoScreens(QRect(-900, 0, 10, 10), {}), QRect(-900, 0, 10, 10));
}

}  // namespace
}  // namespace ostrane::toolkit
