#include "mailstore/FlushTogether.h"

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace ostrane {
namespace {

// Threads at most: flushes beyond what the device serves at once gain nothing.
constexpr std::size_t kMostFlushers = 64;

struct Batch {
  std::size_t left = 0;  // flushes not yet done
  int error = 0;         // the errno of a failed one
};

struct Job {
  int fd;
  Batch* batch;
};

class FlushCrew {
 public:
  static FlushCrew& Get() {
    // Never destroyed: the threads wait on it until the process ends.
    static FlushCrew* crew = new FlushCrew;
    return *crew;
  }

  bool Flush(const std::vector<int>& fds) {
    Batch batch;
    batch.left = fds.size();
    std::unique_lock<std::mutex> lock(mutex_);
    for (int fd : fds) jobs_.push_back({fd, &batch});
    // Enough threads for the jobs waiting (the caller is one of them).
    while (idle_ + 1 < jobs_.size() && threads_ < kMostFlushers) {
      try {
        std::thread([this] { Work(); }).detach();
      } catch (const std::system_error&) {
        break;
      }
      ++threads_;
      ++idle_;
    }
    more_.notify_all();
    // The caller flushes too, its own batch's files or others' waiting.
    while (batch.left > 0) {
      if (!jobs_.empty()) {
        RunOne(lock);
      } else {
        done_.wait(lock);
      }
    }
    if (batch.error != 0) {
      errno = batch.error;
      return false;
    }
    return true;
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      more_.wait(lock, [&] { return !jobs_.empty(); });
      --idle_;
      RunOne(lock);
      ++idle_;
    }
  }

  // Takes the first job and flushes its file without the mutex.
  void RunOne(std::unique_lock<std::mutex>& lock) {
    const Job job = jobs_.front();
    jobs_.pop_front();
    lock.unlock();
    const int error = ::fdatasync(job.fd) == 0 ? 0 : errno;
    lock.lock();
    if (error != 0 && job.batch->error == 0) job.batch->error = error;
    if (--job.batch->left == 0) done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable more_;  // jobs came
  std::condition_variable done_;  // a batch ended
  std::deque<Job> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

}  // namespace

bool FlushTogether(const std::vector<int>& fds) {
  if (fds.empty()) return true;
  if (fds.size() == 1) return ::fdatasync(fds.front()) == 0;
  return FlushCrew::Get().Flush(fds);
}

}  // namespace ostrane
