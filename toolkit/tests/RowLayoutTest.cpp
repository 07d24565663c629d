/*
 * Tests the pure layout helpers behind docked rows: share normalisation, pixel lengths, toolbar
 * placement and wrapping, where a dragged bar is inserted, and BarArray. BarArray keeps bars in
 * rows split by empty entries, with numbered placeholders. Each table row carries a name that is
 * printed on failure.
 */
#include "toolkit/docking/BarArray.h"
#include "toolkit/docking/RowLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrane::toolkit {
namespace {

struct NormaliseCase {
  const char* name;
  std::vector<RowMember> members;
  int newcomer;
  int length;
  std::vector<float> widths;  // expected after normalisation
};

TEST(KitRowLayout, NormalisationKeepsNewcomersAndPositiveShares) {
  const NormaliseCase cases[] = {
      {"shares that sum to 1 stay", {{0.5f}, {0.3f}, {0.2f}}, -1, 600, {0.5f, 0.3f, 0.2f}},
      {"a lone bar takes the row", {{0.4f}}, -1, 600, {1.0f}},
      {"a newcomer of 0.3 keeps it, the others share 0.7",
       {{0.6f}, {0.4f}, {0.3f}}, 2, 600, {0.42f, 0.28f, 0.3f}},
      {"others summing less than the newcomer stay positive",
       {{0.1f}, {0.1f}, {0.5f}}, 2, 600, {0.25f, 0.25f, 0.5f}},
      {"a newcomer alone with nothing else takes the row", {{0.3f}}, 0, 600, {1.0f}},
      {"a newcomer above 0.95 counts as none", {{0.5f}, {0.98f}}, 1, 600, {0.5f / 1.48f, 0.98f / 1.48f}},
      {"a newcomer is capped at 0.95", {{1.0f}, {0.95f}}, 1, 600, {0.05f, 0.95f}},
      {"a share of 0 is raised to 18 pixels", {{1.0f}, {0.0f}}, -1, 600, {1.0f, 0.03f}},
      {"a zero length uses 0.08", {{1.0f}, {0.0f}}, -1, 0, {1.0f, 0.08f}},
      {"hidden bars keep their width and take no share",
       {{0.5f, false}, {0.25f}, {0.25f}}, -1, 600, {0.5f, 0.5f, 0.5f}},
      {"a row of zero shares is shared evenly", {{0.0f}, {0.0f}, {0.0f, false}}, -1, 600, {0.5f, 0.5f, 0.0f}},
      {"negative shares count as 0", {{-5.0f}, {-0.3f}}, -1, 600, {0.5f, 0.5f}},
      {"a share above 1 counts as 1", {{3.0f}, {0.5f}}, -1, 600, {1.0f / 1.5f, 0.5f / 1.5f}},
  };
  for (const NormaliseCase& c : cases) {
    std::vector<RowMember> members = c.members;
    NormaliseRow(members, c.newcomer, MinimumShare(c.length));
    ASSERT_EQ(members.size(), c.widths.size()) << c.name;
    for (std::size_t i = 0; i < members.size(); ++i) {
      EXPECT_NEAR(members[i].width, c.widths[i], 1e-4) << c.name << ", bar " << i;
      // Every visible bar must end with a positive share, whatever it started with.
      if (c.members[i].visible) EXPECT_GT(members[i].width, 0.0f) << c.name << ", bar " << i;
    }
  }
}

TEST(KitRowLayout, LengthsComeFromTheUsableLength) {
  // 600 pixels, three bars: 600 - 18 + 6 = 588 to share.
  EXPECT_EQ(UsableRowLength(600, 3), 588);
  // ShareOf truncates: 588 * 0.3 = 176.4 gives 176, and 588 * 0.2 = 117.6 gives 117.
  EXPECT_EQ(ShareOf(588, 0.5f), 294);
  EXPECT_EQ(ShareOf(588, 0.3f), 176);
  EXPECT_EQ(ShareOf(588, 0.2f), 117);
  EXPECT_EQ(UsableRowLength(600, 1), 600);
  EXPECT_EQ(UsableRowLength(0, 3), 0);
  // 10 pixels less 18 would be negative, so the usable length is 0.
  EXPECT_EQ(UsableRowLength(10, 4), 0);
  EXPECT_EQ(ShareOf(0, 0.7f), 0);
  // For a short row, 18/10 would be 1.8, and the minimum share is capped at 1; a non-positive
  // length gives 0.08.
  EXPECT_EQ(MinimumShare(10), 1.0f);
  EXPECT_FLOAT_EQ(MinimumShare(-5), 0.08f);
}

// PlaceToolbarRow returns the index of the first bar that wraps, or -1 when the row fits; 2 is
// passed as the border.
TEST(KitRowLayout, ToolbarRowsPlaceAndWrap) {
  const struct {
    const char* name;
    std::vector<RowSlot> places;
    int length;
    int wrap;
    std::vector<int> positions;  // of the bars before the wrap
  } cases[] = {
      {"a row that fits", {{0, 200}, {0, 200}}, 600, -1, {0, 200}},
      {"a bar further along stays there", {{0, 100}, {350, 100}}, 600, -1, {0, 350}},
      {"a bar past the end moves back to fit", {{0, 100}, {550, 100}}, 600, -1, {0, 500}},
      {"not back before the running position", {{0, 300}, {0, 300}, {0, 100}}, 600, 2, {0, 300}},
      {"a too-long row wraps its last bar", {{0, 250}, {0, 250}, {0, 250}}, 600, 2, {0, 250}},
      {"within the border of the end it stays", {{0, 300}, {0, 301}}, 600, -1, {0, 300}},
      {"a first bar longer than the row stays", {{0, 700}}, 600, -1, {0}},
  };
  for (const auto& c : cases) {
    std::vector<RowSlot> places = c.places;
    // Traced: a bar at 550 of length 100 would end at 650, so it moves back to 500. With bars of
    // 300 and 301 the row ends at 601, within 2 of 600, so nothing wraps.
    EXPECT_EQ(PlaceToolbarRow(places, c.length, 2), c.wrap) << c.name;
    for (std::size_t i = 0; i < c.positions.size(); ++i) EXPECT_EQ(places[i].position, c.positions[i]) << c.name;
  }
}

// The first row spans 0 to 40 with bars starting at 0 and 200, and the second spans 40 to 90. The
// centre picks the row, so 40 belongs to the second, and the leading edge picks the column among
// the starts. A centre above the first row or at the last row's bottom asks for a new row.
TEST(KitRowLayout, InsertionByPosition) {
  const std::vector<RowExtent> rows = {{0, 40, {0, 200}}, {40, 90, {0}}};
  const struct {
    int leading, centre;
    InsertionPlace::Kind kind;
    int row, column;
  } cases[] = {
      {100, 20, InsertionPlace::kInRow, 0, 1}, {-5, 20, InsertionPlace::kInRow, 0, 0},
      {300, 39, InsertionPlace::kInRow, 0, 2}, {10, 40, InsertionPlace::kInRow, 1, 1},
      {0, -1, InsertionPlace::kNewFirstRow, 0, 0}, {0, 90, InsertionPlace::kNewLastRow, 0, 0},
  };
  for (const auto& c : cases) {
    const InsertionPlace place = FindInsertionPlace(rows, c.leading, c.centre);
    EXPECT_EQ(place.kind, c.kind) << c.leading << "," << c.centre;
    if (c.kind == InsertionPlace::kInRow) {
      EXPECT_EQ(place.row, c.row);
      EXPECT_EQ(place.column, c.column);
    }
  }
  // With no rows at all, any point makes a new last row.
  EXPECT_EQ(FindInsertionPlace({}, 0, 0).kind, InsertionPlace::kNewLastRow);
}

// Minimal bar type: BarArray is only asked whether a bar is shown in its row.
struct Bar {
  bool shown = true;
  bool IsShownInRow() const { return shown; }
};

// The array as text: bars by letter, placeholders by number, row ends as '|'.
std::string Describe(const BarArray<Bar>& array, const Bar* base) {
  std::string text;
  for (int i = 0; i < array.Size(); ++i) {
    const auto& e = array.At(i);
    // The letter comes from the bar's index in the caller's array, so base must be that array's
    // first element.
    if (e.bar) text += static_cast<char>('A' + (e.bar - base));
    else if (e.placeholder) text += std::to_string(e.placeholder);
    else text += '|';
  }
  return text;
}

// InsertAt takes bar, column and row, and rows are framed by '|' entries, so "|A||B|" has an empty
// middle row.
TEST(KitRowLayout, BarArrayRowsAndPlaceholders) {
  Bar bars[4];
  BarArray<Bar> array;
  array.InsertAt(&bars[0], 0, 0);
  EXPECT_EQ(Describe(array, bars), "|A|");
  array.InsertAt(&bars[1], 0, 2);  // a missing row is added empty
  EXPECT_EQ(Describe(array, bars), "|A||B|");
  array.InsertAt(&bars[2], 1, 0);
  EXPECT_EQ(Describe(array, bars), "|AC||B|");
  array.InsertRow(&bars[3], 0);
  EXPECT_EQ(Describe(array, bars), "|D|AC||B|");

  // In these cases Remove returns true exactly when the bar was alone in its row, and a nonzero
  // number then stays as a placeholder.
  EXPECT_TRUE(array.Remove(&bars[1], 7));  // alone in its row: its number keeps the place
  EXPECT_EQ(Describe(array, bars), "|D|AC||7|");
  EXPECT_FALSE(array.Remove(&bars[0], 0));  // without a placeholder the entry goes
  EXPECT_EQ(Describe(array, bars), "|D|C||7|");
  EXPECT_TRUE(array.Remove(&bars[3], 0));  // the emptied row collapses
  EXPECT_EQ(Describe(array, bars), "|C||7|");
  EXPECT_TRUE(array.Remove(&bars[2], 7));  // an older placeholder of the same number goes
  EXPECT_EQ(Describe(array, bars), "|7||");
  // ReplacePlaceholder puts the bar where the numbered placeholder was, and returns false once no
  // such placeholder is left.
  EXPECT_TRUE(array.ReplacePlaceholder(7, &bars[1]));
  EXPECT_EQ(Describe(array, bars), "|B||");
  EXPECT_FALSE(array.ReplacePlaceholder(7, &bars[1]));

  // A is hidden, so it is not counted when B and then C take columns 0 and 1; both land before A.
  bars[0].shown = false;  // hidden bars are not counted: C goes right after B
  BarArray<Bar> hidden;
  hidden.InsertAt(&bars[0], 0, 0);
  hidden.InsertAt(&bars[1], 0, 0);
  hidden.InsertAt(&bars[2], 1, 0);
  EXPECT_EQ(Describe(hidden, bars), "|BCA|");
}

}  // namespace
}  // namespace ostrane::toolkit
