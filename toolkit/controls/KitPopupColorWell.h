#pragma once

// A colour well as a pop-up window with an owner (the control it was opened
// from). Return and a released space bar choose the selected cell, Escape
// closes it, and its "Other..." button asks the owner for the colour dialog
// (the owner's ChooseColor slot, queued) and closes it. A press outside both the
// pop-up and its owner closes it and goes on to the widget under it, once; a
// press inside the owner is ignored. Closing deletes the pop-up once control
// has returned to the event loop.

#include "toolkit/controls/KitColorWell.h"

#include <QPointer>

namespace ostrane::toolkit {

class KitPopupColorWell : public KitColorWell {
  Q_OBJECT

 public:
  KitPopupColorWell(const ColorWellSetup& setup, QWidget* owner);

  QWidget* Owner() const { return owner_; }
  // Closes the pop-up; it is deleted later and must not be used afterwards.
  void ClosePopup() override;

 protected:
  bool IsPopup() const override { return true; }
  void OnOtherColor() override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QPointer<QWidget> owner_;
  bool closing_ = false;
};

}  // namespace ostrane::toolkit
