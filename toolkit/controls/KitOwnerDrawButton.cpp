/*
 * Paints three self-drawn buttons over one shared raised face and wires up how they react to
 * clicks and system colour changes. The base constructor connects clicked to the virtual OnClicked
 * and SystemColors::changed to OnSysColorChange, each through gui::Guarded. A subclass that
 * overrides OnSysColorChange calls the base last, so the colour cache is refreshed and the repaint
 * comes after its own work. Each paintEvent calls DrawFace first and then draws its own content,
 * shifted by one pixel while the button is down.
 */
#include "toolkit/controls/KitOwnerDrawButton.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/SystemColors.h"
#include "toolkit/graphics/SysColorBitmap.h"

#include <QPainter>

namespace ostrane::toolkit {

KitOwnerDrawButton::KitOwnerDrawButton(QWidget* parent) : QAbstractButton(parent), colors_(ControlColors::Current()) {
  connect(this, &QAbstractButton::clicked, this, gui::Guarded([this] { OnClicked(); }));
  connect(&gui::SystemColors::Instance(), &gui::SystemColors::changed, this, gui::Guarded([this] { OnSysColorChange(); }));
}

void KitOwnerDrawButton::OnSysColorChange() {
  colors_ = ControlColors::Current();
  update();
}

void KitOwnerDrawButton::DrawFace(QPainter& p) const {
  const QRect r = rect().adjusted(0, 0, -1, -1);
  p.fillRect(rect(), colors_.face);
  // A checked button is drawn sunken like a pressed one, with the light and dark edges swapped.
  const bool sunken = isDown() || isChecked();
  p.setPen(sunken ? colors_.shadow : colors_.highlight);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(sunken ? colors_.highlight : colors_.shadow);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  if (hasFocus()) {
    p.setPen(QPen(colors_.frame, 1, Qt::DotLine));
    p.drawRect(r.adjusted(3, 3, -3, -3));
  }
}

void KitOwnerDrawButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawFace(p);
}

// ---- Well button ----------------------------------------------------------------------------

KitWellButton::KitWellButton(QWidget* parent) : KitOwnerDrawButton(parent) {}

void KitWellButton::SetColor(const QColor& color) {
  color_ = color;
  update();
}

void KitWellButton::OnColorChosen(const QColor& color) {
  SetColor(color);
  emit colorChanged(ControlId(), color);
}

void KitWellButton::ChooseColor() {
  // An invalid result, as from a cancelled dialog, leaves the colour as it was and emits nothing.
  const QColor chosen = ChooseColorModal(this, color_, ExtraDialogOptions());
  if (chosen.isValid()) OnColorChosen(chosen);
}

void KitWellButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawFace(p);
  // For the 23×22 sizeHint this gives a colour square at (4,4), 14 wide and 13 high.
  const QRect well = rect().adjusted(4, 4, -5, -5).translated(isDown() ? QPoint(1, 1) : QPoint());
  p.fillRect(well, color_);
  p.setPen(Colors().shadow);
  p.drawRect(well);
}

// ---- Bitmap button --------------------------------------------------------------------------

KitBitmapButton::KitBitmapButton(QWidget* parent) : KitOwnerDrawButton(parent) {}

bool KitBitmapButton::LoadBitmap(const QString& resourceName) {
  QPixmap loaded;
  // On failure the previous picture and resource name are kept.
  if (!LoadSysColorBitmap(loaded, resourceName)) return false;
  resourceName_ = resourceName;
  bitmap_ = loaded;
  update();
  return true;
}

void KitBitmapButton::OnSysColorChange() {
  // A button that has no picture yet loads none here; a failed reload keeps the old picture.
  if (!bitmap_.isNull()) {
    QPixmap reloaded;
    if (LoadSysColorBitmap(reloaded, resourceName_)) bitmap_ = reloaded;
  }
  KitOwnerDrawButton::OnSysColorChange();
}

void KitBitmapButton::resizeEvent(QResizeEvent* event) {
  KitOwnerDrawButton::resizeEvent(event);
  Relayout();
}

void KitBitmapButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawFace(p);
  if (bitmap_.isNull()) return;
  QRect target(QPoint(), bitmap_.size());
  target.moveCenter(rect().center());
  if (isDown()) target.translate(1, 1);
  p.drawPixmap(target.topLeft(), bitmap_);
}

}  // namespace ostrane::toolkit
