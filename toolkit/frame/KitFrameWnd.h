#pragma once

// The toolkit's frame window: a top-level widget that lays out, from the outside
// in, its own caption (when the custom caption is on), a menu bar, a status bar
// at the bottom, the dock bars of the four sides and the client area that is
// left over. Bars are docked through it; it keeps the list of its bars and the
// client rectangle of its last layout.

#include "toolkit/docking/BarStyles.h"
#include "toolkit/frame/CommandRouting.h"

#include <QList>
#include <QMenuBar>
#include <QPointer>
#include <QRect>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

class QMenu;

namespace ostrane::toolkit {

class ControlBar;
class KitCaptionBar;
class KitControlBar;
class KitControlBarInfo;
class KitControlBarManager;
class KitDockBar;
class KitDockState;
class FrameSizingBorder;

// A side of the frame: its dock bar's identifier and style (alignment and border).
struct DockBarSide {
  int id;
  unsigned style;
};
// Top, bottom, left, right: the order they are created, laid out and searched in.
inline constexpr DockBarSide kDockBarSides[] = {
    {AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM},
    {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP},
    {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT},
    {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT},
};

class KitFrameWnd : public QWidget {
  Q_OBJECT

 public:
  explicit KitFrameWnd(QWidget* parent = nullptr);
  ~KitFrameWnd() override;

  // Creates the dock bar of every side in `alignments` (CBRS_ALIGN_*) that has none yet.
  void EnableDocking(unsigned alignments);
  KitDockBar* DockBarOf(int id) const;
  // A bar or dock bar of this frame by its identifier; null when there is none.
  ControlBar* GetControlBar(int id) const;
  // Every bar of the frame in the order they were made.
  QList<ControlBar*> ControlBars() const;

  // Docks `bar` at `column` and `row` of dock bar `dockBarId` (0 or unknown: the
  // first side the bar is aligned to) with `proportionalWidth` and `length` across.
  virtual void DockControlBarAt(ControlBar* bar, int dockBarId, int column, int row, float proportionalWidth,
                                int length);
  // Docks `bar` on `dockBar` (null: the first side it may dock to) at `screenRect` (null: a new last row).
  virtual void DockControlBar(ControlBar* bar, KitDockBar* dockBar = nullptr, const QRect* screenRect = nullptr);
  // Docks `bar` back: on the side that still holds its place, else the last side it may dock to.
  virtual void ReDockControlBar(ControlBar* bar, KitDockBar* dockBar = nullptr, const QRect* screenRect = nullptr);

  // Floats `bar` with its frame's corner at `screenPoint`; `style` gives the
  // orientation (CBRS_ALIGN_TOP horizontal, CBRS_ALIGN_LEFT vertical).
  virtual void FloatControlBar(ControlBar* bar, const QPoint& screenPoint, unsigned style);

  // A bar's command that the frame carries out (a frame with document windows
  // toggles a bar between a document window and its place); false here.
  virtual bool OnBarCommand(KitControlBar* bar, int id);

  // Shows the status prompt `id` (the drag prompt, the idle prompt) and announces it.
  void SetMessageString(int id);

  // Lays the frame out now.
  virtual void RecalcLayout();
  // One layout after the current event, however often it is asked for.
  void DelayRecalcLayout();
  bool LayoutPending() const { return layoutPending_; }
  // The client area left over by the bars at the last layout.
  QRect LayoutRect() const { return layoutRect_; }

  // Mode 0: the window manager's caption; any other: the frame's own. Returns the previous mode.
  // The frame's own caption comes with a sizing border along its edges.
  int EnableCustomCaption(int mode, bool repaintNow);
  int CaptionMode() const { return captionMode_; }
  void SetCaptionAlignment(int alignment);
  int CaptionAlignment() const { return captionAlignment_; }
  KitCaptionBar* Caption() const { return caption_; }
  // Active: enabled, and the active window is this frame or one of its own floating windows.
  bool IsFrameActive() const;

