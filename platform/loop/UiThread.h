#pragma once

#include <atomic>
#include <future>
#include <memory>

#include <sys/types.h>

#include "platform/loop/EventLoop.h"
#include "platform/loop/Message.h"

namespace ostrane {

// A thread with its own EventLoop, in the manner of a UI thread of the old
// class library: CreateThread() starts it; on the new thread InitInstance()
// runs, then the loop (its PreTranslate hook calls PreTranslateMessage) until
// PostQuitMessage, then ExitInstance(); finally the object deletes itself when
// AutoDelete() is true (the default).
//
// A thread may serve several rounds: when NextRound() returns true after a
// round's ExitInstance, the same thread makes a new loop and runs InitInstance,
// the loop and ExitInstance again. Its Handle() stays: it names the thread, so
// what a round names after it (a session's spool file) the next round finds.
//
// With auto-delete the object may be gone as soon as the thread can end. To
// read Handle()/ThreadId() after starting a thread that might end on its own,
// start it suspended: CreateThread(true), read them, then ResumeThread().
class UiThread {
 public:
  UiThread();
  virtual ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Starts the thread; returns once its loop exists (Loop(), ThreadId() and
  // PostThreadMessage work from then on). With `suspended` InitInstance waits
  // for ResumeThread(). False if already started or the thread or its loop
  // cannot be made (out of threads, memory or descriptors); the object is then
  // not deleted, whatever AutoDelete says.
  bool CreateThread(bool suspended = false);
  void ResumeThread();

  virtual bool InitInstance() { return true; }  // false: the thread ends at once (ExitInstance still runs)
  virtual int ExitInstance();                    // returns the thread's exit code (default: the quit code)
  virtual bool PreTranslateMessage(const Msg&) { return false; }
  // On the thread once a round is over and its loop is gone: true runs
  // another round. Default: the thread ends.
  virtual bool NextRound() { return false; }
  // On the thread when the loop of a further round cannot be made (out of
  // descriptors or memory); the thread then ends.
  virtual void RoundRefused() {}

  unsigned Handle() const;  // process-unique number (2, 3, ...) of the thread, 0 before CreateThread
  pid_t ThreadId() const;   // kernel tid, valid after CreateThread returns
  EventLoop* Loop() const;  // the thread's loop while it runs
  bool AutoDelete() const { return autoDelete_; }
  void SetAutoDelete(bool autoDelete) { autoDelete_ = autoDelete; }

 protected:
  int QuitCode() const { return quitCode_; }  // the code the loop ended with

 private:
  void ThreadMain(std::promise<bool> started);

  std::atomic<unsigned> handle_{0};
  std::atomic<pid_t> threadId_{0};
  std::atomic<EventLoop*> loop_{nullptr};
  std::atomic<bool> started_{false};
  bool autoDelete_ = true;
  int quitCode_ = 0;
  std::promise<void> resume_;
};

// Posts a thread message (target nullptr) to the loop of the thread with this
// kernel tid; false if no such thread has a live loop. Never blocks.
bool PostThreadMessage(pid_t threadId, unsigned message, WPARAM wParam, LPARAM lParam);
unsigned CurrentThreadHandle();  // 1 for the main thread and any thread that is not a UiThread
pid_t CurrentThreadId();         // gettid()

}  // namespace ostrane
