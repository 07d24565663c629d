#pragma once

// Keeping windows and outlines where the user can see them.

#include <QList>
#include <QRect>

namespace ostrane::toolkit {

// The geometry of every screen.
QList<QRect> ScreenGeometries();

// `rect` moved by as little as needed to lie inside `bounds` (its top-left
// corner inside when it is larger).
QRect MovedInside(const QRect& rect, const QRect& bounds);

// `rect` unchanged when it shows on one of `screens`; otherwise moved onto the
// nearest of them. Unchanged when there are no screens.
QRect BroughtOntoScreens(const QRect& rect, const QList<QRect>& screens);

}  // namespace ostrane::toolkit
