#pragma once

// The console window's own caption, painted on a frameless window: the gradient
// strip when active (a solid one when not), the icon, the minimise, greyed
// maximise and close buttons, the button that opens the wizard launcher, and the
// text "Vyn Server" whatever the window's title says. Both pictures are built
// once and kept until the caption's size, the wizards button's state or the
// system colours change. Dragging the strip moves the window.

#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>

namespace ostrane::console {

class CaptionBar : public QWidget {
  Q_OBJECT

 public:
  explicit CaptionBar(QWidget* window);

  // What a release on the wizards button runs (the launcher).
  void SetWizardsAction(std::function<void()> action) { wizardsAction_ = std::move(action); }

  // The caption's active state (follows the window's activation).
  void SetActive(bool active);
  bool IsActive() const { return active_ == 1; }

  QRect WizardsButtonRect() const { return wizardsButton_; }
  QRect CloseButtonRect() const;
  QRect MinimizeButtonRect() const;
  bool WizardsButtonPressed() const { return pressed_; }
  // The text the caption shows.
  static QString CaptionText();
  // Rebuilds both pictures at the next paint (colours, fonts or state changed).
  void ForceRebuild();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPixmap BuildPicture(bool active);
  void Layout();

  QWidget* window_;
  int active_ = -1;  // -1 until the first activation, so that it always paints
  bool pressed_ = false;
  bool tracking_ = false;
  bool force_ = true;
  QRect built_;  // the size the pictures were built for; empty = rebuild
  std::array<QPixmap, 2> pictures_;  // 0 inactive, 1 active
  QRect wizardsButton_;
  int pressedButton_ = 0;  // a frame button held down: 1 minimise, 2 close
  std::function<void()> wizardsAction_;
};

}  // namespace ostrane::console
