#pragma once

// A server's listening socket and its list of live session threads. Each
// accepted connection gets its own CSessionThread running the server's session;
// the list (thread ids, in the order their threads were made) is what the
// sweep and the shutdown post to. Lives on the main thread; the thread that
// starts sessions adds to the list.
//
// Running out of descriptors, threads or memory never ends the server: a
// connection whose session cannot be made is closed (and traced), and an
// accept that fails for lack of them pauses the listener briefly.

#include "platform/loop/AsyncSocket.h"
#include "platform/loop/EventLoop.h"
#include "platform/loop/Message.h"
#include "serverhost/ServerProfile.h"
#include "serverhost/SessionStarter.h"
#include "serverhost/SessionThread.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrane {

class CSessionListener : public CAsyncSocket, public MessageTarget {
 public:
  // How long the listener stops accepting after an accept failed for lack of
  // descriptors or memory: the pending connection stays queued, and taking it
  // again at once would only fail again and keep the main thread spinning.
  static constexpr std::chrono::milliseconds kAcceptPause{250};

  explicit CSessionListener(const ServerProfile& profile);
  // Stops starting sessions first (a derived listener that accepted
  // connections calls CloseAllSessions before it goes).
  ~CSessionListener() override;

  // Closes an open listener, then listens on `port` of any address with the
  // profile's backlog.
  // A failure shows "Failed to create socket for <portWord> Listen Port. Error: %d"
  // or "Unable to listen on the <portWord> Port. Error: %d" with the Winsock number.
  bool ListenOn(unsigned port, const std::string& portWord);

  // Posts the server's idle check to every live session thread; a thread that
  // has gone without telling (its session could not start) leaves the list.
  void BroadcastIdleCheck();
  // Removes the first entry equal to `threadId`; nothing when absent.
  void RemoveThreadId(pid_t threadId);
  // Closes the listener, drops the connections not yet started and posts
  // WM_CLOSE to every live session thread (also to one still being started).
  void CloseAllSessions();

  std::vector<pid_t> ThreadIds() const;

  // The end of an accept pause; a session thread started or refused.
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnAccept(int errorCode) override;

  // The session of a newly accepted connection (closure with the server's switches).
  virtual CSessionThread::SessionFactory MakeSessionFactory() = 0;
  // Called when a session thread has been made for a peer (its handle and the
  // peer's dotted address), before the thread runs; on the thread that starts
  // sessions, not the main thread.
  virtual void OnSessionStarted(unsigned /*handle*/, const std::string& /*peerAddress*/) {}

  const ServerProfile& Profile() const { return profile_; }

 private:
  static constexpr unsigned kAcceptPauseTimer = 1;
  static constexpr int kAcceptsPerWake = 32;

  enum class AcceptResult { Taken, NoneQueued, NoRoom };
  // Accepts one queued connection and hands it on; pauses the listener when
  // there was no room for it (NoRoom).
  AcceptResult AcceptOne();
  // While paused: a session's end makes room for one queued connection.
  void TakeOneWhilePaused();
  // From the starting thread: a session could not be started.
  static constexpr unsigned kSessionRefusedMessage = WM_USER + 0x301;

  // The starting thread's calls.
  void AnnounceStarted(CSessionThread& thread, const std::string& peerAddress);
  void AnnounceRefused(const std::string& peerAddress);

  // Stops accepting for kAcceptPause (the listener's notifications are off meanwhile).
  void PauseAccepting();
  // Accepts again after a pause (its timer, or a session's end giving descriptors back).
  void ResumeAccepting();

  bool paused_ = false;

  const ServerProfile& profile_;
  // Filled by the starting thread, read and emptied by the main thread.
  mutable std::mutex threadIdsMutex_;
  std::vector<pid_t> threadIds_;
  bool closed_ = false;  // CloseAllSessions ran; with threadIdsMutex_
  std::atomic<EventLoop*> ownerLoop_{nullptr};  // the loop ListenOn ran on
  SessionStarter starter_;          // last: its thread ends before the rest goes
};

}  // namespace ostrane
