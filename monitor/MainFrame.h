#pragma once

// The monitor's frame: the captured-output list as its client, a menu bar, the
// "System Toolbar" of its toolbar manager (docked at the top, its look kept in
// the profile), a status bar with the command prompts and the CAP, NUM and
// SCRL panes, and the Watch and Clear commands. It owns the document, the
// capture (stopped and joined when the frame goes) and the recent-file list,
// and opens files dropped on it.

#include "monitor/LockIndicators.h"
#include "monitor/OutputStringView.h"
#include "monitor/PryvelDoc.h"
#include "monitor/RecentFileList.h"
#include "toolkit/frame/KitFrameWnd.h"

#include <QList>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace ostrane::gui {
class DebugOutputCaptureProc;
}
namespace ostrane::toolkit {
class KitCustomToolBar;
class KitToolBarManager;
}  // namespace ostrane::toolkit

namespace ostrane::monitor {

class CMainFrame : public toolkit::KitFrameWnd {
  Q_OBJECT

 public:
  // Builds the frame with its bars and reads the toolbar state and the recent
  // list from the profile; `lockState` feeds the CAP, NUM and SCRL panes.
  explicit CMainFrame(LockStateSource lockState = X11LockState);
  ~CMainFrame() override;

  static constexpr int kMinimumWidth = 500;
  static constexpr int kMinimumHeight = 300;

  CPryvelDoc& Document() { return *doc_; }
  COutputStringView* View() const { return view_; }
  gui::DebugOutputCaptureProc& Capture() { return *capture_; }
  toolkit::KitToolBarManager& ToolBarManager() { return *manager_; }
  toolkit::KitCustomToolBar* SystemToolBar() const;
  LockIndicators& Locks() { return *locks_; }
  const RecentFileList& RecentFiles() const { return recent_; }

  // Opens `path` as the command line, a drop or the recent list do: a file
  // that loads joins the recent list, an entry that does not leaves it, once
  // its load ended; `done` then runs with whether the whole file loaded. A
  // relative path is taken from the current directory and kept absolute.
  void OpenDocumentFile(const QString& path, std::function<void(bool loaded)> done = {});

  void OnWatch();
  void OnClearLog();
  // A captured row into the list (dropped without a list).
  void AddOutputRow(quint32 pid, const QByteArray& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateMenus();
  void CreateToolBar();
  void RegisterCommands();
  QAction* AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& shortcut = {});
  void UpdateMenuStates();
  void RebuildRecentMenu();
  void SetDocumentTitle(const QString& title);
  void ShowAbout();

  std::unique_ptr<toolkit::KitToolBarManager> manager_;
  COutputStringView* view_ = nullptr;
  std::unique_ptr<CPryvelDoc> doc_;
  gui::DebugOutputCaptureProc* capture_ = nullptr;
  LockIndicators* locks_ = nullptr;
  RecentFileList recent_;
  QMenu* fileMenu_ = nullptr;
  QAction* exitSeparator_ = nullptr;
  QList<QAction*> recentActions_;
  QList<QAction*> commandActions_;
};

}  // namespace ostrane::monitor
