#pragma once

// The toolkit's sizable control bar. It keeps a size for each way it can lie
// (docked along a horizontal edge, along a vertical edge, floating) and its share
// of its dock-bar row as a proportional width; its extended bar style adds a
// gripper with hide and expand/contract buttons, a context menu, inner margins
// and the sizing of its child windows.

#include "toolkit/docking/ControlBar.h"

#include <QMargins>
#include <QPointer>
#include <QRect>

#include <memory>
#include <vector>

class QMenu;
class QPainter;

namespace ostrane::toolkit {

class KitBarDragContext;
class KitControlBarInfo;
class KitControlBarInfoEx;
class KitControlBarManager;

// The gripper band across a docked bar's start: offset, two raised lines with a
// gap, the space after them, and the border around the client.
struct GripperMetrics {
  int offset = 4;
  int line1 = 3;
  int gap = 1;
  int line2 = 3;
  int space = 6;
  int border = 3;
  int Band() const { return offset + line1 + gap + line2 + space; }
};

class KitControlBar : public ControlBar {
  Q_OBJECT

 public:
  static constexpr int kDefaultLength = 300;
  static constexpr int kDefaultThickness = 180;

  // A bar is made in two steps, as every bar of the toolkit: construct, then Create.
  KitControlBar();
  ~KitControlBar() override;

  virtual bool Create(QWidget* parent, unsigned style, int id);
  virtual bool CreateEx(QWidget* parent, unsigned style, unsigned extendedStyle, int id);

  // The client less the gripper and border (docked with a gripper) or less the margins (0x10).
  virtual QRect GetInsideRect() const;
  // Where child windows go: the inside rectangle, less the margins too when both apply.
  QRect UsableArea() const;

  unsigned GetExtendedBarStyle() const { return extendedStyle_; }
  virtual void SetExtendedBarStyle(unsigned style, bool relayout);
  virtual void ModifyExtendedBarStyle(unsigned remove, unsigned add, bool relayout);

  // Which sides the bar may dock to (CBRS_ALIGN_*); 0 allows none.
  void EnableDocking(unsigned alignment);
  unsigned DockingAllowed() const { return dockingAllowed_; }
  unsigned MRUDockingState() const { return mruDockingState_; }
  void SetMRUDockingState(unsigned alignment) { mruDockingState_ = alignment; }
  KitBarDragContext* DragContext() const { return dragContext_.get(); }

  QSize CalcDynamicLayout(int length, unsigned mode) override;
  QSize CalcFixedLayout(bool stretch, bool horz) override;

  float ProportionalWidth() const { return proportionalWidth_; }
  void SetProportionalWidth(float width) { proportionalWidth_ = width; }
  float SavedProportionalWidth() const { return savedProportionalWidth_; }
  // Keeps the proportional width while the bar floats.
  void SaveProportionalWidth() { savedProportionalWidth_ = proportionalWidth_; }
  QSize HorzDockSize() const { return horzDock_; }
  QSize VertDockSize() const { return vertDock_; }
  QSize FloatSize() const { return float_; }
  void SetHorzDockSize(QSize size) { horzDock_ = size; }
  void SetVertDockSize(QSize size) { vertDock_ = size; }
  void SetFloatSize(QSize size) { float_ = size; }
  int MRUWidth() const { return mruWidth_; }
  void SetMRUWidth(int width) { mruWidth_ = width; }
  // A floating frame's resize gives the bar any width and height (true), or asks
  // its dynamic layout for the size that fits the new width or height (false).
  virtual bool ResizesFreely() const { return !(extendedStyle_ & KBS_FIXED_FRAME); }
  QMargins InnerMargins() const { return margins_; }
  void SetInnerMargins(QMargins margins) { margins_ = margins; }

  KitControlBarManager* Manager() const { return manager_; }
  void SetManager(KitControlBarManager* manager) { manager_ = manager; }

