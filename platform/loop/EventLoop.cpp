/*
 * A per-thread epoll loop that delivers descriptor readiness, queued messages and timers to
 * MessageTarget objects on its owner thread. Each RunOnce waits on epoll with a timeout taken from
 * queued messages, the earliest timer and the caller's limit. It then runs descriptor callbacks,
 * then the messages queued when that phase began (sent before posted), then due timers. Queues,
 * timers and watches live in State under one mutex, and callbacks and handlers run with it
 * released. A process-wide registry maps kernel thread ids to loops for PostTo, WakeAll and
 * ForgetEverywhere, and a cross-thread Send blocks on a Reply until the owner completes it.
 */
#include "platform/loop/EventLoop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/loop/Clock.h"
#include "platform/loop/UiThread.h"

namespace ostrane {

namespace {

using Clock_ = std::chrono::steady_clock;

// Answer slot of a cross-thread Send: the sender waits until the owner thread
// ran the message, or until the message was dropped (result 0).
struct Reply {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  LRESULT result = 0;

  // notify_all wakes the sender blocked in Wait; 0 is also the result of a dropped message.
  void Complete(LRESULT r) {
    std::lock_guard lock(mu);
    done = true;
    result = r;
    cv.notify_all();
  }
  LRESULT Wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return done; });
    return result;
  }
};

struct Entry {
  Msg msg;
  std::shared_ptr<Reply> reply;  // set for Send
};

// One entry per (target, id); replacing it with a new generation invalidates every heap item
// already queued for that key.
struct TimerInfo {
  std::chrono::milliseconds interval;
  std::uint64_t generation;  // heap items of older generations are stale
};

struct HeapItem {
  Clock_::time_point due;
  std::uint64_t generation;
  MessageTarget* target;
  unsigned id;
  // With std::greater this makes a min-heap: earliest due first, and on equal times the timer
  // scheduled first.
  bool operator>(const HeapItem& o) const {
    return due != o.due ? due > o.due : generation > o.generation;
  }
};

struct Watch {
  std::function<void(std::uint32_t)> callback;
};

// Every live loop, for waking on clock changes, forgetting destroyed targets
// and finding a thread's loop by its kernel tid. Lock order: this registry
// before any loop's own mutex.
struct Registry {
  std::mutex mu;
  std::unordered_map<pid_t, EventLoop*> byThread;
};

Registry& TheRegistry() {
  // Leaked on purpose so loops on late-exiting threads can still lock it.
  static Registry* r = new Registry;  // never destroyed: threads may outlive static destruction
  return *r;
}

thread_local EventLoop* tCurrent = nullptr;

// Key 0 marks the eventfd; watch keys start at 1 so they never collide with it.
constexpr std::uint64_t kWakeKey = 0;

}  // namespace

struct EventLoop::State {
  pid_t owner = 0;
  int epollFd = -1;
  int wakeFd = -1;

  mutable std::mutex mu;
  std::deque<Entry> sent;
  std::deque<Entry> posted;
  bool quit = false;
  int exitCode = 0;

  // Ordered by (target, id), so all timers of one target form a contiguous range for KillTimers.
  std::map<std::pair<MessageTarget*, unsigned>, TimerInfo> timers;
  // Lazy deletion: killed or rescheduled timers stay here until PruneHeap meets them at the top.
  std::priority_queue<HeapItem, std::vector<HeapItem>, std::greater<>> heap;
  std::uint64_t nextGeneration = 1;

  // Held by shared_ptr so RunOnce can keep a watch alive while its callback unwatches it.
  std::unordered_map<std::uint64_t, std::shared_ptr<Watch>> watches;
  std::unordered_map<int, std::uint64_t> keyOfFd;
  std::uint64_t nextKey = 1;

  // Owner thread only.
  std::shared_ptr<const std::function<bool(const Msg&)>> hook;

  bool OnOwner() const { return CurrentThreadId() == owner; }

  // eventfd adds 1 to its counter; the descriptor is non-blocking, so a write at the counter's
  // limit fails instead of blocking, and the counter is then still nonzero.
  void Wake() const {
    std::uint64_t one = 1;
    ssize_t n = ::write(wakeFd, &one, sizeof one);
    (void)n;  // a full counter already means "wake"
  }

  // A read without EFD_SEMAPHORE returns the whole counter and resets it to zero, so one drain
  // covers many Wakes.
  void DrainWake() const {
    std::uint64_t value;
    ssize_t n = ::read(wakeFd, &value, sizeof value);
    (void)n;
  }