  // The arrangement of the bars, kept in the program's profile under `prefix`.
  virtual void LoadBarState(const QString& prefix);
  // False when the profile could not be written (the old file stays whole).
  virtual bool SaveBarState(const QString& prefix) const;
  // Applies a saved arrangement: floating frames made again, bars found or made
  // by the manager (records of bars neither exist nor can be made are dropped),
  // each record applied, floating frames laid out and shown; then one layout.
  virtual void SetDockState(KitDockState& state);
  // One record per bar of the frame, in the order of its bar list.
  virtual void GetDockState(KitDockState& state) const;

  virtual KitControlBarManager* GetControlBarManager() const { return manager_; }
  virtual void SetControlBarManager(KitControlBarManager* manager) { manager_ = manager; }

  void SetMenuBar(QMenuBar* menuBar);
  QMenuBar* MenuBar() const { return menuBar_; }
  void SetStatusBar(QStatusBar* statusBar);
  QStatusBar* StatusBar() const { return statusBar_; }
  // The widget of the client area (identifier 0xE900), placed in the layout rectangle.
  void SetClientWidget(QWidget* client);
  QWidget* ClientWidget() const { return client_; }

  // The frame's own command handlers, asked after every target of the chain.
  CommandMap& Commands() { return commands_; }
  // Adds a target to the chain: at its front (asked first) or its end (before the frame's own).
  void AddCommandTarget(CommandTarget* target, bool first = false);
  void RemoveCommandTarget(CommandTarget* target);
  // Runs command `id` through the chain, guarded: a handler that throws is
  // reported and the program goes on. False when no target handles it.
  bool RunCommand(int id);
  // The state of command `id`: a command no target handles is disabled.
  CommandState CommandStateOf(int id);
  // The status prompt and the tool tip of a command ("prompt\ntip", as menus and buttons show them).
  void SetCommandString(int id, const QString& promptAndTip) { commandStrings_.insert(id, promptAndTip); }
  QString CommandPrompt(int id) const;
  QString CommandToolTip(int id) const;
  // Asks for the commands' states again after the idle-update time, however
  // often it is asked for meanwhile; after every command and user input it is asked for anyway.
  void RequestIdleUpdate();

  // Tells the frame a bar's context menu is about to show (the bar's message 0x720).
  void AnnounceBarContextMenu(KitControlBar* bar, QMenu* menu) { emit barContextMenu(bar, menu); }

 signals:
  // A bar's context menu, before it shows: handlers may add to it.
  void barContextMenu(ostrane::toolkit::KitControlBar* bar, QMenu* menu);
  // A status prompt was asked for (the frame's message-string message).
  void messageString(int id, const QString& text);
  // Time to ask the commands' states again (toolbars update their buttons).
  void idleUpdate();

 protected:
  // The dock bar that takes the bars of a saved floating record: a new floating frame's here.
  virtual KitDockBar* MakeFloatingDockBar(const KitControlBarInfo& record);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // An accepted close takes the floating frames off screen too (their bars stay as they are).
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class ControlBar;
  void AddControlBar(ControlBar* bar);
  void RemoveControlBar(ControlBar* bar);
  KitDockBar* FirstDockBarFor(unsigned alignment) const;
  // Floats a restored bar that no dock bar holds, where its record last floated it.
  void FloatUnplacedBar(const KitControlBarInfo& record);
  void UpdateCaptionActivation();
  // The least size of a frame with its own caption.
  static QSize CustomCaptionMinimumSize();

  QList<QPointer<ControlBar>> bars_;
  QRect layoutRect_;
  bool layoutPending_ = false;
  int captionMode_ = 0;
  int captionAlignment_ = 0;
  KitCaptionBar* caption_ = nullptr;
  FrameSizingBorder* sizingBorder_ = nullptr;
  QSize minimumWithoutCaption_;
  KitControlBarManager* manager_ = nullptr;  // not owned
  QPointer<QMenuBar> menuBar_;
  QPointer<QStatusBar> statusBar_;
  QPointer<QWidget> client_;
  CommandMap commands_;
  QList<CommandTarget*> targets_;
  QHash<int, QString> commandStrings_;
  QTimer* idleTimer_ = nullptr;
};

}  // namespace ostrane::toolkit
