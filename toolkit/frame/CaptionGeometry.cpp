/*
 * Integer geometry for the self-painted caption: the band colours and columns of the active strip,
 * the strip's rectangle after the frame border, icon and buttons, and the title's start offset.
 */
#include "toolkit/frame/CaptionGeometry.h"

#include <algorithm>

namespace ostrane::toolkit {
namespace {

Rgb BandColour(Rgb caption, int band) {
  const int last = kCaptionBands - 1;
  // Uses integer division, so band 0 is black and band 59 is the caption colour; a red of 200
  // gives 101 in band 30.
  return {caption.r * band / last, caption.g * band / last, caption.b * band / last};
}

}  // namespace

std::vector<CaptionBand> CaptionBands(Rgb caption, int width) {
  std::vector<CaptionBand> bands;
  if (width <= 0) return bands;
  if (width >= kCaptionBands) {
    const int bandWidth = width / kCaptionBands;
    for (int i = 0; i < kCaptionBands; ++i) {
      const int right = i == kCaptionBands - 1 ? width : (i + 1) * bandWidth;
      bands.push_back({i * bandWidth, right, BandColour(caption, i)});
    }
    return bands;
  }
  // Fewer columns than bands: column x shows the band at its share of the way across.
  for (int x = 0; x < width; ++x) {
    // Rounds x * 59 / (width - 1) to the nearest band, so width 3 gives bands 0, 30 and 59. A
    // single column takes the caption colour and avoids dividing by zero.
    const int band = width == 1 ? kCaptionBands - 1 : (x * (kCaptionBands - 1) + (width - 1) / 2) / (width - 1);
    bands.push_back({x, x + 1, BandColour(caption, band)});
  }
  return bands;
}

StripRect CaptionStrip(int windowWidth, const CaptionMetrics& m, const CaptionParts& parts) {
  StripRect strip;
  int right = windowWidth;
  if (parts.sizingBorder) {
    strip.left = m.cxFrame;
    strip.top = m.cyFrame;
    right -= m.cxFrame;
  }
  strip.height = m.cySize;
  if (parts.systemMenu) strip.left += m.cxBorder + m.cxSize;
  const int buttons = (parts.closeButton ? 1 : 0) + (parts.minimizeBox ? 1 : 0) + (parts.maximizeBox ? 1 : 0);
  right -= buttons * m.cxSize;
  // With the defaults on a 200-wide window: left is 4 + 19 = 23, right is 196 - 54 - 1 = 141, and
  // the width is 118.
  if (parts.minimizeBox || parts.maximizeBox) right -= m.cxBorder;
  strip.width = std::max(0, right - strip.left);
  return strip;
}

int CaptionTextStart(int alignment, int stripWidth, int textWidth, int border) {
  int start;
  if (alignment == 0) start = border;
  else if (alignment == 1) start = (stripWidth - textWidth) / 2;
  else start = stripWidth - textWidth;
  return std::max(0, start);
}

}  // namespace ostrane::toolkit
