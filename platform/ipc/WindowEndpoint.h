#pragma once

// Windows found by title and messages posted to them across programs.
//
// A titled window of interest registers an endpoint: a Unix datagram socket in
// RunDir()/windows/ whose name is built from the title (SafeObjectName, a hash of
// the exact title, the owner's pid and a per-process sequence number), beside a
// small record file holding the exact title and the registration time. A posted
// message is one datagram {message, wParam, lParam} in a fixed binary layout.
//
// An endpoint whose owner has gone (its socket no longer accepts a connection) is
// absent for every lookup, and the lookup removes its files. When several live
// programs register the same title, lookups return the most recently registered.
//
// The run directory is shared by every local user, so an endpoint's name (its
// title, its owner's pid) is only a claim: good enough to post a notification
// to, never to signal a process (see ProgramWindow.h for that).

#include "platform/loop/Message.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrane {

class EventLoop;

struct WindowRef {
  std::filesystem::path endpoint;  // the socket a message is posted to
  pid_t ownerPid = 0;              // the pid the endpoint's name claims registered it
  std::string title;               // the exact title it registered with
};

// Exact title.
std::optional<WindowRef> FindWindow(const std::string& title);
// Exact title, among the windows this user's programs registered (socket and
// record owned by the effective user): what a program tells its own user's
// console, another user's window of that title never receives.
std::optional<WindowRef> FindOwnWindow(const std::string& title);
// Title compared without regard to ASCII case.
std::optional<WindowRef> FindWindowNoCase(const std::string& title);
// Every window with that title (ASCII case ignored), the most recently registered first.
std::vector<WindowRef> FindWindowsNoCase(const std::string& title);
// Longest a post waits for room in a window's queue.
inline constexpr std::chrono::milliseconds kPostRoomWait{5};
// Posts a message. When the window's queue is full (its program falls behind
// for a moment) the post waits for room, kPostRoomWait at most, so a burst is
// not lost and the poster is never held longer. False when the window is gone
// or its queue stayed full.
bool PostMessage(const WindowRef& window, unsigned message, WPARAM wParam, LPARAM lParam);
// The pid the endpoint's name claims, or 0 when the window is gone.
pid_t GetWindowThreadProcessId(const WindowRef& window);

// The receiving side, owned by the window's program.
class WindowEndpoint {
 public:
  // Registers the window. Throws std::runtime_error when the endpoint cannot be
  // made, for example when its path would not fit a socket address.
  explicit WindowEndpoint(const std::string& title);
  ~WindowEndpoint();  // unregisters (and stops watching, when attached)
  WindowEndpoint(const WindowEndpoint&) = delete;
  WindowEndpoint& operator=(const WindowEndpoint&) = delete;

  const std::string& Title() const { return title_; }
  const std::filesystem::path& Path() const { return path_; }
  int Fd() const { return fd_; }  // readable when messages wait

  // Takes one waiting message without blocking; m.target is nullptr. False when none waits.
  bool Receive(Msg& m);

  // Watches the endpoint on `loop` (which must be the calling thread's loop) and posts
  // each received message to `target` on that loop, so it reaches target->WindowProc
  // through the loop's normal dispatch. The endpoint must be destroyed, or Detach()ed,
  // on the loop's thread before the loop goes away.
  void AttachTo(EventLoop& loop, MessageTarget* target);
  void Detach();

 private:
  std::string title_;
  std::filesystem::path path_;
  std::filesystem::path recordPath_;
  int fd_ = -1;
  EventLoop* loop_ = nullptr;
};

}  // namespace ostrane
