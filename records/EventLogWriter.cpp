#include "records/EventLogWriter.h"

#include "records/DBException.h"
#include "records/Database.h"
#include "records/LogProps.h"

#include <utility>

namespace ostrane {

EventLogWriter::EventLogWriter() : thread_([this] { Run(); }) {}

EventLogWriter::~EventLogWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void EventLogWriter::Add(EventRow row) {
  bool first;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() >= kMaxWaiting) return;
    first = waiting_.empty();
    waiting_.push_back(std::move(row));
  }
  // Only the first row of a batch wakes the writer: the rows after it gather
  // until the writer takes them, without waking it each time.
  if (first) wake_.notify_one();
}

void EventLogWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) break;  // stopping with nothing left
    // Rows that come close together share one transaction (and one flush).
    if (!stopping_) wake_.wait_for(lock, kGatherTime, [&] { return stopping_; });
    std::deque<EventRow> batch;
    batch.swap(waiting_);
    writing_ = true;
    lock.unlock();
    const bool written = WriteBatch(batch);
    lock.lock();
    writing_ = false;
    if (!written && !stopping_) {
      Requeue(batch);
      wake_.wait_for(lock, kRetryWait, [&] { return stopping_; });
      continue;
    }
    // Written, or given up at shutdown.
    if (waiting_.empty()) idle_.notify_all();
    if (!written) break;
  }
  waiting_.clear();
  idle_.notify_all();
  database_.reset();
}

void EventLogWriter::Drain(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  idle_.wait_for(lock, limit, [&] { return waiting_.empty() && !writing_; });
}

void EventLogWriter::Requeue(std::deque<EventRow>& batch) {
  while (!waiting_.empty() && batch.size() < kMaxWaiting) {
    batch.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
  }
  waiting_.clear();
  waiting_.swap(batch);
}

bool EventLogWriter::WriteBatch(const std::deque<EventRow>& batch) {
  try {
    if (!database_) {
      auto database = std::make_unique<CDatabase>();
      database->OpenEx(kConnectString, CDatabase::noOdbcDialog);
      database_ = std::move(database);
    }
    database_->ExecuteSQL("BEGIN IMMEDIATE");
    try {
      CLogProps log(database_.get(), {"Domain", "IP", "Action", "Date", "Info"});
      for (const EventRow& row : batch) {
        log.AddNew();
        log.m_Domain = row.domain.substr(0, CRecordset::kMaxTextLength);
        log.m_IP = row.ip.substr(0, CRecordset::kMaxTextLength);
        log.m_Action = row.action;
        log.m_Date = static_cast<std::time_t>(row.time);
        log.m_Info = row.info.substr(0, CRecordset::kMaxTextLength);
        log.Update();
      }
      database_->ExecuteSQL("COMMIT");
    } catch (const CDBException&) {
      database_->ExecuteSQL("ROLLBACK");
      throw;
    }
    return true;
  } catch (const CDBException&) {
    // The next attempt starts on a fresh connection.
    database_.reset();
    return false;
  }
}

}  // namespace ostrane
