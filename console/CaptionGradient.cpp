#include "console/CaptionGradient.h"

#include <algorithm>

namespace ostrane::console {
namespace {

// A channel `d` pixels left of the point where the darkening begins, `p` pixels from the left edge.
int Darken(int channel, long long d, long long p) { return static_cast<int>(channel - d * d * channel / (p * p)); }

}  // namespace

std::vector<Rgb> ActiveCaptionColumns(Rgb caption, int width) {
  if (width <= 0) return {};
  std::vector<Rgb> columns(static_cast<std::size_t>(width), Rgb{});  // black unless filled
  const int p = width * 5 / 6;
  const int w = std::max(1, p / 64);
  for (int x = p; x < width; ++x) columns[x] = caption;
  int right = p;
  for (int k = 1; right > w; ++k) {
    const long long d = static_cast<long long>(k) * w;
    const Rgb shade{Darken(caption.r, d, p), Darken(caption.g, d, p), Darken(caption.b, d, p)};
    for (int x = right - w; x < right; ++x) columns[x] = shade;
    right -= w;
  }
  return columns;
}

int Lightness(Rgb colour) {
  const int largest = std::max({colour.r, colour.g, colour.b});
  const int smallest = std::min({colour.r, colour.g, colour.b});
  return ((largest + smallest) * 240 + 255) / 510;
}

Rgb ActiveCaptionTextColor(Rgb captionText) {
  return Lightness(captionText) < 90 ? Rgb{255, 255, 255} : captionText;
}

}  // namespace ostrane::console
