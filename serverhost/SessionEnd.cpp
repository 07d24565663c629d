/*
 * Ends a session at most once: it closes the socket (lingering with unsent replies when forced),
 * quits the thread's loop and tells the frame. While HoldNotice is in effect, the main window's
 * notice waits for ReleaseNotice.
 */
#include "serverhost/SessionEnd.h"

#include "platform/loop/EventLoop.h"
#include "platform/loop/UiThread.h"
#include "serverhost/LingeringClose.h"
#include "serverhost/ReplyQueue.h"
#include "serverhost/ServerFrame.h"
#include "serverhost/ServerSession.h"

namespace ostrane {

bool SessionEnd::Finish(CServerSession& session, ReplyQueue& output) {
  if (finished_) return false;
  finished_ = true;
  if (session.Forced() && session.Handle() != INVALID_SOCKET) {
    LingeringClose(session.Detach(), output.TakeUnsent());
  } else {
    session.Close();
  }
  PostQuitMessage(0);
  frame_.NotifyClientRemoved(CurrentThreadHandle());
  if (held_) {
    noticePending_ = true;
  } else {
    TellMainWindow();
  }
  return true;
}

void SessionEnd::ReleaseNotice() {
  held_ = false;
  if (noticePending_) TellMainWindow();
}

void SessionEnd::TellMainWindow() {
  // Cleared before ThreadDone, so a later ReleaseNotice cannot send the notice a second time.
  noticePending_ = false;
  frame_.ThreadDone(CurrentThreadId());
}

}  // namespace ostrane
