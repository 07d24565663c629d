/*
 * Hands accepted connections to session threads. Hand gives a connection to the thread that went
 * idle most recently, or queues it for Run, which builds a suspended CSessionThread, announces it
 * and resumes it. All shared state is guarded by mu_. inside_ counts kept threads from EnterIdle
 * until their Announce, their Refuse or the end of their idle wait, and the destructor waits for
 * it to reach zero.
 */
#include "serverhost/SessionStarter.h"

#include <system_error>
#include <unistd.h>
#include <utility>

namespace ostrane {

SessionStarter::SessionStarter(unsigned idleCheckMessage, const IdlePolicy& policy, Started started,
                               Refused refused, std::chrono::milliseconds idleKeep)
    : idleCheckMessage_(idleCheckMessage),
      policy_(policy),
      started_(std::move(started)),
      refused_(std::move(refused)),
      idleKeep_(idleKeep) {}

SessionStarter::~SessionStarter() {
  // Stop comes first: Run wakes and returns so the join can finish, and idle waiters leave; then
  // the destructor waits until no thread still uses the members.
  Stop();
  if (thread_.joinable()) thread_.join();
  std::unique_lock lock(mu_);
  left_.wait(lock, [this] { return inside_ == 0; });
}

bool SessionStarter::Hand(Connection connection) {
  std::lock_guard lock(mu_);
  if (stopped_) return false;
  if (!idle_.empty()) {
    IdleThread* idle = idle_.back();  // the one idle the shortest time
    idle_.pop_back();
    // The idle thread's wait predicate sees `next` set, and the thread is already off idle_, so
    // AwaitConnection leaves the list alone.
    idle->next = std::move(connection);
    idle->wake.notify_one();
    return true;
  }
  // StartLocked succeeds at once when the starting thread exists; on false the caller still owns
  // the socket and must close it.
  if (waiting_.size() >= kMostWaiting || !StartLocked()) return false;
  waiting_.push_back(std::move(connection));
  wake_.notify_one();
  return true;
}

bool SessionStarter::Start() {
  std::lock_guard lock(mu_);
  return !stopped_ && StartLocked();
}

bool SessionStarter::StartLocked() {
  // Once made, the thread stays joinable until the destructor joins it, so it is made at most
  // once.
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread(&SessionStarter::Run, this);
  } catch (const std::system_error&) {
    return false;  // out of threads or memory: the next connection tries again
  }
  return true;
}

void SessionStarter::Stop() {
  std::deque<Connection> dropped;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    // The queue is taken out under the lock, and its sockets are closed after the lock is
    // released.
    dropped.swap(waiting_);
    // Woken waiters see stopped_ and return with no connection.
    for (IdleThread* idle : idle_) idle->wake.notify_one();
    idle_.clear();
  }
  wake_.notify_one();
  for (const Connection& connection : dropped) ::close(connection.socket);
}

bool SessionStarter::EnterIdle() {
  std::lock_guard lock(mu_);
  // The cap counts every thread inside the starter, including those that took a connection but
  // have not announced it yet.
  if (stopped_ || static_cast<std::size_t>(inside_) >= kMostIdle) return false;
  ++inside_;
  return true;
}

std::optional<SessionStarter::Connection> SessionStarter::AwaitConnection() {
  std::unique_lock lock(mu_);
  IdleThread self;
  idle_.push_back(&self);
  // Wakes when a connection arrives, when stopped, or after idleKeep_; `next` is checked after the
  // wait, so a connection handed at the timeout is still taken.
  self.wake.wait_for(lock, idleKeep_, [&] { return self.next.has_value() || stopped_; });
  if (!self.next) {
    std::erase(idle_, &self);  // kept too long, or stopped
    // The last thread to leave wakes the destructor.
    if (--inside_ == 0) left_.notify_all();
    return std::nullopt;
  }
  return std::move(self.next);  // Hand took it off the idle list
}

void SessionStarter::Announce(CSessionThread& thread, const std::string& peerAddress) {
  started_(thread, peerAddress);
  Leave();
}

void SessionStarter::Refuse(const std::string& peerAddress) {
  refused_(peerAddress);
  Leave();
}

void SessionStarter::Leave() {
  std::lock_guard lock(mu_);
  if (--inside_ == 0) left_.notify_all();
}

std::size_t SessionStarter::IdleCount() const {
  std::lock_guard lock(mu_);
  return idle_.size();
}

void SessionStarter::Run() {
  for (;;) {
    Connection connection;
    {
      std::unique_lock lock(mu_);
      // Stop empties the queue before it wakes this wait.
      wake_.wait(lock, [this] { return stopped_ || !waiting_.empty(); });
      if (stopped_) return;  // Stop closed the waiting ones
      connection = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Started suspended so that its handle and id can be read before it might
    // end, and so the session is announced before anything else of it.
    auto* thread = new CSessionThread(connection.socket, std::move(connection.factory), idleCheckMessage_, policy_);
    thread->KeepFor(*this);
    if (!thread->CreateThread(true)) {
      delete thread;  // closes the accepted socket
      // refused_ is called directly rather than through Refuse: this thread never entered, so
      // inside_ must not go down.
      refused_(connection.peerAddress);
      continue;
    }
    // Announced before ResumeThread, so the thread is listed before any of its session can run or
    // end.
    started_(*thread, connection.peerAddress);
    thread->ResumeThread();
  }
}

}  // namespace ostrane
