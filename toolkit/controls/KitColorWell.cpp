/*
 * Shows a grid of colour cells and, when the custom cell is allowed, a separated row under it with
 * a custom cell beside a button that opens the colour dialog. The palette holds the grid colours
 * row by row, then one custom colour at its back, and `selected_` picks one entry through
 * PaletteIndex. SetColor selects a matching grid cell or stores the colour as the custom one;
 * clicks, hot tracking and arrow keys go through SelectCell, and only a click emits colorChosen.
 * OtherColorButton hands focus back to the well and closes it while it is a popup.
 */
#include "toolkit/controls/KitColorWell.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/SystemColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

namespace ostrane::toolkit {

KitColorWell::KitColorWell(const ColorWellSetup& setup, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), setup_(setup), colors_(ControlColors::Current()) {
  // Clamped to at least one each, so the grid always has a cell and the sizes below stay positive.
  setup_.columns = std::max(1, setup_.columns);
  setup_.rows = std::max(1, setup_.rows);
  palette_ = setup_.colors;
  // Pads with black, or cuts, to exactly columns × rows grid colours; 8 columns by 5 rows keeps
  // 40.
  palette_.resize(setup_.columns * setup_.rows, QColor(Qt::black));
  // The palette now has columns × rows + 1 entries, and PaletteIndex maps the custom cell to this
  // last one.
  palette_.append(QColor(Qt::black));  // the custom colour
  // The custom cell sits in the last column of the row under the grid, the button beside it.
  customCell_ = {setup_.columns - 1, setup_.rows};
  setFocusPolicy(Qt::StrongFocus);
  // Hot tracking needs moves with no button held to reach mouseMoveEvent.
  setMouseTracking(setup_.hotTracking);
  otherButton_ = new OtherColorButton(setup_.otherText, this);
  otherButton_->setProperty("controlId", kOtherColorButtonId);
  otherButton_->setObjectName(QStringLiteral("otherColor"));
  connect(otherButton_, &QPushButton::clicked, this, gui::Guarded([this] { OnOtherColor(); }));
  // Re-reads the colours whenever the system colours change and repaints with them.
  connect(&gui::SystemColors::Instance(), &gui::SystemColors::changed, this, gui::Guarded([this] {
            colors_ = ControlColors::Current();
            update();
          }));
  // Sized before PlaceButton, which lays the button out from the widget's current rectangle.
  resize(sizeHint());
  PlaceButton();
}

QSize KitColorWell::sizeHint() const {
  const int step = setup_.cellSize.height() + 2;
  const int width = setup_.columns * (setup_.cellSize.width() + 2) - 2 + 2 * setup_.marginX;
  // Cells lie 2 px apart with no gap after the last, and one extra row holds the button, plus a 5
  // px strip when custom is allowed; 16 × 16 cells, 8 columns, 5 rows and margins of 4 give 150 by
  // 119.
  const int height = (setup_.rows + 1) * step - 2 + 2 * setup_.marginY + (setup_.customAllowed ? 5 : 0);
  return {width, height};
}

QRect KitColorWell::GridArea() const {
  return rect().adjusted(setup_.marginX, setup_.marginY, -setup_.marginX, -setup_.marginY);
}

void KitColorWell::PlaceButton() {
  const QRect area = GridArea();
  // The button sits on the row under the grid, 5 px lower when custom is allowed, and loses
  // buttonNarrowing_ of width once the custom cell is shown.
  const int top = area.top() + setup_.rows * (setup_.cellSize.height() + 2) + (setup_.customAllowed ? 5 : 0);
  otherButton_->setGeometry(area.left(), top, area.width() - buttonNarrowing_, setup_.cellSize.height());
}

WellGrid KitColorWell::Grid() const {
  // The custom cell counts for key movement only while it is allowed and has been set.
  return {setup_.columns, setup_.rows, setup_.customAllowed && customSet_, customCell_};
}

int KitColorWell::PaletteIndex(WellCell cell) const {
  if (cell == customCell_) return static_cast<int>(palette_.size()) - 1;
  // Row-major: column 2, row 1 in 8 columns is entry 10.
  return cell.column + cell.row * setup_.columns;
}

QRect KitColorWell::CellRect(WellCell cell) const {
  const QRect area = GridArea();
  QRect r(area.left() + cell.column * (setup_.cellSize.width() + 2),
          area.top() + cell.row * (setup_.cellSize.height() + 2), setup_.cellSize.width(), setup_.cellSize.height());
  // Shifted down by the separator strip, so the custom cell lines up with the button on its row.
  if (cell == customCell_ && setup_.customAllowed) r.translate(0, 5);
  return r;
}

// The 3 px slack covers the selection frame, which reaches 2 px beyond the cell.
void KitColorWell::InvalidateCell(WellCell cell) { update(CellRect(cell).adjusted(-3, -3, 3, 3)); }

void KitColorWell::SetColor(const QColor& color) {
  const QRgb wanted = color.rgb() & RGB_MASK;
  // Columns are scanned outermost, so among equal colours the one in the lowest column is
  // selected; bits outside RGB_MASK are ignored in the match.
  for (int c = 0; c < setup_.columns; ++c)
    for (int r = 0; r < setup_.rows; ++r)
      if ((palette_[PaletteIndex({c, r})].rgb() & RGB_MASK) == wanted) {
        InvalidateCell(selected_);
        InvalidateCell({c, r});
        selected_ = {c, r};
        return;
      }
  // Without a custom cell, a colour not in the grid leaves the selection as it was.
  if (!setup_.customAllowed) return;
  palette_.back() = color;
  if (!customSet_) {
    customSet_ = true;
    // Once: the button gives up a cell's width on the right for the custom cell.
    buttonNarrowing_ = setup_.cellSize.width() + 2;
    PlaceButton();
  }
  // SetColor moves the selection without emitting colorChosen.
  InvalidateCell(selected_);
  selected_ = customCell_;
  InvalidateCell(selected_);
}

QColor KitColorWell::GetColor() const { return palette_[PaletteIndex(selected_)]; }

std::optional<WellCell> KitColorWell::HitTest(const QPoint& point) const {
  for (int c = 0; c < setup_.columns; ++c)
    for (int r = 0; r < setup_.rows; ++r)
      if (CellRect({c, r}).adjusted(-1, -1, 1, 1).contains(point)) return WellCell{c, r};
  // Cells are hit with 1 px of slack, and the custom cell only once it has a colour.
  if (setup_.customAllowed && customSet_ && CellRect(customCell_).adjusted(-1, -1, 1, 1).contains(point))
    return customCell_;
  return std::nullopt;
}

void KitColorWell::SelectCell(WellCell cell, SelectReason reason) {
  InvalidateCell(selected_);
  selected_ = cell;
  InvalidateCell(selected_);
  // Hot tracking and keys move the highlight only; a click emits the chosen colour.
  if (reason == kSelectFinal) emit colorChosen(GetColor());
}

void KitColorWell::OnOtherColor() {
  const QColor chosen = ChooseColorModal(this, GetColor(), ExtraDialogOptions());
  // A cancelled dialog returns an invalid colour and changes nothing.
  if (chosen.isValid()) SetColor(chosen);
}

// ---- Painting -------------------------------------------------------------------------------

void KitColorWell::DrawCell(QPainter& p, const QRect& r, const QColor& color) const {
  p.fillRect(r, color);
  p.setPen(colors_.shadow);
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

void KitColorWell::DrawSelectedCell(QPainter& p, const QRect& r, const QColor& color) const {
  DrawCell(p, r, color);
  p.setPen(colors_.frame);
  p.drawRect(r.adjusted(-2, -2, 1, 1));
}

void KitColorWell::Paint(QPainter& p) {
  QRect client = rect();
  p.fillRect(client, colors_.face);
  if (DrawsFocusFrame()) {
    // Without focus the frame is drawn in the face colour, which erases a frame drawn before.
    p.setPen(focusNoted_ ? colors_.frame : colors_.face);
    p.drawRect(client.adjusted(0, 0, -1, -1));
    client.adjust(1, 1, -1, -1);
  }
  if (setup_.border) {
    const QRect outer = client.adjusted(0, 0, -1, -1);
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    auto frame = [&p](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
      p.setPen(topLeft);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(bottomRight);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    };
    // Outer light/dark-shadow and inner highlight/shadow lines give the two-line bevel.
    frame(outer, colors_.light, colors_.darkShadow);
    frame(inner, colors_.highlight, colors_.shadow);
  }
  for (int c = 0; c < setup_.columns; ++c)
    for (int r = 0; r < setup_.rows; ++r) {
      const WellCell cell{c, r};
      const QColor color = palette_[PaletteIndex(cell)];
      if (cell == selected_) DrawSelectedCell(p, CellRect(cell), color);
      else DrawCell(p, CellRect(cell), color);
    }
  if (!setup_.customAllowed) return;
  const QRect area = GridArea();
  // The separator is a shadow line with a white one under it, at the top of the 5 px strip.
  const int y = area.top() + setup_.rows * (setup_.cellSize.height() + 2);
  p.setPen(colors_.shadow);
  p.drawLine(area.left(), y, area.right(), y);
  p.setPen(Qt::white);
  p.drawLine(area.left(), y + 1, area.right(), y + 1);
  if (customSet_) {
    if (selected_ == customCell_) DrawSelectedCell(p, CellRect(customCell_), palette_.back());
    else DrawCell(p, CellRect(customCell_), palette_.back());
  }
}

void KitColorWell::paintEvent(QPaintEvent*) {
  // Drawn off-screen and copied, so that the cells do not flicker.
  QPixmap buffer(size() * devicePixelRatio());
  buffer.setDevicePixelRatio(devicePixelRatio());
  QPainter screen(this);
  if (buffer.isNull()) {
    Paint(screen);
    return;
  }
  {
    QPainter off(&buffer);
    Paint(off);
  }
  screen.drawPixmap(0, 0, buffer);
}

// ---- Focus, mouse and keys ------------------------------------------------------------------

void KitColorWell::focusInEvent(QFocusEvent* event) {
  // OtherColorButton returns focus with BacktabFocusReason, so that focus stays on the well
  // instead of bouncing back to the button.
  const bool fromButton = event->reason() == Qt::BacktabFocusReason;
  // Focus arriving while Shift is held passes on to the button, when the custom cell is allowed.
  if (setup_.customAllowed && (QApplication::keyboardModifiers() & Qt::ShiftModifier) && !fromButton) {
    otherButton_->setFocus(Qt::TabFocusReason);
    return;
  }
  if (DrawsFocusFrame()) {
    focusNoted_ = true;
    update();
  }
}

void KitColorWell::focusOutEvent(QFocusEvent*) {
  focusNoted_ = false;
  update();
}

void KitColorWell::mousePressEvent(QMouseEvent* event) {
  // A press takes focus even when it misses every cell.
  setFocus(Qt::MouseFocusReason);
  if (event->button() == Qt::LeftButton)
    if (const auto cell = HitTest(event->position().toPoint())) {
      SelectCell(*cell, kSelectFinal);
      return;
    }
  QWidget::mousePressEvent(event);
}

void KitColorWell::mouseMoveEvent(QMouseEvent* event) {
  if (setup_.hotTracking)
    if (const auto cell = HitTest(event->position().toPoint()); cell && !(*cell == selected_))
      SelectCell(*cell, kSelectByHotTracking);
  QWidget::mouseMoveEvent(event);
}

void KitColorWell::keyPressEvent(QKeyEvent* event) {
  std::optional<WellKey> key;
  switch (event->key()) {
    case Qt::Key_Left: key = WellKey::Left; break;
    case Qt::Key_Right: key = WellKey::Right; break;
    case Qt::Key_Up: key = WellKey::Up; break;
    case Qt::Key_Down: key = WellKey::Down; break;
    default: break;
  }
  if (!key) {
    QWidget::keyPressEvent(event);
    return;
  }
  // MoveInWell picks the target cell in Grid(), which includes the custom cell only once it is
  // set.
  SelectCell(MoveInWell(Grid(), selected_, *key), kSelectByKey);
}

bool KitColorWell::event(QEvent* event) {
  // TAB stays with the well (to its button) only when the custom cell is allowed.
  if (event->type() == QEvent::KeyPress && setup_.customAllowed) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Backtab) {
      focusNextPrevChild(false);
      return true;
    }
    if (key == Qt::Key_Tab) {
      otherButton_->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return QWidget::event(event);
}

// ---- The other-colour button ----------------------------------------------------------------

OtherColorButton::OtherColorButton(const QString& text, KitColorWell* well) : QPushButton(text, well), well_(well) {
  // Not auto-default, so a focused button does not become a dialog's default button.
  setAutoDefault(false);
}

bool OtherColorButton::event(QEvent* event) {
  // In a popup, Tab and Backtab return focus to the well rather than leaving it.
  if (event->type() == QEvent::KeyPress && well_->IsPopup()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      well_->setFocus(Qt::BacktabFocusReason);
      return true;
    }
  }
  return QPushButton::event(event);
}

void OtherColorButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      // Outside a popup the arrows go to the button's own handling.
      if (well_->IsPopup()) {
        well_->setFocus(Qt::BacktabFocusReason);
        return;
      }
      break;
    default:
      break;
  }
  QPushButton::keyPressEvent(event);
}

void OtherColorButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  // A popup well closes once focus leaves the button for anything but the well, unless a popup
  // took the focus.
  if (well_->IsPopup() && QApplication::focusWidget() != well_ && event->reason() != Qt::PopupFocusReason)
    well_->ClosePopup();
}

}  // namespace ostrane::toolkit
