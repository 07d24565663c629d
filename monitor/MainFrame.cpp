/*
 * Assembles the monitor's main window. The constructor builds, in order, the list view, the
 * document bound to it, the capture feeding it, the command strings and handlers, the menus, the
 * status bar and the toolbar, and then restores the toolbar layout. Menu and recent-file actions
 * go through RunCommand. UpdateMenuStates copies each recorded action's enabled and checked state
 * from CommandStateOf; it runs on idle updates, whenever a menu opens, and after a load or the
 * capture changes. OpenDocumentFile hands a path to the document, and once the load ends it
 * updates, saves and re-lists the recent files. Teardown stops the capture and any running load
 * before the document and the toolbar manager are destroyed.
 */
#include "monitor/MainFrame.h"

#include "monitor/MonitorCommands.h"
#include "monitor/PryvelArt.h"
#include "platform/gui/DebugOutputCaptureProc.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "toolkit/docking/KitDockBar.h"  // complete for the drag context header
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/state/AppProfile.h"
#include "toolkit/toolbars/KitCustomToolBar.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

namespace ostrane::monitor {
namespace {

using namespace toolkit;

// The Watch button keeps its pressed look while the capture runs.
const ButtonStyleMapEntry kButtonStyles[] = {
    {MakeButton<KitToolBarButton>, ID_WATCH, TBBS_CHECKBOX},
    {},
};

// The status prompt and tool tip of every command.
struct CommandString {
  int id;
  const char* text;
};
// Each text is given whole to SetCommandString: the status prompt, a newline, then the tool tip.
constexpr CommandString kCommandStrings[] = {
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_FILE_PRINT, "Print the active document\nPrint"},
    {ID_FILE_PRINT_PREVIEW, "Display full pages\nPrint Preview"},
    {ID_FILE_PRINT_SETUP, "Change the printer and printing options\nPrint Setup"},
    {ID_APP_EXIT, "Quit the application\nExit"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {ID_HELP_FINDER, "List Help topics\nHelp Topics"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_CONTEXT_HELP, "Display help for clicked buttons, menus and windows\nHelp"},
    {ID_WATCH, "Start/Stop Watching all Debug output\nWatch"},
    {ID_CLEAR_LOG, "Delete all items in the Log\nRecycle"},
};

// Doubles each ampersand so a path shows it literally rather than as a mnemonic, then adds a
// one-based mnemonic number; for example, index 0 and "/a&b" give "&1 /a&&b".
QString RecentMenuText(int index, const QString& path) {
  QString shown = path;
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

}  // namespace

CMainFrame::CMainFrame(LockStateSource lockState)
    : manager_(std::make_unique<KitToolBarManager>(this)), recent_(AppProfileFile(), kRecentFileCount) {
  setObjectName(QStringLiteral("PryvelFrame"));
  SetControlBarManager(manager_.get());
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(720, 480);
  setAcceptDrops(true);

  // The view must exist before the document, which connects to its load signals and keeps the
  // pointer.
  view_ = new COutputStringView;
  view_->setObjectName(QStringLiteral("OutputStringView"));
  SetClientWidget(view_);
  doc_ = std::make_unique<CPryvelDoc>(view_, this, [this](const QString& title) { SetDocumentTitle(title); });
  // Registered as a command target, the document handles Open, Save and Save As through its
  // RunCommand and UpdateCommand.
  AddCommandTarget(doc_.get(), true);
  // An empty title leaves the bare application title, "Pryvel".
  SetDocumentTitle({});
  // A load starting or ending changes which of the document's commands run
  // (Save waits for the load): the toolbar and menus follow without waiting
  // for the user's next input.
  connect(view_, &COutputStringView::loadStarted, this, [this] { RequestIdleUpdate(); });
  connect(view_, &COutputStringView::loadFinished, this, [this] { RequestIdleUpdate(); });

  // The frame is the capture's parent, but the destructor deletes it explicitly so it stops first.
  capture_ = new gui::DebugOutputCaptureProc(this);
  connect(capture_, &gui::DebugOutputCaptureProc::rowCaptured, this,
          gui::Guarded([this](quint32 pid, const QByteArray& text) { AddOutputRow(pid, text); }));
  connect(capture_, &gui::DebugOutputCaptureProc::watchingChanged, this, [this] { RequestIdleUpdate(); });

  EnableCustomCaption(1, true);
  // The strings are set before CreateMenus, which gives each action its command's prompt as the
  // status tip.
  for (const CommandString& s : kCommandStrings) SetCommandString(s.id, QString::fromLatin1(s.text));
  RegisterCommands();
  CreateMenus();

  auto* status = new QStatusBar;
  status->setObjectName(QStringLiteral("StatusBar"));
  SetStatusBar(status);
  // The panes need the status bar, so the indicators are built only after it exists.
  locks_ = new LockIndicators(status, std::move(lockState));
  SetMessageString(AFX_IDS_IDLEMESSAGE);

  CreateToolBar();
  EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
  // The saved layout is loaded only after the toolbar is defined and docking is enabled, so it has
  // a bar to apply to.
  manager_->LoadState(kStatePrefix);
  connect(this, &KitFrameWnd::idleUpdate, this, gui::Guarded([this] { UpdateMenuStates(); }));
  // The first update sets the checks and enabled states before any idle update arrives.
  UpdateMenuStates();
}

// Member order matters after this body: doc_ and manager_ are destroyed only once it returns.
CMainFrame::~CMainFrame() {
  // The capture stops and joins before the list it feeds goes.
  delete capture_;
  capture_ = nullptr;
  // A load still running ends here, before the document it reports to.
  view_->CancelLoad();
  // The document is unregistered while doc_ is still alive.
  RemoveCommandTarget(doc_.get());
  // The frame drops its pointer to the manager before the unique_ptr member destroys it.
  SetControlBarManager(nullptr);
}

void CMainFrame::CreateToolBar() {
  manager_->LoadButtonImages(ButtonImagesName());
  // ID_VIEW_TOOLBAR doubles as this toolbar's identifier, which SystemToolBar and the View command
  // look up.
  manager_->AddToolBarDefinition(ID_VIEW_TOOLBAR, QStringLiteral("System Toolbar"),
                                 {ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_WATCH, ID_CLEAR_LOG, 0, ID_FILE_PRINT, ID_APP_ABOUT,
                                  ID_CONTEXT_HELP},
                                 CBRS_ALIGN_ANY, AFX_IDW_DOCKBAR_TOP, 0, true, true);
  manager_->SetButtonStyleMap(kButtonStyles);
  manager_->SetCoolLook(true, KBS_COOL_BORDERS | KBS_GRIPPER);
}

KitCustomToolBar* CMainFrame::SystemToolBar() const {
  // qobject_cast gives null when the bar is missing or of another type, and every caller checks
  // for that.
  return qobject_cast<KitCustomToolBar*>(GetControlBar(ID_VIEW_TOOLBAR));
}

void CMainFrame::RegisterCommands() {
  CommandMap& c = Commands();
  c.OnCommand(ID_WATCH, [this] { OnWatch(); });
  // The button and menu show whether the capture runs, not the last click.
  c.OnUpdate(ID_WATCH, [this](CommandState& s) { s.SetCheck(capture_ && capture_->Watching() ? 1 : 0); });
  c.OnCommand(ID_CLEAR_LOG, [this] { OnClearLog(); });
  c.OnCommand(ID_APP_EXIT, [this] { close(); });
  c.OnCommand(ID_APP_ABOUT, [this] { ShowAbout(); });
  for (int id : {ID_HELP_FINDER, ID_CONTEXT_HELP})
    c.OnCommand(id, [] { gui::Ui().OpenUrl(QString::fromLatin1(kHelpUrl)); });
  c.OnCommand(ID_VIEW_TOOLBAR, [this] {
    // Passing isHidden() toggles the bar: a hidden bar is shown, a visible one hidden.
    if (KitCustomToolBar* t = SystemToolBar()) t->ShowControlBar(t->isHidden());
  });
  c.OnUpdate(ID_VIEW_TOOLBAR, [this](CommandState& s) {
    const KitCustomToolBar* t = SystemToolBar();
    s.Enable(t != nullptr);
    s.SetCheck(t && !t->isHidden() ? 1 : 0);
  });
  c.OnCommand(ID_VIEW_STATUS_BAR, [this] {
    if (QStatusBar* status = StatusBar()) {
      status->setHidden(!status->isHidden());
      // The layout is recomputed so the client area takes or gives back the status bar's space.
      RecalcLayout();
    }
  });
  c.OnUpdate(ID_VIEW_STATUS_BAR, [this](CommandState& s) {
    const QStatusBar* status = StatusBar();
    s.SetCheck(status && !status->isHidden() ? 1 : 0);
  });
  // One handler is made for each possible slot; the bound check makes a slot past the current
  // entries do nothing, so with two entries ID_FILE_MRU_FILE1 + 3 is ignored.
  for (int i = 0; i < kRecentFileCount; ++i) {
    c.OnCommand(ID_FILE_MRU_FILE1 + i, [this, i] {
      if (i < recent_.Entries().size()) OpenDocumentFile(recent_.Entries()[i]);
    });
  }
}

// This relies on AddMenuCommand appending the new action as the menu's last. Every action is
// recorded in commandActions_ so UpdateMenuStates reaches it, and the action is returned so the
// View items can be made checkable.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& shortcut) {
  gui::AddMenuCommand(*menu, id, text);
  QAction* action = menu->actions().constLast();
  action->setShortcut(shortcut);
  action->setStatusTip(CommandPrompt(id));
  connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
  commandActions_.append(action);
  return action;
}

void CMainFrame::CreateMenus() {
  auto* bar = new QMenuBar;
  fileMenu_ = bar->addMenu(QStringLiteral("&File"));
  AddCommand(fileMenu_, ID_FILE_OPEN, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
  AddCommand(fileMenu_, ID_FILE_SAVE, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
  AddCommand(fileMenu_, ID_FILE_SAVE_AS, QStringLiteral("Save &As..."));
  fileMenu_->addSeparator();
  AddCommand(fileMenu_, ID_FILE_PRINT, QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  AddCommand(fileMenu_, ID_FILE_PRINT_PREVIEW, QStringLiteral("Print Pre&view"));
  AddCommand(fileMenu_, ID_FILE_PRINT_SETUP, QStringLiteral("P&rint Setup..."));
  // exitSeparator_ is the anchor before which RebuildRecentMenu inserts the recent entries.
  exitSeparator_ = fileMenu_->addSeparator();
  AddCommand(fileMenu_, ID_APP_EXIT, QStringLiteral("E&xit"));
  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  AddCommand(view, ID_VIEW_TOOLBAR, QStringLiteral("&Toolbar"))->setCheckable(true);
  AddCommand(view, ID_VIEW_STATUS_BAR, QStringLiteral("&Status Bar"))->setCheckable(true);
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  AddCommand(help, ID_HELP_FINDER, QStringLiteral("&Help Topics"));
  help->addSeparator();
  AddCommand(help, ID_APP_ABOUT, QStringLiteral("&About Tolm ..."));
  // Refreshing on aboutToShow means a menu never opens with stale states.
  for (QMenu* menu : {fileMenu_, view, help})
    connect(menu, &QMenu::aboutToShow, this, gui::Guarded([this] { UpdateMenuStates(); }));
  SetMenuBar(bar);
  // This needs fileMenu_ and exitSeparator_, so it runs last.
  RebuildRecentMenu();
}

void CMainFrame::UpdateMenuStates() {
  for (QAction* action : commandActions_) {
    const CommandState state = CommandStateOf(gui::MenuCommandOf(action));
    action->setEnabled(state.enabled);
    // Only a check of exactly 1 ticks an action; any other value leaves it unticked.
    if (action->isCheckable()) action->setChecked(state.check == 1);
  }
}

void CMainFrame::RebuildRecentMenu() {
  for (QAction* action : recentActions_) {
    commandActions_.removeAll(action);
    fileMenu_->removeAction(action);
    // deleteLater keeps the action alive until control returns to the event loop.
    action->deleteLater();
  }
  recentActions_.clear();
  const QStringList& entries = recent_.Entries();
  // With no entries, no separator is added either.
  if (entries.isEmpty()) return;
  QList<QAction*> made;
  for (int i = 0; i < entries.size(); ++i) {
    auto* action = new QAction(RecentMenuText(i, entries[i]), fileMenu_);
    action->setData(ID_FILE_MRU_FILE1 + i);
    connect(action, &QAction::triggered, this, [this, id = ID_FILE_MRU_FILE1 + i] { RunCommand(id); });
    made.append(action);
  }
  // The new separator goes just before exitSeparator_, and the entries go before it: with two
  // files the menu reads Print Setup, &1, &2, separator, separator, Exit. Keeping the separator in
  // recentActions_ makes the next rebuild remove it too.
  made.append(fileMenu_->insertSeparator(exitSeparator_));
  fileMenu_->insertActions(made.constLast(), made.mid(0, made.size() - 1));
  recentActions_ = made;
}

void CMainFrame::SetDocumentTitle(const QString& title) {
  const QString app = QString::fromLatin1(kAppTitle);
  // For example, "a.tolm" gives "a.tolm - Pryvel".
  setWindowTitle(title.isEmpty() ? app : title + QStringLiteral(" - ") + app);
}

void CMainFrame::OpenDocumentFile(const QString& named, std::function<void(bool loaded)> done) {
  // A path relative to the directory the program started in means nothing in
  // the title or, later, in the recent list.
  const QString path = named.isEmpty() ? named : QFileInfo(named).absoluteFilePath();
  doc_->OnOpenDocument(path, [this, path, done = std::move(done)](bool loaded) {
    // Each ending updates, saves and re-lists the recent files before the caller's done sees the
    // outcome.
    if (loaded) recent_.Add(path);
    else recent_.Remove(path);
    recent_.Save();
    RebuildRecentMenu();
    if (done) done(loaded);
  });
}

// capture_ stays non-null for the frame's whole life, since only the destructor clears it.
void CMainFrame::OnWatch() { capture_->ToggleWatch(); }

void CMainFrame::OnClearLog() {
  if (view_) view_->AskAndErase();
}

void CMainFrame::AddOutputRow(quint32 pid, const QByteArray& text) {
  if (view_) view_->AddOutputRow(pid, text);
}

void CMainFrame::ShowAbout() {
  // The dialog lives on the stack; the layout installed on it reparents the labels and buttons, so
  // they go with it.
  QDialog about(this);
  about.setObjectName(QStringLiteral("AboutPryvel"));
  about.setWindowTitle(QStringLiteral("About Pryvel"));
  auto* picture = new QLabel;
  picture->setPixmap(AboutPicture());
  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(QString::fromLatin1(kAppTitle)));
  texts->addWidget(new QLabel(QString::fromLatin1(kVersionLine)));
  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addLayout(texts);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
  auto* layout = new QVBoxLayout(&about);
  layout->addLayout(top);
  layout->addWidget(buttons);
  gui::Ui().RunModal(about);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  gui::GuardSlot([this] {
    // The state is saved even if the base class then refuses the close.
    manager_->SaveState(kStatePrefix);
    recent_.Save();
  });
  KitFrameWnd::closeEvent(event);
  // A closed window reads no more of a file.
  if (event->isAccepted()) view_->CancelLoad();
}

bool CMainFrame::event(QEvent* event) {
  // Menu prompts show in the status bar as the toolbar's do.
  if (event->type() == QEvent::StatusTip) {
    if (QStatusBar* status = StatusBar()) {
      const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
      // An empty tip, sent when the pointer leaves an item, restores the idle message.
      if (tip.isEmpty()) SetMessageString(AFX_IDS_IDLEMESSAGE);
      else status->showMessage(tip);
    }
    // The event is consumed even without a status bar, so the base class never handles status
    // tips.
    return true;
  }
  return KitFrameWnd::event(event);
}

// Dropped files are read, never taken: the drop is accepted as a copy (a move
// would tell the source it may delete its file), and only from sources that
// offer one.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (!(event->possibleActions() & Qt::CopyAction)) return;
  // A single local file among the URLs is enough to accept the drag; otherwise it stays refused.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
      return;
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
  if (!(event->possibleActions() & Qt::CopyAction)) return;
  // URLs that are not local files are skipped, and each local one is opened in turn.
  const QList<QUrl> urls = event->mimeData()->urls();
  event->setDropAction(Qt::CopyAction);
  event->accept();
  activateWindow();
  gui::GuardSlot([&] {
    for (const QUrl& url : urls)
      if (url.isLocalFile()) OpenDocumentFile(url.toLocalFile());
  });
}

}  // namespace ostrane::monitor
