#include "serverhost/SessionEnd.h"

#include "platform/loop/AsyncSocket.h"
#include "platform/loop/EventLoop.h"
#include "platform/loop/UiThread.h"
#include "serverhost/ServerFrame.h"

namespace ostrane {

bool SessionEnd::Finish(CAsyncSocket& socket) {
  if (finished_) return false;
  finished_ = true;
  socket.Close();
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
  noticePending_ = false;
  frame_.ThreadDone(CurrentThreadId());
}

}  // namespace ostrane
