#pragma once

// The toolkit's document window inside a KitMDIFrameWnd's area. It carries its
// own command handlers and menus; when it becomes active (clicked, or made
// active by the program) the frame stops treating any bar window as active and
// takes it as the active document window.

#include "toolkit/frame/CommandRouting.h"

#include <QList>
#include <QMdiSubWindow>
#include <QPointer>

class QMenu;

namespace ostrane::toolkit {

class KitMDIFrameWnd;

class KitMDIChildWnd : public QMdiSubWindow {
  Q_OBJECT

 public:
  explicit KitMDIChildWnd(QWidget* parent = nullptr);
  ~KitMDIChildWnd() override;

  // The frame whose area holds this window, or null before it is added to one.
  KitMDIFrameWnd* Frame() const;

  // Asked before the frame's own handlers while this window is the active one.
  CommandMap& Commands() { return commands_; }

  // The menus the frame's menu bar shows while this window is active (not owned); none: the frame's own.
  void SetMenus(const QList<QMenu*>& menus);
  QList<QMenu*> Menus() const;

  // The title the frame adds to its own: the window's title.
  virtual QString DocumentTitle() const { return windowTitle(); }

 signals:
  // The window is being destroyed (sent while it is still a KitMDIChildWnd).
  void goingAway(ostrane::toolkit::KitMDIChildWnd* window);

 protected:
  // The window became the area's active one.
  virtual void OnActivated();

  // A press on the window's frame or title activates it.
  void mousePressEvent(QMouseEvent* event) override;
  // The frame stops taking a hidden window for its active one.
  void hideEvent(QHideEvent* event) override;

 private:
  CommandMap commands_;
  QList<QPointer<QMenu>> menus_;
};

}  // namespace ostrane::toolkit
