/*
 * Drives the System page's three server rows from a fixed server table. A server counts as running
 * when it has a matching window, when its service runs, or when a process started here is still
 * alive. Start spawns a StartedServer from the console's program directory; Stop hands the work to
 * a gui::ServerStop, which may ask before killing and reports back through finished. A timer runs
 * RefreshServerStatus, which skips any row with a stop under way. Each row's startedPid,
 * seenOwner, stop and process are shared by all these paths.
 */
#include "console/ServerControl.h"

#include "console/MailSheet.h"
#include "console/StartedServer.h"
#include "platform/diag/DebugOutput.h"
#include "platform/gui/Durations.h"
#include "platform/gui/ServerStop.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "platform/ipc/Process.h"
#include "platform/ipc/ProgramWindow.h"
#include "platform/ipc/Service.h"
#include "serverhost/ManagedServers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace ostrane::console {

// What the console adds to the shared server table, in the order of the rows.
struct ConsoleServer {
  const ManagedServer& server;  // window title, service name, program
  const char* spawnFailed;      // the message when it cannot be started
  const char* displayName;      // in the question before a kill
};

namespace {

// Row i of the page uses kServers[i], and ServerKind values 0 to 2 index the same rows, so this
// order must follow the enum.
const ConsoleServer kServers[3] = {
    {CorvaneServer(), "Could not spawn Mail Service.(Corvane)", "The SMTP server (Corvane)"},
    {SellivoServer(), "Could not spawn POP Service.(Sellivo.exe)", "The POP3 server (Sellivo)"},
    {DunmereServer(), "Could not spawn ADMIN Service.(Dunmere.exe)", "The remote administration server (Dunmere)"}};

}  // namespace

bool QueryServiceRunning(const std::string& serviceName) {
  const std::uint32_t state = QueryServiceStatus(serviceName).currentState;
  // Any other state, start-pending included, counts as running.
  return state != SERVICE_STOPPED && state != SERVICE_STOP_PENDING;
}

bool IsServerRunning(const std::string& title, const std::string& serviceName,
                     const std::filesystem::path& executable) {
  return ipc::FindProgramWindow(title, executable, false).has_value() || QueryServiceRunning(serviceName);
}

ServerControl::ServerControl(CMailSheet& sheet, QWidget* parent)
    : QWidget(parent),
      sheet_(sheet),
      refreshTimer_(new QTimer(this)) {
  auto* grid = new QGridLayout(this);
  const char* labels[] = {"SMTP/ESMTP Services:", "POP3 Services:", "ADMIN Services:"};
  for (int i = 0; i < 3; ++i) {
    ServerRow& row = rows_[i];
    row.entry = &kServers[i];
    // The kind is captured by value for each row, so each button reaches its own row.
    const auto kind = static_cast<ServerKind>(i);
    row.status = new QLabel(kNotStarted, this);
    row.button = new QPushButton(kStartText, this);
    row.startup = new QCheckBox("Run Service on Startup", this);
    grid->addWidget(new QLabel(labels[i], this), i, 0);
    grid->addWidget(row.status, i, 1);
    grid->addWidget(row.button, i, 2);
    grid->addWidget(row.startup, i, 3);
    connect(row.button, &QPushButton::clicked, this, gui::Guarded([this, kind] { OnStartStop(kind); }));
  }
  connect(refreshTimer_, &QTimer::timeout, this, gui::Guarded([this] { RefreshServerStatus(); }));
  refreshTimer_->start(gui::CurrentDurations().statusRefresh);
}

ServerControl::~ServerControl() = default;

void ServerControl::OnStartStop(ServerKind kind) {
  const bool traced = kind == ServerKind::Pop3;
  // The lines are queued: the GUI thread never waits for the debug channel.
  if (traced) OutputDebugString("1");
  // "2" also when a database or other error leaves the handler.
  struct Exit {
    bool traced;
    ~Exit() {
      if (traced) OutputDebugString("2");
    }
  } exit{traced};
  if (Button(kind).text() != kStartText) {
    Stop(kind);
  } else {
    Start(kind);
  }
}

std::filesystem::path ServerControl::Executable(const ServerRow& row) const {
  return sheet_.Options().executableDir / row.entry->server.executable;
}

bool ServerControl::IsRunning(ServerRow& row) const {
  if (IsServerRunning(row.entry->server.windowTitle, row.entry->server.serviceName, Executable(row))) return true;
  // Started here but not yet registered: running all the same, so a second
  // press cannot start a second copy.
  if (row.startedPid > 0 && !ipc::IsProcessAlive(row.startedPid)) row.startedPid = 0;
  return row.startedPid > 0;
}