  // Drops stale items from the top of the heap; caller holds mu.
  void PruneHeap() {
    // Stops at the first item whose generation still matches its timer, so only the top is
    // guaranteed live.
    while (!heap.empty()) {
      const HeapItem& top = heap.top();
      auto it = timers.find({top.target, top.id});
      if (it != timers.end() && it->second.generation == top.generation) return;
      heap.pop();
    }
  }

  void Schedule(MessageTarget* target, unsigned id, std::chrono::milliseconds interval,
                Clock_::time_point from) {
    std::uint64_t generation = nextGeneration++;
    timers[{target, id}] = TimerInfo{interval, generation};
    heap.push(HeapItem{from + interval, generation, target, id});
  }

  static void CompleteAll(std::deque<Entry>& entries) {
    for (Entry& e : entries)
      if (e.reply) e.reply->Complete(0);
    entries.clear();
  }

  LRESULT Dispatch(const Msg& m) {
    auto h = hook;  // a handler may replace the hook while it runs
    if (h && *h && (*h)(m)) return 0;
    if (m.target) return m.target->WindowProc(m.message, m.wParam, m.lParam);
    return 0;
  }

  int TimerWaitMs() {
    std::lock_guard lock(mu);
    PruneHeap();
    if (heap.empty()) return -1;
    // For example 2.3 ms left gives 3, since rounding down to 2 would wake early and find nothing
    // due.
    auto left = heap.top().due - Clock::Get().Now();
    if (left <= Clock_::duration::zero()) return 0;
    // Round up so the loop never wakes just before a timer is due and spins.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<std::int64_t>(ms, INT_MAX));
  }
};

// Throws logic_error on a thread that already has a loop and system_error when the descriptors
// cannot be opened.
EventLoop::EventLoop() : s_(std::make_unique<State>()) {
  if (tCurrent) throw std::logic_error("this thread already has an event loop");
  int err = Open();
  if (err != 0) throw std::system_error(err, std::generic_category(), "event loop descriptors");
}

EventLoop::EventLoop(NoThrow) : s_(std::make_unique<State>()) {}

// Returns nullptr instead of throwing; errno is set only when opening the descriptors failed.
std::unique_ptr<EventLoop> EventLoop::TryCreate() {
  if (tCurrent) return nullptr;
  std::unique_ptr<EventLoop> loop(new EventLoop(NoThrow{}));
  int err = loop->Open();
  if (err == 0) return loop;
  errno = err;
  return nullptr;
}

int EventLoop::Open() {
  s_->owner = CurrentThreadId();
  s_->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  if (s_->epollFd >= 0) s_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeKey;
  if (s_->wakeFd < 0 || ::epoll_ctl(s_->epollFd, EPOLL_CTL_ADD, s_->wakeFd, &ev) != 0) {
    int err = errno;
    // Closes whichever of the two descriptors exist and resets both to -1, so the destructor does
    // not close them again.
    for (int* fd : {&s_->wakeFd, &s_->epollFd}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    return err;
  }
  // The thread's loop and its registry entry are set only after both descriptors are ready.
  tCurrent = this;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mu);
  r.byThread[s_->owner] = this;
  return 0;
}

// Unregisters first so no PostTo or WakeAll reaches a dying loop, then marks it quit and completes
// every waiting Send with 0.
EventLoop::~EventLoop() {
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mu);
    auto it = r.byThread.find(s_->owner);
    if (it != r.byThread.end() && it->second == this) r.byThread.erase(it);
  }
  {
    std::lock_guard lock(s_->mu);
    s_->quit = true;
    State::CompleteAll(s_->sent);
    State::CompleteAll(s_->posted);
  }
  if (s_->wakeFd >= 0) ::close(s_->wakeFd);  // a loop that could not open has fewer
  if (s_->epollFd >= 0) ::close(s_->epollFd);
  if (tCurrent == this) tCurrent = nullptr;
}

EventLoop* EventLoop::Current() { return tCurrent; }

pid_t EventLoop::OwnerThreadId() const { return s_->owner; }

bool EventLoop::Post(const Msg& m) {
  {
    std::lock_guard lock(s_->mu);
    // After Quit or destruction the message is refused and false is returned.
    if (s_->quit) return false;
    s_->posted.push_back(Entry{m, nullptr});
  }
  s_->Wake();
  return true;
}

LRESULT EventLoop::Send(const Msg& m) {
  // On the owner thread the message is dispatched directly, bypassing the queue; queueing it and
  // waiting would deadlock.
  if (s_->OnOwner()) return s_->Dispatch(m);
  auto reply = std::make_shared<Reply>();
  {
    std::lock_guard lock(s_->mu);
    if (s_->quit) return 0;
    s_->sent.push_back(Entry{m, reply});
  }
  s_->Wake();
  return reply->Wait();
}

