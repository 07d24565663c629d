#include "mailstore/FlushTogether.h"

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace ostrane {
namespace {

// Threads at most: flushes beyond what the device serves at once gain nothing.
constexpr std::size_t kMostFlushers = 64;

}  // namespace

// The process's crew of threads running the jobs of every group.
class JobCrew {
 public:
  static JobCrew& Get() {
    // Never destroyed: the threads wait on it until the process ends.
    static JobCrew* crew = new JobCrew;
    return *crew;
  }

  // Queues job `index` of `group`; `helpers` callers will work on the queue too.
  void Add(JobGroup& group, std::size_t index, std::size_t helpers) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({index, &group});
    ++group.left_;
    // Enough threads for the jobs waiting.
    while (idle_ + helpers < jobs_.size() && threads_ < kMostFlushers) {
      try {
        std::thread([this] { Work(); }).detach();
      } catch (const std::system_error&) {
        break;  // the caller's Wait runs what no thread takes
      }
      ++threads_;
      ++idle_;
    }
    more_.notify_one();
  }

  // Until every job of `group` has ended; the caller works too, on its own
  // group's jobs or others' waiting.
  void Wait(JobGroup& group) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (group.left_ > 0) {
      if (!jobs_.empty()) {
        RunOne(lock);
      } else {
        done_.wait(lock);
      }
    }
  }

 private:
  struct Job {
    std::size_t index;
    JobGroup* group;
  };

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      more_.wait(lock, [&] { return !jobs_.empty(); });
      --idle_;
      RunOne(lock);
      ++idle_;
    }
  }

  // Takes the first job and runs it without the mutex.
  void RunOne(std::unique_lock<std::mutex>& lock) {
    const Job job = jobs_.front();
    jobs_.pop_front();
    lock.unlock();
    job.group->job_(job.index);
    lock.lock();
    if (--job.group->left_ == 0) done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable more_;  // jobs came
  std::condition_variable done_;  // a group ended
  std::deque<Job> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

JobGroup::~JobGroup() { Wait(); }

void JobGroup::Start(std::size_t index) { JobCrew::Get().Add(*this, index, 0); }

void JobGroup::Wait() { JobCrew::Get().Wait(*this); }

void RunTogether(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (count == 1) job(0);
  if (count <= 1) return;
  JobGroup group(job);
  for (std::size_t i = 0; i < count; ++i) JobCrew::Get().Add(group, i, 1);
  group.Wait();
}

bool FlushTogether(const std::vector<int>& fds) {
  std::vector<int> errors(fds.size(), 0);
  RunTogether(fds.size(), [&](std::size_t i) { errors[i] = ::fdatasync(fds[i]) == 0 ? 0 : errno; });
  for (int error : errors) {
    if (error != 0) {
      errno = error;
      return false;
    }
  }
  return true;
}

}  // namespace ostrane
