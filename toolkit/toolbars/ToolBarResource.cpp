/*
 * Reads the little-endian word layout given in the header and checks the image size, and that the
 * item count fits in the data, before reading the items.
 */
#include "toolkit/toolbars/ToolBarResource.h"

namespace ostrane::toolkit {

std::optional<ToolBarResource> ParseToolBarResource(const QByteArray& data) {
  auto word = [&](qsizetype i) {
    return static_cast<int>(static_cast<unsigned char>(data[2 * i]) | (static_cast<unsigned char>(data[2 * i + 1]) << 8));
  };
  // An odd trailing byte is ignored: 10 bytes give 5 words, room for the header and exactly one
  // item.
  const qsizetype words = data.size() / 2;
  if (words < 4) return std::nullopt;
  ToolBarResource resource;
  resource.version = word(0);
  resource.imageWidth = word(1);
  resource.imageHeight = word(2);
  const int count = word(3);
  if (resource.imageWidth < 1 || resource.imageWidth > 256 || resource.imageHeight < 1 ||
      resource.imageHeight > 256 || words - 4 < count)
    return std::nullopt;
  for (int i = 0; i < count; ++i) resource.items.push_back(word(4 + i));
  return resource;
}

}  // namespace ostrane::toolkit
