/*
 * Start cancels any job still running, then runs the body on a new thread with a database
 * connection of its own. A database error or a standard exception becomes an error delivery.
 * Deliver blocks the worker while two deliveries are waiting. Applied runs on the page thread
 * after each delivery and frees its place.
 */
#include "console/BackgroundTask.h"

#include "records/DBException.h"

#include <QMetaObject>

#include <utility>

namespace ostrane::console {
namespace {

constexpr int kMostWaiting = 2;

}  // namespace

BackgroundTask::BackgroundTask(QObject& page, std::string connect) : page_(page), connect_(std::move(connect)) {}

BackgroundTask::~BackgroundTask() { Cancel(); }

void BackgroundTask::Cancel() {
  if (job_) {
    {
      std::lock_guard<std::mutex> lock(job_->mutex_);
      job_->cancelled_ = true;
    }
    job_->applied_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  job_.reset();
}

void BackgroundTask::Start(Body body, ErrorHandler onError) {
  Cancel();
  // The job is created with new rather than make_shared because its constructor is private to the
  // task.
  job_ = std::shared_ptr<Job>(new Job(page_));
  // The thread captures its own copies of the job pointer and the connection string, so it reads
  // no member of the task after Start.
  thread_ = std::thread([job = job_, connect = connect_, body = std::move(body), onError = std::move(onError)] {
    try {
      CDatabase database;
      database.OpenEx(connect);
      body(database, *job);
    } catch (const CDBException& e) {
      job->Deliver([onError, text = e.m_strError] { onError(text); });
    } catch (const std::exception& e) {
      job->Deliver([onError, text = std::string(e.what())] { onError(text); });
    }
  });
}

bool BackgroundTask::Job::Deliver(std::function<void()> delivery) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A Cancel wakes this wait, so a blocked worker never waits for the page after cancellation.
    applied_.wait(lock, [this] { return cancelled_.load() || waiting_ < kMostWaiting; });
    if (cancelled_) return false;
    ++waiting_;
  }
  // Each delivery holds the job, which may be cancelled and let go by the
  // task before the delivery comes to run (it then does nothing).
  QMetaObject::invokeMethod(
      page_,
      [self = shared_from_this(), delivery = std::move(delivery)] {
        if (!self->Cancelled()) delivery();
        // Applied also runs after a cancelled delivery, so waiting_ still falls back.
        self->Applied();
      },
      Qt::QueuedConnection);
  return true;
}

void BackgroundTask::Job::Applied() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --waiting_;
  }
  applied_.notify_all();
}

}  // namespace ostrane::console
