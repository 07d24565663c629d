#include "toolkit/docking/RowLayout.h"

#include "toolkit/docking/BarStyles.h"
#include "toolkit/docking/SplitterMath.h"

#include <algorithm>

namespace ostrane::toolkit {
namespace {

constexpr float kDefaultMinimumShare = 0.08f;
constexpr float kNewcomerCap = 0.95f;

// A width within 0 to 1; what is not a number counts as 0.
float SaneWidth(float width) { return width > 0.0f ? std::min(width, 1.0f) : 0.0f; }

}  // namespace

float MinimumShare(int length) {
  if (length <= 0) return kDefaultMinimumShare;
  return std::min(1.0f, static_cast<float>(kMinimumBarLength) / static_cast<float>(length));
}

RowCounts NormaliseRow(std::vector<RowMember>& members, int newcomer, float minimumShare) {
  const int count = static_cast<int>(members.size());
  if (newcomer >= count) newcomer = -1;
  // A newcomer that already claims nearly the whole row brings nothing to keep.
  if (newcomer >= 0 && members[newcomer].visible && members[newcomer].width > kNewcomerCap) newcomer = -1;

  RowCounts counts;
  float p = 0.0f;  // the newcomer's share
  float q = 0.0f;  // the others' sum
  int visible = 0;
  for (int i = 0; i < count; ++i) {
    RowMember& m = members[i];
    if (!m.visible) continue;
    ++visible;
    m.width = SaneWidth(m.width);
    if (m.fixed) ++counts.fixed;
    else ++counts.sizable;
    if (i == newcomer) {
      m.width = std::min(std::max(m.width, minimumShare), kNewcomerCap);
      p += m.width;
    } else {
      q += m.width;
    }
  }
  if (p > 0.0f && newcomer >= 0) {
    // Scale the newcomer so that, once every width is divided by the new sum, it
    // holds exactly p: q / (1 - p). (p is at most 0.95, so 1 - p never reaches 0;
    // the ratio q / (q - p) would turn negative once p exceeds q.)
    const float factor = q > 0.0f ? q / (1.0f - p) : 1.0f / p;
    RowMember& m = members[newcomer];
    m.width = std::max(m.width * factor, minimumShare);
    q += m.width;
  }
  if (q > 0.0f) {
    for (RowMember& m : members) {
      if (m.visible) m.width = std::max(m.width / q, minimumShare);
    }
  } else if (visible > 0) {
    // Nothing to share by (every width 0): an even share each, rather than bars of no length.
    for (RowMember& m : members) {
      if (m.visible) m.width = std::max(1.0f / static_cast<float>(visible), minimumShare);
    }
  }
  return counts;
}

int BoundRowThickness(int thickness, int room) {
  return std::max(std::min(thickness, room), kSplitterRowMinimum);
}

int UsableRowLength(int length, int visibleBars) {
  return std::max(0, length - kSplitterThickness * visibleBars + kSplitterThickness);
}

int ShareOf(int usableLength, float width) {
  return std::max(0, static_cast<int>(static_cast<float>(usableLength) * width));
}

int PlaceToolbarRow(std::vector<RowSlot>& places, int dockLength, int border) {
  int running = 0;
  for (int i = 0; i < static_cast<int>(places.size()); ++i) {
    RowSlot& s = places[i];
    int position = std::max(s.position, running);
    if (position + s.length > dockLength) position = std::max(dockLength - s.length, running);
    if (i > 0 && position + s.length > dockLength + border) return i;
    s.position = position;
    running = position + s.length;
  }
  return -1;
}

InsertionPlace FindInsertionPlace(const std::vector<RowExtent>& rows, int leading, int centreAcross) {
  InsertionPlace place;
  if (rows.empty()) return place;
  if (centreAcross < rows.front().start) {
    place.kind = InsertionPlace::kNewFirstRow;
    return place;
  }
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    if (centreAcross < rows[r].end) {
      place.kind = InsertionPlace::kInRow;
      place.row = r;
      place.column = static_cast<int>(
          std::count_if(rows[r].leadingEdges.begin(), rows[r].leadingEdges.end(), [&](int e) { return e < leading; }));
      return place;
    }
  }
  return place;  // beyond every row: a new last row
}

}  // namespace ostrane::toolkit
