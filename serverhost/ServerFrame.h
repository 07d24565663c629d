#pragma once

// The hidden main window of a server: a message target on the main thread's
// event loop that also owns a window endpoint titled after the server ("Corvane
// Server"), so other programs find it and can post WM_CLOSE to it. It owns the
// shared database connection and (in the subclass) the listener; its sweep
// timer posts the idle check to every session thread; WM_THREAD_DONE removes a
// closing session's thread from the list; WM_CLOSE shuts the server down.
//
// Each server derives its CMainFrame from this class and supplies OnCreate (its
// start-up checks and listener) and Listener().

#include "platform/ipc/WindowEndpoint.h"
#include "platform/loop/EventLoop.h"
#include "platform/loop/Message.h"
#include "records/DBException.h"
#include "records/Recordset.h"
#include "serverhost/LoginPenalty.h"
#include "serverhost/ServerProfile.h"
#include "records/DatabasePool.h"
#include "serverhost/SharedDatabase.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace ostrane {

class CSessionListener;

class CServerFrame : public MessageTarget {
 public:
  static constexpr unsigned TIMER_SWEEP = 110;

  CServerFrame(const ServerProfile& profile, bool debugMode);
  ~CServerFrame() override;

  // On the main thread, whose EventLoop must exist: registers the window, then
  // runs OnCreate. False when the window cannot be registered or a start-up
  // check failed (its message was shown): the server then ends.
  bool Create();

  // Runs just before the process ends at shutdown, after the database was closed
  // and the window unregistered: the application frees what else it holds by
  // name (the single-instance lock).
  void SetBeforeExit(std::function<void()> beforeExit) { beforeExit_ = std::move(beforeExit); }

  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

  // ---- callable from any thread -----------------------------------------------------
  // Console notifications (when the server has them and the console runs).
  void NotifyClientAdded(unsigned threadHandle, LPARAM value) const;
  void NotifyClientRemoved(unsigned threadHandle) const;
  // A closing session's last word to its server: WM_THREAD_DONE with its thread
  // id, handled on the main thread before this returns.
  void ThreadDone(pid_t threadId);
  // Asks the window to close (WM_CLOSE on the main thread's loop).
  void PostClose();

  bool DebugMode() const { return debugMode_; }
  // A frame trace line, written only in debug mode.
  void FrameLog(const char* text) const;
  SharedDatabase& Database() { return database_; }
  // Connections for session threads, each lent to one thread at a time.
  DatabasePool& SessionDatabases() { return sessionDatabases_; }
  // How long each client address waits for the answer to a password.
  LoginPenalty& LoginPenalties() { return loginPenalties_; }
  const ServerProfile& Profile() const { return profile_; }

 protected:
  // Window creation: the server's start-up checks, listener and timers. A failed
  // check shows its message and returns false: a server without its data source,
  // its rows or its listener must not look as if it ran.
  virtual bool OnCreate() = 0;
  virtual CSessionListener& Listener() = 0;
  virtual void OnTimer(unsigned timerId);
  // Extra work of each sweep, after the idle checks were posted.
  virtual void OnSweep() {}
  // Last work of a stopping server, after its sessions ended or their time ran
  // out, before the process ends.
  virtual void BeforeTerminate() {}
  virtual void OnClose();
  virtual void OnThreadDone(pid_t threadId);

  // The sweep timer: first after profile.sweepFirst, then every sweepInterval
  // counted from the end of each sweep.
  void StartSweepTimer();
  void SetTimer(unsigned timerId, std::chrono::milliseconds interval);
  void KillTimer(unsigned timerId);
  // A server message box with the server's caption.
  void ShowMessage(const std::string& text) const;
  // A database failure at start, captioned "Error in Database Init".
  void ShowDatabaseError(const std::string& text) const;

  // How a start-up check shows a database exception: as a plain message with
  // the server's caption, or captioned "Error in Database Init".
  enum class DatabaseErrorCaption { kServer, kDatabaseInit };

  // A start-up check: opens `Record` with `columns` on the shared database and
  // hands its first row to `use`. No row shows `missingText`; a database
  // exception shows its text. False in both cases.
  template <class Record, class Use>
  bool ReadRequiredRow(ColumnSelection columns, const char* missingText, Use&& use,
                       DatabaseErrorCaption caption = DatabaseErrorCaption::kServer) {
    try {
      auto db = Database().Lock();
      Record record(db.get(), std::move(columns));
      record.Open();
      if (record.IsEOF()) {
        ShowMessage(missingText);
        return false;
      }
      use(record);
    } catch (const CDBException& e) {
      if (caption == DatabaseErrorCaption::kDatabaseInit) {
        ShowDatabaseError(e.m_strError);
      } else {
        ShowMessage(e.m_strError);
      }
      return false;
    }
    return true;
  }

 private:
  static constexpr unsigned kShutdownPollTimer = 190;
  static constexpr std::chrono::milliseconds kShutdownPollInterval{20};

  void PollShutdown();
  [[noreturn]] void TerminateServer();

  const ServerProfile& profile_;
  bool debugMode_;
  EventLoop* loop_ = nullptr;
  std::unique_ptr<WindowEndpoint> endpoint_;
  SharedDatabase database_;
  // Sessions borrow a connection per command: a few idle ones stay open for the
  // next sessions, and no more than sixteen are open at once whatever the number
  // of sessions. Each keeps a small page cache: a session reads a handful of
  // rows through the indexes.
  DatabasePool sessionDatabases_{"DSN=Ostrane;UID=;PWD=;",
                                 DatabasePool::Limits{8, 16, std::chrono::seconds(30), 512}};
  LoginPenalty loginPenalties_;
  std::function<void()> beforeExit_;
  bool closing_ = false;
  std::chrono::steady_clock::time_point shutdownDeadline_{};
};

}  // namespace ostrane