// Only the first exit code is kept. Pending Sends are released with 0; posted messages stay queued
// until the destructor drops them.
void EventLoop::Quit(int exitCode) {
  {
    std::lock_guard lock(s_->mu);
    if (!s_->quit) {
      s_->quit = true;
      s_->exitCode = exitCode;
    }
    State::CompleteAll(s_->sent);  // nobody may wait on a loop that will not run again
  }
  s_->Wake();
}

bool EventLoop::HasQuit() const {
  std::lock_guard lock(s_->mu);
  return s_->quit;
}

int EventLoop::ExitCode() const {
  std::lock_guard lock(s_->mu);
  return s_->exitCode;
}

int EventLoop::Run() {
  while (RunOnce(std::chrono::milliseconds(-1))) {
  }
  return ExitCode();
}

// Returns false once the loop has quit, including a quit raised by any callback or handler during
// this call.
bool EventLoop::RunOnce(std::chrono::milliseconds maxWait) {
  State& s = *s_;
  bool haveMessages;
  {
    std::lock_guard lock(s.mu);
    if (s.quit) return false;
    haveMessages = !s.sent.empty() || !s.posted.empty();
  }

  // maxWait < 0 waits without limit (Run).
  int wait = maxWait.count() < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(maxWait.count(), INT_MAX));
  // Queued messages mean epoll is only polled, so they are not delayed behind descriptors or
  // timers.
  if (haveMessages) {
    wait = 0;
  } else {
    int timerWait = s.TimerWaitMs();
    if (timerWait >= 0 && (wait < 0 || timerWait < wait)) wait = timerWait;
  }

  epoll_event events[64];
  // At most 64 ready descriptors per round; any others are returned by the next epoll_wait.
  int n = ::epoll_wait(s.epollFd, events, 64, wait);
  if (n < 0) n = 0;  // EINTR: treat as an empty round

  for (int i = 0; i < n; ++i) {
    std::uint64_t key = events[i].data.u64;
    if (key == kWakeKey) {
      s.DrainWake();
      continue;
    }
    std::shared_ptr<Watch> watch;
    {
      std::lock_guard lock(s.mu);
      auto it = s.watches.find(key);
      if (it == s.watches.end()) continue;  // unwatched by an earlier callback of this round
      watch = it->second;                   // kept alive while its callback runs
    }
    // Runs with mu released, so the callback may call WatchFd, ModifyFd or UnwatchFd on this loop.
    watch->callback(events[i].events);
    if (HasQuit()) return false;
  }

  // Messages queued when this phase began; sent ones first.
  std::size_t budget;
  {
    std::lock_guard lock(s.mu);
    // Counting up front leaves messages queued by handlers for the next round, so a handler that
    // keeps posting cannot starve descriptors and timers.
    budget = s.sent.size() + s.posted.size();
  }
  for (; budget > 0; --budget) {
    Entry e;
    {
      std::lock_guard lock(s.mu);
      if (s.quit) return false;
      std::deque<Entry>& from = !s.sent.empty() ? s.sent : s.posted;
      if (from.empty()) break;  // dropped by Forget meanwhile
      e = std::move(from.front());
      from.pop_front();
    }
    LRESULT result = s.Dispatch(e.msg);
    if (e.reply) e.reply->Complete(result);
  }

  // Timers due now, earliest first. Each is rescheduled before it is
  // dispatched and checked again just before, so a handler may kill or reset
  // any timer, or destroy any target, and the rest of the list stays valid.
  const Clock_::time_point now = Clock::Get().Now();
  std::vector<HeapItem> due;
  {
    std::lock_guard lock(s.mu);
    for (s.PruneHeap(); !s.heap.empty() && s.heap.top().due <= now; s.PruneHeap()) {
      due.push_back(s.heap.top());
      s.heap.pop();
    }
  }
  for (const HeapItem& item : due) {
    {
      std::lock_guard lock(s.mu);
      if (s.quit) return false;
      auto it = s.timers.find({item.target, item.id});
      if (it == s.timers.end() || it->second.generation != item.generation) continue;
      // Rescheduled from this round's now rather than from its due time: interval 100, due at
      // 1000, run at 1030 gives next due at 1130.
      s.Schedule(item.target, item.id, it->second.interval, now);
    }
    // Dispatched with mu released; the item was copied out, so the handler may change the heap
    // freely.
    s.Dispatch(Msg{item.target, WM_TIMER, item.id, 0});
  }
  return !HasQuit();
}

// Owner thread only; Dispatch copies the shared_ptr so replacing the hook inside a handler is
// allowed.
void EventLoop::SetPreTranslate(std::function<bool(const Msg&)> hook) {
  s_->hook = std::make_shared<const std::function<bool(const Msg&)>>(std::move(hook));
}

