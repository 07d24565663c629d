#include "platform/loop/UiThread.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <unistd.h>

namespace ostrane {

namespace {

std::atomic<unsigned> nextHandle{2};  // 1 is the main thread (and every thread that is not a UiThread)
thread_local unsigned tHandle = 1;

}  // namespace

UiThread::UiThread() = default;

UiThread::~UiThread() = default;

bool UiThread::CreateThread(bool suspended) {
  if (started_.exchange(true)) return false;
  handle_ = nextHandle++;
  std::promise<bool> started;
  std::future<bool> ready = started.get_future();
  if (!suspended) resume_.set_value();
  try {
    std::thread(&UiThread::ThreadMain, this, std::move(started)).detach();
  } catch (const std::system_error&) {
    return false;  // no thread: the process is out of threads or memory
  }
  return ready.get();
}

void UiThread::ResumeThread() {
  try {
    resume_.set_value();
  } catch (const std::future_error&) {
    // not suspended, or resumed already
  }
}

void UiThread::ThreadMain(std::promise<bool> started) {
  tHandle = handle_;
  threadId_ = CurrentThreadId();
  std::future<void> resume = resume_.get_future();
  std::unique_ptr<EventLoop> made = EventLoop::TryCreate();
  if (!made) {
    // No descriptors for the loop: CreateThread reports the failure, and the
    // creator still owns (and may delete) this object, so it is not touched again.
    started.set_value(false);
    return;
  }
  for (bool first = true;; first = false) {
    EventLoop& loop = *made;
    loop_ = &loop;
    loop.SetPreTranslate([this](const Msg& m) { return PreTranslateMessage(m); });
    if (first) {
      started.set_value(true);  // from here on the creator may touch loop_ and threadId_
      resume.wait();
    }
    if (InitInstance()) quitCode_ = loop.Run();
    loop.Quit(quitCode_);  // refuse posts while ExitInstance runs
    ExitInstance();
    loop_ = nullptr;
    made.reset();  // the loop leaves the thread registry here: PostThreadMessage fails from now on

    if (!NextRound()) break;
    quitCode_ = 0;
    made = EventLoop::TryCreate();
    if (!made) {
      RoundRefused();
      break;
    }
  }
  if (autoDelete_) delete this;
}

int UiThread::ExitInstance() { return quitCode_; }

unsigned UiThread::Handle() const { return handle_; }

pid_t UiThread::ThreadId() const { return threadId_; }

EventLoop* UiThread::Loop() const { return loop_; }

bool PostThreadMessage(pid_t threadId, unsigned message, WPARAM wParam, LPARAM lParam) {
  return EventLoop::PostTo(threadId, Msg{nullptr, message, wParam, lParam});
}

unsigned CurrentThreadHandle() { return tHandle; }

pid_t CurrentThreadId() { return ::gettid(); }

}  // namespace ostrane
