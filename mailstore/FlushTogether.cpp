#include "mailstore/FlushTogether.h"

#include "mailstore/FileHandle.h"

#include <algorithm>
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

struct Batch {
  const std::function<void(std::size_t)>* job = nullptr;
  std::size_t left = 0;  // jobs not yet done
};

struct Job {
  std::size_t index;
  Batch* batch;
};

class Crew {
 public:
  static Crew& Get() {
    // Never destroyed: the threads wait on it until the process ends.
    static Crew* crew = new Crew;
    return *crew;
  }

  void Run(std::size_t count, const std::function<void(std::size_t)>& job) {
    Batch batch;
    batch.job = &job;
    batch.left = count;
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) jobs_.push_back({i, &batch});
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
    // The caller works too, on its own batch's jobs or others' waiting.
    while (batch.left > 0) {
      if (!jobs_.empty()) {
        RunOne(lock);
      } else {
        done_.wait(lock);
      }
    }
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

  // Takes the first job and runs it without the mutex.
  void RunOne(std::unique_lock<std::mutex>& lock) {
    const Job job = jobs_.front();
    jobs_.pop_front();
    lock.unlock();
    (*job.batch->job)(job.index);
    lock.lock();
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

void RunTogether(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (count == 1) job(0);
  if (count <= 1) return;
  Crew::Get().Run(count, job);
}

namespace {

// True when every error is 0; otherwise false with errno from the first other.
bool AllSucceeded(const std::vector<int>& errors) {
  for (int error : errors) {
    if (error != 0) {
      errno = error;
      return false;
    }
  }
  return true;
}

}  // namespace

bool FlushTogether(const std::vector<int>& fds) {
  std::vector<int> errors(fds.size(), 0);
  RunTogether(fds.size(), [&](std::size_t i) { errors[i] = ::fdatasync(fds[i]) == 0 ? 0 : errno; });
  return AllSucceeded(errors);
}

bool FlushNewEntries(std::vector<std::string> directories) {
  // New mailboxes in one directory from which a flush of its own pays.
  constexpr std::size_t kManyNew = 16;
  std::sort(directories.begin(), directories.end());
  std::vector<std::string> crowded;
  for (auto first = directories.begin(); first != directories.end();) {
    const auto last = std::upper_bound(first, directories.end(), *first);
    if (static_cast<std::size_t>(last - first) >= kManyNew) crowded.push_back(*first);
    first = last;
  }
  std::vector<int> errors(crowded.size(), 0);
  RunTogether(crowded.size(), [&](std::size_t i) {
    errors[i] = SyncDirectory(crowded[i]) ? 0 : (errno != 0 ? errno : EIO);
  });
  return AllSucceeded(errors);
}

}  // namespace ostrane
