#pragma once

// The three server rows of the System page (SMTP, POP3, remote administration),
// each with its status text, Start/Stop button and "Run Service on Startup" box,
// and what they do: tell whether a server runs, start it from the console's own
// program directory, stop it without blocking the GUI thread, and keep the rows
// current on a refresh timer.
//
// A server runs when its window is found by title and held by a running copy of
// the server's program (anyone can make a window of any title), when its
// service reports a state other than stopped or stop-pending, or while the
// process the console started has not yet registered its window. A server the
// console started that ends before its listener was up is shown with its reason
// (its last line on standard error) in a box. The session lists of a server are
// emptied when it is stopped from here, and when the refresh finds it stopped or
// its window owned by another process than before (a restarted server numbers
// its sessions anew, so old rows would be taken by new closing notices).


#include <QPointer>
#include <QWidget>

#include <array>
#include <filesystem>
#include <string>
#include <sys/types.h>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace ostrane::gui {
class ServerStop;
}

namespace ostrane::console {

class CMailSheet;
struct ConsoleServer;
class StartedServer;

enum class ServerKind { Smtp = 0, Pop3 = 1, Admin = 2 };

// Status texts and button texts of a row.
inline constexpr char kNotStarted[] = "Not Started";
inline constexpr char kRunning[] = "Running...";
inline constexpr char kRunningAsService[] = "Running as Service";
inline constexpr char kStartText[] = "Start";
inline constexpr char kStopText[] = "Stop";

// Whether the service reports a state other than SERVICE_STOPPED or SERVICE_STOP_PENDING.
bool QueryServiceRunning(const std::string& serviceName);
// Whether a window of that title (case ignored) held by a running copy of
// `executable` exists, or the service runs.
bool IsServerRunning(const std::string& title, const std::string& serviceName,
                     const std::filesystem::path& executable);

class ServerControl : public QWidget {
  Q_OBJECT

 public:
  ServerControl(CMailSheet& sheet, QWidget* parent);
  ~ServerControl() override;

  QLabel& Status(ServerKind kind) const { return *Row(kind).status; }
  QPushButton& Button(ServerKind kind) const { return *Row(kind).button; }
  // The "Run Service on Startup" box; the System page loads and saves it.
  QCheckBox& StartupBox(ServerKind kind) const { return *Row(kind).startup; }

  // The Start/Stop buttons: stop when the button reads "Stop", else start. The
  // POP3 row's handler writes "1" on the debug-output channel on entry and "2"
  // on exit, through a queue, so the GUI thread never waits for the channel.
  void OnSmtpStart() { OnStartStop(ServerKind::Smtp); }
  void OnPop3Start() { OnStartStop(ServerKind::Pop3); }
  void OnAdminStart() { OnStartStop(ServerKind::Admin); }
  void OnStartStop(ServerKind kind);

  // Starts the server unless it runs; false (after its message) when it could not be spawned.
  bool Start(ServerKind kind);
  // Asks the server to close; its row changes when it has gone.
  void Stop(ServerKind kind);
  bool IsStopping(ServerKind kind) const { return !Row(kind).stop.isNull(); }

  // Brings the three rows up to date (also run by the refresh timer).
  void RefreshServerStatus();

 signals:
  // A stop begun here has ended; `killed` when the server had to be killed.
  void stopFinished(ostrane::console::ServerKind kind, bool killed);

 private:
  struct ServerRow {
    const ConsoleServer* entry = nullptr;
    QLabel* status = nullptr;
    QPushButton* button = nullptr;
    QCheckBox* startup = nullptr;
    pid_t startedPid = 0;      // the process started here, until its window appears
    pid_t seenOwner = 0;       // the process that owned the server's window at the last look
    QPointer<gui::ServerStop> stop;
    QPointer<StartedServer> process;  // the process started here, until it ends
  };

  ServerRow& Row(ServerKind kind) { return rows_[static_cast<int>(kind)]; }
  const ServerRow& Row(ServerKind kind) const { return rows_[static_cast<int>(kind)]; }
  std::filesystem::path Executable(const ServerRow& row) const;
  bool IsRunning(ServerRow& row) const;
  void ShowStopped(ServerRow& row);
  void ShowRunning(ServerRow& row, bool asService);
  void ClearSessions(ServerKind kind);
  void RefreshRow(ServerKind kind);

  CMailSheet& sheet_;
  std::array<ServerRow, 3> rows_;
  QTimer* refreshTimer_;
};

}  // namespace ostrane::console
