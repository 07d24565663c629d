#pragma once

// Runs one database job of a page at a time on a thread of its own, on a
// connection of its own (a connection is never used by two threads), so that
// the window repaints and answers while a long query or delete runs.
//
// The job hands what it found to the page with Deliver: the callable runs on
// the page's (the GUI) thread, in order. At most two deliveries wait there at
// once; the job waits for the page beyond that, so that a fast query never
// piles up work the page would then do without a pause. Cancel() makes the
// running job stop at its next Deliver or Cancelled() test, drops its
// deliveries not yet run, and waits for its thread.

#include "records/Database.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ostrane::console {

class BackgroundTask {
 public:
  class Job;
  using Body = std::function<void(CDatabase& database, Job& job)>;
  // Runs on the page's thread when a job fails: the database's text.
  using ErrorHandler = std::function<void(const std::string& error)>;

  // `page` is where deliveries run; `connect` the connection string to open.
  BackgroundTask(QObject& page, std::string connect);
  ~BackgroundTask();  // cancels
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Cancels the running job, then starts `body` on a new thread.
  void Start(Body body, ErrorHandler onError);
  void Cancel();

  // What a job sees of its task.
  class Job : public std::enable_shared_from_this<Job> {
   public:
    bool Cancelled() const { return cancelled_.load(); }
    // Runs `delivery` on the page's thread; false (nothing delivered) when the
    // job was cancelled meanwhile.
    bool Deliver(std::function<void()> delivery);

   private:
    friend class BackgroundTask;
    explicit Job(QObject& page) : page_(&page) {}
    void Applied();

    QObject* page_;  // outlives the job's thread: the page cancels it before it goes
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable applied_;
    int waiting_ = 0;  // deliveries posted and not yet run
  };

 private:
  QObject& page_;
  const std::string connect_;
  std::shared_ptr<Job> job_;
  std::thread thread_;
};

}  // namespace ostrane::console