  // Gripper and its buttons (present while docked with bit 0x200).
  bool HasGripper() const;
  virtual GripperMetrics Gripper() const { return {}; }
  QRect HideButtonRect() const { return hideButton_; }
  QRect ExpandButtonRect() const { return expandButton_; }
  bool HideButtonPressed() const { return hidePressed_; }
  bool ExpandButtonPressed() const { return expandPressed_; }
  bool ExpandEnabled() const { return expandEnabled_; }
  // True while the expand button offers to expand, false while it offers to contract.
  bool ExpandOffered() const { return expandOffered_; }
  // Re-reads whether the expand button is enabled and what it offers.
  virtual void UpdateExpandButton();
  // The tool tip over a point of the bar: one of the three button texts, or empty.
  QString ToolTipAt(const QPoint& point) const;

  // The bar's saved record: filled from the bar, and applied to it when a saved
  // state is restored (its place in a dock bar comes with the dock bar's record).
  virtual void GetBarInfo(KitControlBarInfo& info) const;
  virtual void SetBarInfo(const KitControlBarInfo& info);

  // A context-menu command (0xB029 toggle docking, 0xB02A hide; 0xB02B goes to
  // the frame, which may make the bar a window among its documents); false when not one of the bar's.
  virtual bool OnCommand(int id);

  // Called by frames with document windows just before the bar is docked or
  // docked back, just before it floats, and just before it becomes a document
  // window of its own; they do nothing here.
  virtual void OnBeforeDock() {}
  virtual void OnBeforeFloat() {}
  virtual void OnBeforeMDIChild() {}

  // Hides the bar, takes it out of its dock bar and deletes it once the running handler returns.
  void DestroyWindow();

 protected:
  // What the bar's kind adds to its record (the manager made `ex` for it); nothing here.
  virtual void GetBarInfoEx(KitControlBarInfoEx& ex) const;
  virtual void SetBarInfoEx(const KitControlBarInfoEx& ex);

  // Adds commands to the context menu before the frame is told of it.
  virtual void ExtendContextMenu(QMenu& menu);
  virtual void DrawBorders(QPainter& painter);
  virtual void DrawGripper(QPainter& painter);
  virtual void PlaceHideButton();
  virtual void PlaceExpandButton();
  virtual void DrawHideButton(QPainter& painter);
  virtual void DrawExpandButton(QPainter& painter);

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct RecordedChild {
    QPointer<QWidget> child;
    QRect rect;  // relative to the usable area at the time of recording
  };

  bool IsDocked() const;
  // The gripper lies across the bar's start on the left (true) or top (false).
  bool GripperOnLeft() const { return IsHorzDocked(); }
  void RecordChildLayout();
  void SizeChildren();
  // The context menu's docking switch: allows no side (floating a docked bar) or the remembered ones again.
  void ToggleDockingAllowed();

  unsigned extendedStyle_ = 0;
  unsigned dockingAllowed_ = 0;
  unsigned mruDockingState_ = 0;
  std::unique_ptr<KitBarDragContext> dragContext_;
  QSize horzDock_{kDefaultLength, kDefaultThickness};
  QSize vertDock_{kDefaultLength, kDefaultThickness};
  QSize float_{kDefaultLength, kDefaultThickness};
  int mruWidth_ = 32767;
  float proportionalWidth_ = 1.0f;
  float savedProportionalWidth_ = 1.0f;
  QMargins margins_{10, 10, 10, 10};
  KitControlBarManager* manager_ = nullptr;  // not owned

  QRect hideButton_;
  QRect expandButton_;
  bool hidePressed_ = false;
  bool expandPressed_ = false;
  int tracking_ = 0;  // the button held down: 1 hide, 2 expand
  bool expandEnabled_ = true;
  bool expandOffered_ = true;

  QSize recordedSize_;
  std::vector<RecordedChild> recorded_;
};

}  // namespace ostrane::toolkit
