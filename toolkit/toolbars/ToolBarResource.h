#pragma once

// A toolbar resource: 16-bit little-endian words — a version, the image width,
// the image height, the item count, then one command identifier per item (0
// for a separator). The picture of the same name holds the images side by side.

#include <QByteArray>

#include <optional>
#include <vector>

namespace ostrane::toolkit {

struct ToolBarResource {
  int version = 0;
  int imageWidth = 0;
  int imageHeight = 0;
  std::vector<int> items;  // 0 for a separator
};

// Nullopt when the data is shorter than its count says, or the image size is
// not between 1 and 256 pixels.
std::optional<ToolBarResource> ParseToolBarResource(const QByteArray& data);

}  // namespace ostrane::toolkit
