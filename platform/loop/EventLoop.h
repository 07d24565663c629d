#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <sys/types.h>

#include "platform/loop/Message.h"

namespace ostrane {

// One per thread: the thread's message queue, its timers and the readiness of
// its file descriptors, all dispatched on the owning thread.
//
// Dispatch of each queued message and timer: the PreTranslate hook first (if
// set and it returns true the message is consumed); else target->WindowProc
// when target != nullptr; thread messages nobody consumed are dropped. Sent
// messages (Send) take the same path and are handled before posted ones.
//
// One round (RunOnce) waits for work at most maxWait, then runs the ready
// descriptors' callbacks, then the messages queued when the round began, then
// the timers that are due by Clock::Get().Now(). Quit stops the round after
// the current dispatch. A loop ends once: after Quit, Run/RunOnce return at
// once, Post returns false and Send returns 0.
//
// Timers: a due timer fires once per round (missed intervals are not made up)
// and is next due one interval after the clock time of that round. The wait is
// computed from the installed clock; with a ManualClock, Advance wakes the
// loop, so a running loop neither spins nor misses a timer.
class EventLoop {
 public:
  // Belongs to the constructing thread (at most one per thread). Throws
  // std::system_error when its descriptors cannot be made.
  EventLoop();
  // The same without throwing, for threads made while the process may be out
  // of descriptors (see UiThread): nullptr (errno set) when the loop cannot be
  // made or the thread has one already.
  static std::unique_ptr<EventLoop> TryCreate();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  static EventLoop* Current();  // the calling thread's loop or nullptr

  bool Post(const Msg& m);   // any thread, never blocks; false once the loop has quit
  LRESULT Send(const Msg& m);  // any thread: runs the message on the owner thread and
                               // returns its result (direct call when already on it);
                               // 0 when the loop quits or the target goes first.
                               // The waiting thread dispatches nothing meanwhile:
                               // two loops must not Send to each other at once.
  void Quit(int exitCode);     // ends Run() after the current dispatch
  int Run();                   // dispatch until Quit; returns the exit code
  bool RunOnce(std::chrono::milliseconds maxWait);  // one round; false after Quit
  bool HasQuit() const;
  int ExitCode() const;
  void SetPreTranslate(std::function<bool(const Msg&)> hook);  // sees every message first

  // Timers deliver WM_TIMER (wParam = id) to `target` on this loop; they repeat
  // until killed. Setting an existing (target, id) restarts it with the new interval.
  void SetTimer(MessageTarget* target, unsigned id, std::chrono::milliseconds interval);
  void KillTimer(MessageTarget* target, unsigned id);
  void KillTimers(MessageTarget* target);  // all timers of a target

  // Drops every queued message, pending Send and timer of `target` on this
  // loop. ~MessageTarget calls ForgetEverywhere, so owners need not call it.
  void Forget(MessageTarget* target);
  static void ForgetEverywhere(MessageTarget* target);

  // Posts to the loop of the thread with this kernel tid; false if that
  // thread has no live loop (used by PostThreadMessage).
  static bool PostTo(pid_t threadId, const Msg& m);

  // Wakes every live loop so it recomputes its timer wait (clock changes).
  static void WakeAll();

  // Readiness of file descriptors (CAsyncSocket, endpoint watchers). The events
  // are handed to epoll unchanged (EPOLLONESHOT included), so the caller
  // chooses level- or one-shot triggering. The callback runs on the owner
  // thread and may unwatch or close any descriptor, its own included.
  // False (errno set) when the kernel refuses the registration, for example
  // for lack of memory: nothing here throws into a thread body or a handler.
  bool WatchFd(int fd, std::uint32_t epollEvents, std::function<void(std::uint32_t events)> callback);
  bool ModifyFd(int fd, std::uint32_t epollEvents);
  void UnwatchFd(int fd);

  pid_t OwnerThreadId() const;

 private:
  struct NoThrow {};
  explicit EventLoop(NoThrow);
  // Makes the descriptors and registers the loop with its thread; 0 or the errno.
  int Open();

  struct State;
  std::unique_ptr<State> s_;
};

void PostQuitMessage(int exitCode);  // Quit on the calling thread's loop

}  // namespace ostrane
