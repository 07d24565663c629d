#pragma once

// A grid of colour cells to pick a colour from, with an optional custom cell
// (showing a colour that is not in the grid) and an "Other..." button that
// opens the colour dialog. Cells are `cellSize` with 2 pixels between them,
// inside the margins; the custom cell sits below an etched line under the grid,
// 5 pixels lower, and the button beside it. The selection moves with the arrow
// keys (wrapping round), follows the mouse when hot tracking is on, and a click,
// Return or space chooses (colorChosen).

#include "toolkit/controls/ControlColors.h"
#include "toolkit/controls/WellNavigation.h"

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QWidget>

#include <optional>

namespace ostrane::toolkit {

constexpr int kOtherColorButtonId = 0xEA31;

// How a well is made: its colours (row by row, `columns` to a row), geometry and switches.
struct ColorWellSetup {
  QList<QColor> colors;
  int columns = 8;
  int rows = 5;
  QSize cellSize{18, 18};
  int marginX = 4;
  int marginY = 4;
  bool customAllowed = true;
  bool hotTracking = false;
  bool border = false;  // a double 3-D border round the well
  QString otherText = QStringLiteral("Other...");
};

enum SelectReason { kSelectByKey = 0, kSelectByHotTracking = 1, kSelectFinal = 2 };

class KitColorWell : public QWidget {
  Q_OBJECT

 public:
  explicit KitColorWell(const ColorWellSetup& setup, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  // Selects the cell of `color`; a colour not in the grid goes into the custom
  // cell when one is allowed, else nothing changes.
  void SetColor(const QColor& color);
  QColor GetColor() const;
  WellCell Selected() const { return selected_; }
  bool CustomColorSet() const { return customSet_; }
  WellCell CustomCell() const { return customCell_; }
  // The palette index of a cell: column + row × columns; the custom cell's is past the grid.
  int PaletteIndex(WellCell cell) const;
  QRect CellRect(WellCell cell) const;
  // The cell at a point, each cell counted 1 pixel larger on every side.
  std::optional<WellCell> HitTest(const QPoint& point) const;
  QPushButton* OtherButton() const { return otherButton_; }
  QSize sizeHint() const override;

  // Selects a cell; a final choice is also announced (colorChosen).
  virtual void SelectCell(WellCell cell, SelectReason reason);

 signals:
  void colorChosen(QColor color);

 protected:
  virtual void DrawCell(QPainter& painter, const QRect& r, const QColor& color) const;
  virtual void DrawSelectedCell(QPainter& painter, const QRect& r, const QColor& color) const;
  virtual bool DrawsFocusFrame() const { return true; }
  // Options added to the colour dialog's (QColorDialog::ColorDialogOption bits); none here.
  virtual int ExtraDialogOptions() const { return 0; }
  // The other-colour button was pressed: the colour dialog on the current colour.
  virtual void OnOtherColor();
  virtual bool IsPopup() const { return false; }
  // A pop-up well closes; a plain one stays.
  virtual void ClosePopup() {}

  void InvalidateCell(WellCell cell);
  WellGrid Grid() const;
  bool CustomAllowed() const { return setup_.customAllowed; }

  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class OtherColorButton;
  QRect GridArea() const;
  void Paint(QPainter& painter);
  void PlaceButton();

  ColorWellSetup setup_;
  QList<QColor> palette_;  // every cell, then the custom colour
  WellCell selected_;
  WellCell customCell_;
  bool customSet_ = false;
  bool focusNoted_ = false;
  int buttonNarrowing_ = 0;
  ControlColors colors_;
  QPushButton* otherButton_ = nullptr;
};

// The other-colour button of a well: in a pop-up well TAB and the arrows return
// to the grid, and losing the focus to anything but the well closes the pop-up.
class OtherColorButton : public QPushButton {
  Q_OBJECT

 public:
  OtherColorButton(const QString& text, KitColorWell* well);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  KitColorWell* well_;
};

}  // namespace ostrane::toolkit
