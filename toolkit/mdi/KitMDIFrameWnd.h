#pragma once

// The toolkit's frame with document windows: a KitFrameWnd whose client area
// (0xE900) is a QMdiArea. Besides documents (KitMDIChildWnd), a bar may leave
// the dock bars and live in the area as a window of its own (a bar window,
// KitControlBarMDIChildWnd unless set otherwise). While a bar window is active
// it stands for the active window: commands and their states go to it first,
// the frame's title and menu bar are its; the last active document window
// stays the area's document window meanwhile.

#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/mdi/BarChildPlacement.h"
#include "toolkit/mdi/KitControlBarMDIChildWnd.h"

#include <QList>
#include <QPointer>

#include <functional>

class QMdiArea;
class QMdiSubWindow;

namespace ostrane::toolkit {


class KitMDIFrameWnd : public KitFrameWnd {
  Q_OBJECT

 public:
  using BarChildFactory = std::function<KitControlBarMDIChildWnd*()>;

  explicit KitMDIFrameWnd(QWidget* parent = nullptr);
  ~KitMDIFrameWnd() override;

  QMdiArea* MdiArea() const { return area_; }

  // What makes the windows that host bars (KitControlBarMDIChildWnd unless set).
  void SetBarChildClass(BarChildFactory factory) { barChildFactory_ = std::move(factory); }
  // A new bar window in the area for bars lying as `style` says; null when it cannot be made.
  virtual KitControlBarMDIChildWnd* CreateBarChildFrame(unsigned style);
  // Makes `bar` a window of the area at the screen point (x, y), or at the next
  // cascade position when either is negative; the point is kept inside the area.
  void MakeMDIChild(KitControlBar* bar, int x, int y, unsigned style);
  // The bar window `bar` lives in, or null.
  KitControlBarMDIChildWnd* BarChildOf(const ControlBar* bar) const;
  // A bar window back to where it floated or was docked; any other bar into a window.
  void ToggleMDIChild(KitControlBar* bar);
  // Where the next bar window without a position goes, in area coordinates.
  ChildPoint NextBarChildPosition() const { return nextPosition_; }

  // Remembers `child` as the active bar window and makes it the area's active
  // window (null: no bar window is active), nothing more.
  virtual void SetActiveBarChild(KitControlBarMDIChildWnd* child);
  // Makes `child` the active bar window (null: none); the frame's title and menu follow.
  virtual void ActivateBarChild(KitControlBarMDIChildWnd* child);
  KitControlBarMDIChildWnd* ActiveBarChild() const { return activeBarChild_; }
  // The last document window made active that still exists, or null.
  KitMDIChildWnd* ActiveDocumentChild() const;
  // The active bar window, else the active document window.
  KitMDIChildWnd* ActiveFrame() const;
  // A document window became active: no bar window is active any more.
  void DocumentChildActivated(KitMDIChildWnd* child);
  // A window of the area was hidden, closed or destroyed: once the area has
  // settled, the frame's active window is one that is still shown (the last
  // active document after a bar window), and its title, menu and commands follow.
  void ChildWindowGone(KitMDIChildWnd* child);
  // Shows `child` in the area without making it active.
  void ShowWithoutActivating(QMdiSubWindow* child);

  // The frame's own title; the active window's title is added to it unless that window is maximised.
  void SetFrameTitle(const QString& title);
  QString FrameTitle() const { return frameTitle_; }
  void UpdateFrameTitle();
  // The frame's own menus, shown while no active window brings its own (not
  // owned). Without them, what the menu bar held before a window brought its
  // own menus comes back once no active window brings any.
  void SetDefaultMenus(const QList<QMenu*>& menus);
  void UpdateFrameMenu();

  void DockControlBarAt(ControlBar* bar, int dockBarId, int column, int row, float proportionalWidth,
                        int length) override;
  void DockControlBar(ControlBar* bar, KitDockBar* dockBar = nullptr, const QRect* screenRect = nullptr) override;
  void ReDockControlBar(ControlBar* bar, KitDockBar* dockBar = nullptr, const QRect* screenRect = nullptr) override;
  void FloatControlBar(ControlBar* bar, const QPoint& screenPoint, unsigned style) override;
  bool OnBarCommand(KitControlBar* bar, int id) override;

  // Bar windows are saved as floating records marked "MDIChild" and come back
  // as bar windows, at their place in the area.
  void SetDockState(KitDockState& state) override;
  void GetDockState(KitDockState& state) const override;

 protected:
  // A frame whose client area is `area` (a derived frame's own kind of area); the frame owns it.
  KitMDIFrameWnd(QMdiArea* area, QWidget* parent);

  KitDockBar* MakeFloatingDockBar(const KitControlBarInfo& record) override;

 private:
  // Asks the active bar window, else the active document window, ahead of the frame's own handlers.
  class ActiveChildCommands : public CommandTarget {
   public:
    explicit ActiveChildCommands(KitMDIFrameWnd& frame) : frame_(frame) {}
    bool RunCommand(int id) override;
    bool UpdateCommand(CommandState& state) override;

   private:
    KitMDIFrameWnd& frame_;
  };

  void ExtendBarContextMenu(KitControlBar* bar, QMenu* menu);
  void BeforeDock(ControlBar* bar);
  // Runs `body` and gives the area its active window back afterwards.
  void WithoutActivation(const std::function<void()>& body);
  void RestoreDockState(KitDockState& state);
  QList<KitControlBarMDIChildWnd*> BarChildren() const;
  void SyncActiveWindow();

  QMdiArea* area_ = nullptr;
  BarChildFactory barChildFactory_;
  ChildPoint nextPosition_ = kFirstBarChildPosition;
  QPointer<KitControlBarMDIChildWnd> activeBarChild_;
  QPointer<KitMDIChildWnd> activeDocument_;
  ActiveChildCommands childCommands_{*this};
  QString frameTitle_;
  bool quietShow_ = false;
  QList<QPointer<QMenu>> defaultMenus_;
  // The menu bar's entries from before a window's menus replaced them.
  QList<QPointer<QAction>> ownMenuEntries_;
  bool showingWindowMenus_ = false;
  bool syncPending_ = false;
};

}  // namespace ostrane::toolkit