void EventLoop::SetTimer(MessageTarget* target, unsigned id, std::chrono::milliseconds interval) {
  {
    std::lock_guard lock(s_->mu);
    // Negative intervals are clamped to 0; an existing timer with the same target and id is
    // replaced.
    s_->Schedule(target, id, std::max(interval, std::chrono::milliseconds(0)), Clock::Get().Now());
  }
  // The owner thread recomputes its wait at the next RunOnce, so only other threads need to wake
  // it.
  if (!s_->OnOwner()) s_->Wake();
}

// The heap item is left behind and discarded by PruneHeap.
void EventLoop::KillTimer(MessageTarget* target, unsigned id) {
  std::lock_guard lock(s_->mu);
  s_->timers.erase({target, id});
}

void EventLoop::KillTimers(MessageTarget* target) {
  std::lock_guard lock(s_->mu);
  // Id 0 is the smallest unsigned, so the range starts at the target's first timer.
  auto first = s_->timers.lower_bound({target, 0});
  auto last = first;
  while (last != s_->timers.end() && last->first.first == target) ++last;
  s_->timers.erase(first, last);
}

// Drops the target's timers and queued messages, keeping the order of the rest; each dropped Send
// is completed with 0 so its sender returns.
void EventLoop::Forget(MessageTarget* target) {
  KillTimers(target);
  std::lock_guard lock(s_->mu);
  for (std::deque<Entry>* q : {&s_->sent, &s_->posted}) {
    auto keep = std::stable_partition(q->begin(), q->end(),
                                      [target](const Entry& e) { return e.msg.target != target; });
    for (auto it = keep; it != q->end(); ++it)
      if (it->reply) it->reply->Complete(0);
    q->erase(keep, q->end());
  }
}

// Holds the registry lock while each loop takes its own mutex, the documented lock order.
void EventLoop::ForgetEverywhere(MessageTarget* target) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mu);
  for (auto& [tid, loop] : r.byThread) loop->Forget(target);
}

bool EventLoop::PostTo(pid_t threadId, const Msg& m) {
  Registry& r = TheRegistry();
  // While the registry lock is held the destructor cannot unregister the loop, so it stays valid
  // for Post.
  std::lock_guard lock(r.mu);  // holds the loop alive while posting
  auto it = r.byThread.find(threadId);
  return it != r.byThread.end() && it->second->Post(m);
}

void EventLoop::WakeAll() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mu);
  for (auto& [tid, loop] : r.byThread) loop->s_->Wake();
}

// Replacing an existing watch removes the old one first, so if the new registration fails the
// descriptor is no longer watched.
bool EventLoop::WatchFd(int fd, std::uint32_t epollEvents, std::function<void(std::uint32_t)> callback) {
  std::lock_guard lock(s_->mu);
  auto old = s_->keyOfFd.find(fd);
  if (old != s_->keyOfFd.end()) {  // watched already: replace the callback and events
    s_->watches.erase(old->second);
    s_->keyOfFd.erase(old);
    ::epoll_ctl(s_->epollFd, EPOLL_CTL_DEL, fd, nullptr);
  }
  std::uint64_t key = s_->nextKey++;
  epoll_event ev{};
  ev.events = epollEvents;
  ev.data.u64 = key;
  if (::epoll_ctl(s_->epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  s_->watches[key] = std::make_shared<Watch>(Watch{std::move(callback)});
  s_->keyOfFd[fd] = key;
  return true;
}

// Returns false for a descriptor this loop does not watch; the key stays the same, so the existing
// callback still receives events.
bool EventLoop::ModifyFd(int fd, std::uint32_t epollEvents) {
  std::lock_guard lock(s_->mu);
  auto it = s_->keyOfFd.find(fd);
  if (it == s_->keyOfFd.end()) return false;
  epoll_event ev{};
  ev.events = epollEvents;
  ev.data.u64 = it->second;
  return ::epoll_ctl(s_->epollFd, EPOLL_CTL_MOD, fd, &ev) == 0;
}

void EventLoop::UnwatchFd(int fd) {
  std::lock_guard lock(s_->mu);
  auto it = s_->keyOfFd.find(fd);
  if (it == s_->keyOfFd.end()) return;
  s_->watches.erase(it->second);
  s_->keyOfFd.erase(it);
  ::epoll_ctl(s_->epollFd, EPOLL_CTL_DEL, fd, nullptr);
}

// Does nothing on a thread without a loop.
void PostQuitMessage(int exitCode) {
  if (EventLoop* loop = EventLoop::Current()) loop->Quit(exitCode);
}

}  // namespace ostrane
