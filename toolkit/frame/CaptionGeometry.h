#pragma once

// The arithmetic of a frame's own caption, without Qt: where the painted strip
// lies, the 60 colour bands of the active strip, and where the title starts.

#include <vector>

namespace ostrane::toolkit {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr int kCaptionBands = 60;

// One band of the active strip: columns [left, right) in one colour.
struct CaptionBand {
  int left = 0;
  int right = 0;
  Rgb colour;
};

// The bands of an active strip `width` pixels wide, from black to `caption`:
// band i has black + (caption - black) * i / 59 per channel. At 60 pixels or
// more every band is width / 60 wide and the last one ends at the right edge;
// a narrower strip gives each column the band nearest its place, so it is still
// painted from edge to edge, black at the left and the caption colour at the right.
std::vector<CaptionBand> CaptionBands(Rgb caption, int width);

// The metrics the strip is measured with, in pixels.
struct CaptionMetrics {
  int cxFrame = 4, cyFrame = 4;
  int cxSize = 18, cySize = 18;
  int cxBorder = 1;
};

// What the window has that takes room beside the strip.
struct CaptionParts {
  bool sizingBorder = true;
  bool systemMenu = true;  // the icon at the left
  bool closeButton = true;
  bool minimizeBox = true;
  bool maximizeBox = true;
};

struct StripRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const StripRect&, const StripRect&) = default;
};

// The strip in window coordinates for a window `windowWidth` wide.
StripRect CaptionStrip(int windowWidth, const CaptionMetrics& metrics, const CaptionParts& parts);

// Where the title starts inside the strip: `border` in when left-aligned (0),
// half the room left over when centred (1), the strip's width less the text's
// otherwise; never before the strip's start.
int CaptionTextStart(int alignment, int stripWidth, int textWidth, int border);

}  // namespace ostrane::toolkit