bool ServerControl::Start(ServerKind kind) {
  ServerRow& row = Row(kind);
  // While a stop is under way neither Start nor Stop acts; the caller gets the same false as for a
  // failed spawn.
  if (row.stop) return false;
  if (!IsRunning(row)) {
    auto* started = new StartedServer(Executable(row), this);
    // A pid of 0 means the spawn failed: the object is deleted at once and the row keeps its
    // state.
    if (started->Pid() == 0) {
      delete started;
      gui::AfxMessageBox(row.entry->spawnFailed, gui::MB_ICONSTOP);
      return false;
    }
    row.startedPid = started->Pid();
    row.process = started;
    // Queued: the box is shown from the event loop, not from inside the notifier.
    connect(started, &StartedServer::failedToStart, this, gui::Guarded([this](const QString& reason) {
              RefreshServerStatus();
              gui::AfxMessageBox(reason, gui::MB_ICONSTOP);
            }),
            Qt::QueuedConnection);
  }
  // Shown running even when the server already ran, then corrected by a full refresh.
  ShowRunning(row, QueryServiceRunning(row.entry->server.serviceName));
  RefreshServerStatus();
  return true;
}

void ServerControl::Stop(ServerKind kind) {
  ServerRow& row = Row(kind);
  if (row.stop) return;
  if (StartedServer* process = row.process.data()) process->ExpectEnd();
  // Sessions are cleared before the stop begins and again when it finishes.
  ClearSessions(kind);
  const QString question =
      QString("%1 has not shut down after it was asked to. End it now? Its sessions are cut off, and a "
              "mailbox it is rewriting may be left unfinished.")
          .arg(row.entry->displayName);
  row.stop = gui::ServerStop::Start(row.entry->server.windowTitle, Executable(row), this, [question] {
    return gui::AfxMessageBox(question, gui::MB_YESNO | gui::MB_ICONQUESTION) == gui::IDYES;
  });
  // From here, IsRunning and the refresh judge the server by its window and service alone.
  row.startedPid = 0;
  if (!row.stop) {
    // No window: nothing to stop; the refresh shows the real state.
    ShowStopped(row);
    RefreshServerStatus();
    return;
  }
  // The button stays disabled until finished arrives; meanwhile the refresh leaves the row alone
  // because stop is set.
  row.button->setEnabled(false);
  connect(row.stop, &gui::ServerStop::finished, this, gui::Guarded([this, kind](bool killed) {
            ServerRow& ended = Row(kind);
            // Clearing stop first lets the refresh below handle this row again.
            ended.stop = nullptr;
            ClearSessions(kind);
            ShowStopped(ended);
            RefreshServerStatus();
            emit stopFinished(kind, killed);
          }));
}

void ServerControl::ShowStopped(ServerRow& row) {
  row.button->setText(kStartText);
  row.status->setText(kNotStarted);
  row.button->setEnabled(true);
  row.status->setEnabled(true);
  row.startup->setEnabled(true);
  // Forgetting the owner keeps the next start from being taken for a restart, which would empty
  // the session lists.
  row.seenOwner = 0;
}

void ServerControl::ShowRunning(ServerRow& row, bool asService) {
  row.button->setText(kStopText);
  row.status->setText(asService ? kRunningAsService : kRunning);
  // A service is stopped through the service manager, never from here.
  row.button->setEnabled(!asService);
  row.status->setEnabled(!asService);
  row.startup->setEnabled(!asService);
}

void ServerControl::ClearSessions(ServerKind kind) {
  if (kind == ServerKind::Smtp) sheet_.ClearSmtpSessions();
  if (kind == ServerKind::Pop3) sheet_.ClearPop3Sessions();
}

void ServerControl::RefreshServerStatus() {
  for (ServerKind kind : {ServerKind::Smtp, ServerKind::Pop3, ServerKind::Admin}) RefreshRow(kind);
}

void ServerControl::RefreshRow(ServerKind kind) {
  ServerRow& row = Row(kind);
  if (row.stop) return;  // its row changes when the stop has ended
  if (StartedServer* process = row.process.data()) process->NoteWhetherListening();
  // Only a window the kernel shows to be held by the server's program counts.
  const auto window = ipc::FindProgramWindow(row.entry->server.windowTitle, Executable(row), false);
  const bool asService = QueryServiceRunning(row.entry->server.serviceName);
  if (row.startedPid > 0 && !ipc::IsProcessAlive(row.startedPid)) row.startedPid = 0;
  if (!window && !asService && row.startedPid == 0) {
    ClearSessions(kind);
    ShowStopped(row);
    return;
  }
  // The owner comes from the window first, else from the service's pid; a row alive only through
  // startedPid leaves owner 0 and skips owner tracking.
  pid_t owner = 0;
  if (window) {
    owner = window->owner.Pid();
  } else if (asService) {
    owner = QueryServiceStatus(row.entry->server.serviceName).pid;
  }
  if (owner > 0) {
    // For example, with seenOwner 1200 and the window now held by 1350, the server was restarted,
    // so its old session rows are cleared.
    if (row.seenOwner > 0 && owner != row.seenOwner) ClearSessions(kind);
    row.seenOwner = owner;
    // Once the started process is seen holding the window, startedPid is dropped and the window
    // alone tells whether the server runs.
    if (owner == row.startedPid) row.startedPid = 0;
  }
  ShowRunning(row, asService);
}

}  // namespace ostrane::console
