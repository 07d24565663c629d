/*
 * Computes the geometry of a workbook's tab strip from plain integers and a width measure the
 * caller supplies. TabWidth gives the width that TabOutline lays each tab out with. TabContentOf
 * reads that polygon to place the icon and the label ends. ShortenLabel then fits the label into
 * the room between those ends.
 */
#include "toolkit/mdi/WorkbookTabs.h"

#include <algorithm>

namespace ostrane::toolkit {

int TabWidth(int areaWidth, int visibleWorksheets) {
  if (visibleWorksheets <= 0) return kInitialTabWidth;
  // The strip is 5 wider than the area. With 395 pixels and 5 sheets, (395 + 5) / 5 = 80. With 2
  // sheets it would be 200, which is capped at 90.
  return std::min((areaWidth + 5) / visibleWorksheets, kMaxTabWidth);
}

TabPolygon TabOutline(int visibleIndex, int tabWidth, int areaLeft, int areaBottom, bool active) {
  const int a = active ? 1 : 0;
  const int x0 = visibleIndex * tabWidth + areaLeft - a * 2;
  const int y0 = areaBottom + kTabGap;
  const int right = x0 + tabWidth + kActiveTabExtraWidth * a;
  const int bottom = y0 + kTabHeight + kActiveTabExtraHeight * a;
  return {{{x0, y0},
           {x0, y0 + kTabHeight - kTabCorner},
           {x0 + kTabCorner, bottom},
           {right - kTabCorner, bottom},
           {right, y0 + kTabHeight - kTabCorner},
           {right, y0},
           {x0, y0}}};
}

TabContent TabContentOf(const TabPolygon& outline, bool withIcon) {
  TabContent content;
  content.icon = {outline[0].x + 1, outline[0].y + 4};
  content.labelLeft = content.icon.x + (withIcon ? kTabIconSize : 0) + 3;
  content.labelRight = outline[5].x - 2;
  return content;
}

std::u32string ShortenLabel(const std::u32string& label, int room,
                            const std::function<int(const std::u32string&)>& widthOf) {
  if (label.size() < 4 || widthOf(label) <= room) return label;
  static const std::u32string kPoints = U"...";
  std::u32string shortened;
  // Cuts one more character on each pass, from size − 1 down to 1. If even one character and the
  // points do not fit, that last attempt is returned anyway.
  for (std::size_t keep = label.size() - 1; keep >= 1; --keep) {
    shortened = label.substr(0, keep) + kPoints;
    if (widthOf(shortened) <= room) break;
  }
  return shortened;
}

}  // namespace ostrane::toolkit
