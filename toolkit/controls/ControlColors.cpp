/*
 * Gathers the six system colours a ControlColors holds, in its field order, and runs the controls'
 * non-native colour dialog through the UI seam.
 */
#include "toolkit/controls/ControlColors.h"

#include "platform/gui/SystemColors.h"
#include "platform/gui/Ui.h"

#include <QColorDialog>

namespace ostrane::toolkit {

ControlColors ControlColors::Current() {
  const gui::SystemColors& s = gui::SystemColors::Instance();
  return {s.Color(gui::COLOR_BTNFACE),   s.Color(gui::COLOR_BTNSHADOW), s.Color(gui::COLOR_BTNHIGHLIGHT),
          s.Color(gui::COLOR_WINDOWFRAME), s.Color(gui::COLOR_3DDKSHADOW), s.Color(gui::COLOR_3DLIGHT)};
}

QColor ChooseColorModal(QWidget* parent, const QColor& initial, int extraOptions) {
  QColorDialog dialog(initial, parent);
  dialog.setOptions(dialog.options() | QColorDialog::DontUseNativeDialog |
                    QColorDialog::ColorDialogOptions(extraOptions));
  // Any result but IDOK gives an invalid colour; otherwise the selected colour, or the dialog's
  // current one when no valid colour was selected.
  if (gui::Ui().RunModal(dialog) != gui::IDOK) return {};
  return dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
}

}  // namespace ostrane::toolkit
