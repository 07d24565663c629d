#pragma once

// The colours of the console's active caption strip, worked out without Qt so
// that they can be checked column by column: the caption colour from 5/6 of the
// width to the right edge, strips to the left of it darkening with the square of
// their distance, and black where less than one strip's width is left.

#include <cstdint>
#include <vector>

namespace ostrane::console {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// One colour per column of a strip `width` pixels wide.
std::vector<Rgb> ActiveCaptionColumns(Rgb caption, int width);

// The caption text colour on the active strip: the system's caption-text colour,
// or white when that colour is too dark to read (lightness below 90 of 240).
Rgb ActiveCaptionTextColor(Rgb captionText);

// Lightness on the 0..240 scale: ((largest + smallest channel) * 240 + 255) / 510.
int Lightness(Rgb colour);

}  // namespace ostrane::console
