#pragma once

// Bitmaps drawn in the standard grey tones that take the current system
// colours when loaded: black becomes the button text colour, dark grey (128)
// the button shadow, light grey (192) the button face and white the button
// highlight. Only palette images are changed, and only the colour table they
// have; pixels and true-colour images stay as they are.

#include <QImage>
#include <QPixmap>
#include <QString>

namespace ostrane::toolkit {

// `image` with its colour table's standard grey tones replaced.
QImage WithSystemColors(QImage image);

// Loads the image `resourceName` (a resource path such as ":/toolkit/...", or a
// file) into `bitmap` with the system colours; false when it cannot be read.
bool LoadSysColorBitmap(QPixmap& bitmap, const QString& resourceName);

}  // namespace ostrane::toolkit
