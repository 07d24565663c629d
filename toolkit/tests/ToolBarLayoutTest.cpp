#include "toolkit/toolbars/ButtonLayout.h"
#include "toolkit/toolbars/ToolBarResource.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrane::toolkit {
namespace {

// "b" a 23-pixel button, "s" an 8-pixel separator.
std::vector<ButtonItem> Items(const std::string& pattern) {
  std::vector<ButtonItem> items;
  for (char c : pattern) items.push_back(c == 's' ? ButtonItem{8, true} : ButtonItem{23, false});
  return items;
}

TEST(KitCustomToolBarLayout, RowsWrapAfterTheLastSeparatorOrBeforeTheButton) {
  const struct {
    const char* pattern;
    int length;
    std::vector<int> starts;
    int width, height;
  } cases[] = {
      {"bbbbb", 115, {0}, 115, 22},
      {"bbbbb", 113, {0}, 115, 22},                // up to 2 pixels over still fits
      {"bbbbb", 112, {0, 4}, 92, 44},              // no separator: the button starts the next row
      {"bbsbb", 80, {0, 3}, 46, 22 + 22 + 5},      // the separator ends its row, wrapped: 8 * 2 / 3 more
      {"bsbsbsb", 70, {0, 4}, 54, 22 + 22 + 5},    // the last separator before the overflow
      {"bbbbbbb", 46, {0, 2, 4, 6}, 46, 88},
      {"b", 0, {0}, 23, 22},                       // a button never wraps on its own
      {"", 50, {0}, 0, 22},
  };
  for (const auto& c : cases) {
    const ButtonLayout layout(Items(c.pattern), 22, 8);
    const ButtonRows rows = layout.Wrap(c.length);
    EXPECT_EQ(rows.starts, c.starts) << c.pattern << " in " << c.length;
    EXPECT_EQ(layout.Width(rows), c.width) << c.pattern << " in " << c.length;
    EXPECT_EQ(layout.Height(rows), c.height) << c.pattern << " in " << c.length;
  }
}

TEST(KitCustomToolBarLayout, FloatingRowsAreEvenedOut) {
  const struct {
    const char* pattern;
    int length;
    std::vector<int> balanced;
  } cases[] = {
      {"bbbbbbb", 120, {0, 4}},     // 5 + 2 becomes 4 + 3
      {"bbsbbbb", 120, {0, 3}},     // the buttons after the separator move down together
      {"bbbb", 100, {0}},           // one row: nothing to even out
      {"bbbbbb", 70, {0, 3}},       // 3 + 3 already even
      {"bbbbbbbbb", 70, {0, 3, 6}},
  };
  for (const auto& c : cases) {
    const ButtonLayout layout(Items(c.pattern), 22, 8);
    EXPECT_EQ(layout.Balance(layout.Wrap(c.length)).starts, c.balanced) << c.pattern << " in " << c.length;
  }
}

TEST(KitCustomToolBarLayout, WidthForAHeightIsTheNarrowestThatFits) {
  const ButtonLayout layout(Items("bbbbbb"), 22, 8);
  EXPECT_EQ(layout.WidthForHeight(22, 23), 138);  // one row
  EXPECT_EQ(layout.WidthForHeight(44, 23), 69);   // two rows of three
  EXPECT_EQ(layout.WidthForHeight(66, 23), 46);
  EXPECT_EQ(layout.WidthForHeight(1000, 23), 23);  // never narrower than a button
  EXPECT_EQ(layout.WidthForHeight(0, 23), 138);
  EXPECT_EQ(ButtonLayout({}, 22, 8).WidthForHeight(50, 23), 0);
}

TEST(KitToolBarManagerResource, ToolBarResourcesAreBoundsChecked) {
  auto bytes = [](std::initializer_list<int> words) {
    QByteArray data;
    for (int w : words) data.append(static_cast<char>(w & 0xFF)).append(static_cast<char>(w >> 8));
    return data;
  };
  const auto good = ParseToolBarResource(bytes({1, 16, 15, 3, 0xE101, 0, 0xE103}));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->items, (std::vector<int>{0xE101, 0, 0xE103}));
  EXPECT_EQ(good->imageWidth, 16);
  EXPECT_EQ(good->imageHeight, 15);
  const QByteArray bad[] = {
      {},
      bytes({1, 16, 15}),                    // no count
      bytes({1, 16, 15, 3, 0xE101, 0}),      // fewer identifiers than counted
      bytes({1, 16, 15, 0xFFFF}),
      bytes({1, 0, 15, 0}),                  // no image width
      bytes({1, 16, 4000, 0}),
      bytes({1, 16, 15, 1, 0xE101}).left(9), // the last word cut in half
  };
  for (const QByteArray& data : bad) EXPECT_FALSE(ParseToolBarResource(data)) << data.toHex().toStdString();
}

}  // namespace
}  // namespace ostrane::toolkit
