#pragma once

// Push buttons that draw themselves: the base runs a virtual click action when
// it is clicked (released inside after a press, or the space bar released) and
// keeps the button colours, refreshed when the system colours change.
// KitWellButton shows one colour and picks another through the colour dialog;
// KitBitmapButton shows a picture in the system colours, reloaded when they
// change; KitMenuButton is a bitmap button of its own kind.

#include "toolkit/controls/ControlColors.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>

namespace ostrane::toolkit {

class KitOwnerDrawButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit KitOwnerDrawButton(QWidget* parent = nullptr);

  // The button's control identifier, which it names in what it tells its parent.
  int ControlId() const { return controlId_; }
  void SetControlId(int id) { controlId_ = id; }
  const ControlColors& Colors() const { return colors_; }
  QSize sizeHint() const override { return {23, 22}; }

 protected:
  // What a click does; nothing here.
  virtual void OnClicked() {}
  // The system colours changed: the cache is read again and the button repainted.
  virtual void OnSysColorChange();
  // The raised (or, pressed, sunken) face every button draws first.
  void DrawFace(QPainter& painter) const;
  void paintEvent(QPaintEvent* event) override;

 private:
  ControlColors colors_;
  int controlId_ = 0;
};

class KitWellButton : public KitOwnerDrawButton {
  Q_OBJECT

 public:
  explicit KitWellButton(QWidget* parent = nullptr);

  void SetColor(const QColor& color);
  QColor GetColor() const { return color_; }

 public slots:
  // A colour was chosen elsewhere: shown, and announced as colorChanged.
  void OnColorChosen(const QColor& color);
  // Opens the colour dialog on the current colour; OK counts as OnColorChosen.
  void ChooseColor();

 signals:
  void colorChanged(int controlId, QColor color);

 protected:
  // Options added to the colour dialog's (QColorDialog::ColorDialogOption bits); none here.
  virtual int ExtraDialogOptions() const { return 0; }
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_{Qt::black};
};

class KitBitmapButton : public KitOwnerDrawButton {
  Q_OBJECT

 public:
  explicit KitBitmapButton(QWidget* parent = nullptr);

  // Loads the picture `resourceName` with the system colours; false when it cannot be read.
  bool LoadBitmap(const QString& resourceName);
  const QPixmap& Bitmap() const { return bitmap_; }

 protected:
  void OnSysColorChange() override;
  // The button was resized; nothing to arrange here.
  virtual void Relayout() {}
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString resourceName_;
  QPixmap bitmap_;
};

class KitMenuButton : public KitBitmapButton {
  Q_OBJECT

 public:
  using KitBitmapButton::KitBitmapButton;
};

}  // namespace ostrane::toolkit
