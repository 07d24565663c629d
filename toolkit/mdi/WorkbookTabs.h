#pragma once

// The arithmetic of a workbook's tab strip, free of any window: the width the
// tabs share, the seven-point outline of a tab below the document area, where a
// tab's icon and label go, and a label shortened to its room.

#include <array>
#include <functional>
#include <string>

namespace ostrane::toolkit {

inline constexpr int kInitialTabWidth = 100;
inline constexpr int kMaxTabWidth = 90;
inline constexpr int kTabHeight = 23;
inline constexpr int kTabCorner = 2;
inline constexpr int kActiveTabExtraWidth = 4;
inline constexpr int kActiveTabExtraHeight = 2;
// The gap between the document area's bottom and the tabs' top.
inline constexpr int kTabGap = 4;
// How far outside the document area its 3-D frame lies (its lower edge on the tabs' top).
inline constexpr int kClientFrameDistance = 5;

// The width of each tab: the strip's width (the area's width plus 5) shared by
// the visible worksheets, at most 90; with none, the width before the first.
int TabWidth(int areaWidth, int visibleWorksheets);

struct TabPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TabPoint&) const = default;
};
using TabPolygon = std::array<TabPoint, 7>;

// The outline of the tab in place `visibleIndex` (worksheets hidden before it
// not counted), for an area whose left edge is `areaLeft` and whose bottom edge
// (exclusive) is `areaBottom`: the active tab starts 2 further left, is 4 wider and 2 taller.
TabPolygon TabOutline(int visibleIndex, int tabWidth, int areaLeft, int areaBottom, bool active);

// Where the 16 x 16 icon's top-left and the label's left and right ends lie in a tab.
struct TabContent {
  TabPoint icon;
  int labelLeft = 0;
  int labelRight = 0;  // exclusive
};
TabContent TabContentOf(const TabPolygon& outline, bool withIcon);

inline constexpr int kTabIconSize = 16;

// `label` as it fits `room` pixels wide by `widthOf`: whole when it fits;
// otherwise cut from the end and ended with three points until it fits, down to
// one character and the points. A label of fewer than 4 characters is never cut.
std::u32string ShortenLabel(const std::u32string& label, int room,
                            const std::function<int(const std::u32string&)>& widthOf);

}  // namespace ostrane::toolkit
