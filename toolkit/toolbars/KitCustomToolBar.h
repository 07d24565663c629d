#pragma once

// A toolbar whose buttons are objects the user can rearrange: a fixed-size
// docking bar (its floating frame is never sized freely) that lays its buttons
// out in one row docked along a horizontal edge, one column along a vertical
// one, and in wrapped, evened-out rows while floating. Buttons show the
// manager's images; pressing one runs its command through the frame, with the
// command's prompt in the status bar meanwhile; buttons follow their
// commands' states at every idle update. With the cool look the button under
// the mouse is raised (hot). A user toolbar (identifier 0xE820 and above) that
// loses its last button goes away.

#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/toolbars/ButtonLayout.h"
#include "toolkit/toolbars/KitToolBarButton.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>

#include <memory>
#include <vector>

class QTimer;

namespace ostrane::toolkit {

constexpr int kFirstUserToolBarId = 0xE820;
constexpr int kUserToolBarIdEnd = 0xE900;
// The buttons' worth of room an empty toolbar takes while it floats.
constexpr int kEmptyFloatingButtons = 4;
// Toolbar style: child, visible, aligned top, border bottom, sized dynamically.
constexpr unsigned kToolBarStyle = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM | CBRS_SIZE_DYNAMIC;

class KitCustomToolBar : public KitControlBar {
  Q_OBJECT

 public:
  KitCustomToolBar();
  ~KitCustomToolBar() override;

  // Creates the toolbar; its extended style always keeps a fixed floating frame (0x4).
  bool CreateToolBar(unsigned extendedStyle, QWidget* parent, unsigned style, int id, const QString& title);

  // The manager that made or adopted it (shared images, notifications, switches).
  KitToolBarManager* ToolBarManager() const { return toolBarManager_; }
  void SetToolBarManager(KitToolBarManager* manager);

  // Replaces every button: 0 makes a separator, any other identifier a button.
  void SetButtons(const std::vector<int>& ids);
  // The images (side by side, `imageSize` each) and the command of each image.
  void SetImages(const QPixmap& images, const std::vector<int>& imageIds, QSize imageSize);
  void InsertButton(int index, int id, bool separator, bool noRedraw = false);
  // Removes a button and the separator it leaves doubled or at an end; a user
  // toolbar left without buttons is destroyed once the running handler returns.
  void RemoveButton(int index, bool noRedraw = false);
  // Takes a button out as it is, leaving the separators around it alone (a
  // button dragged elsewhere in the same toolbar).
  void EraseButton(int index, bool noRedraw = false);

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  KitToolBarButton* Button(int index) const;
  // The identifiers in order, 0 for separators.
  std::vector<int> ButtonIds() const;
  // The button under a point of the toolbar, or -1.
  int ButtonAt(const QPoint& point) const;

  bool CustomizeMode() const { return customize_; }
  // Sets the customise flag: clears the selection and repaints.
  void SetCustomizeMode(bool on);
  int SelectedButton() const { return selected_; }
  void SetSelectedButton(int index);
  int HotButton() const { return hot_; }
  bool AltDragging() const { return altDrag_; }
  // An Alt-drag has ended: the flag and the manager's selection are cleared.
  void EndAltDrag();
  QSize ImageSize() const { return imageSize_; }
  int SeparatorWidth() const { return (imageSize_.width() + 8) / 3; }

  // Asks the frame for every button's command state.
  void UpdateButtons();
  // Lays the buttons out in the toolbar as it is now.
  void PlaceButtons();
  // After changes made without redrawing: sizes, layout and picture renewed.
  void Refresh() { Changed(false); }

  QSize CalcDynamicLayout(int length, unsigned mode) override;
  bool ResizesFreely() const override { return false; }
  GripperMetrics Gripper() const override { return {2, 3, 1, 3, 2, 0}; }
  void SetBarStyle(unsigned style) override;
  void SetExtendedBarStyle(unsigned style, bool relayout) override;

 protected:
  // A press on a button in customisation mode: the start of a button drag.
  virtual void OnCustomizeDrag(int index, const QPoint& globalPos, Qt::KeyboardModifiers modifiers);
  // A press with Alt held (the Alt-drag flag is set): the start of an Alt-drag of the button.
  virtual void OnAltDrag(int index, const QPoint& globalPos, Qt::KeyboardModifiers modifiers);

  void GetBarInfoEx(KitControlBarInfoEx& ex) const override;
  void SetBarInfoEx(const KitControlBarInfoEx& ex) override;

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::unique_ptr<KitToolBarButton> MakeButton(int id) const;
  void Adopt(KitToolBarButton& button);
  ButtonLook Look() const;
  ButtonLayout LayoutOf(bool vertical) const;
  void InvalidateLayout();
  void Changed(bool noRedraw);
  void ApplyState(KitToolBarButton& button);
  void SetHot(int index);
  // With fly-by (CBRS_FLYBY) the status bar shows the prompt of the button the
  // pointer rests on (-1: none, the idle prompt again).
  void ShowFlyBy(int index);
  void TrackHot();
  void CancelPress();
  void Notify(int code);

  std::vector<std::unique_ptr<KitToolBarButton>> buttons_;
  QPixmap images_;
  std::vector<int> imageIds_;
  QSize imageSize_{16, 15};
  QPointer<KitToolBarManager> toolBarManager_;
  bool customize_ = false;
  bool altDrag_ = false;
  int selected_ = -1;
  int hot_ = -1;
  int pressed_ = -1;
  int flyBy_ = -1;  // the button whose prompt fly-by shows
  bool shownNotified_ = true;  // the visibility last announced
  bool visibilityCheckQueued_ = false;
  QTimer* hotTimer_ = nullptr;
  mutable QHash<quint64, QSize> sizeCache_;
};

}  // namespace ostrane::toolkit
