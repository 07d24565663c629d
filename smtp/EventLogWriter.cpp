#include "smtp/EventLogWriter.h"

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
    lock.unlock();
    WriteBatch(batch);
    lock.lock();
  }
  database_.reset();
}

void EventLogWriter::WriteBatch(std::deque<EventRow>& batch) {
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
  } catch (const CDBException&) {
    // The rows are lost; the next batch starts on a fresh connection.
    database_.reset();
  }
}

}  // namespace ostrane
