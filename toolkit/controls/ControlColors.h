#pragma once

// The system colours the toolkit's small controls paint with, read once and
// again whenever the system colours change.

#include <QColor>

class QWidget;

namespace ostrane::toolkit {

struct ControlColors {
  QColor face;
  QColor shadow;
  QColor highlight;
  QColor frame;
  QColor darkShadow;
  QColor light;

  static ControlColors Current();
};

// The colour dialog of the controls (never the desktop's own, so that tests can
// answer it), started on `initial` with `extraOptions` added; the chosen colour,
// or an invalid one when it was cancelled. Runs through the UI seam.
QColor ChooseColorModal(QWidget* parent, const QColor& initial, int extraOptions);

}  // namespace ostrane::toolkit
