/*
 * Lends connections from one shared set. Acquire hands out an idle connection, or opens a new one
 * outside the lock while the total is under the bound. A Lease returns its connection through
 * GiveBack when it ends, either to the idle list or to be closed. lent_ counts every connection
 * outside the idle list, including one still opening or closing, so lent_ plus the idle count is
 * always the number open. returned_ wakes one waiting Acquire whenever a connection comes back or
 * a slot frees.
 */
#include "records/DatabasePool.h"

#include "records/DBException.h"

#include <utility>

namespace ostrane {

// The connection this lease held is given back before the other's is taken over; the self check
// stops a self-move from giving away the connection it keeps.
DatabasePool::Lease& DatabasePool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Release();
    pool_ = other.pool_;
    database_ = std::move(other.database_);
    other.pool_ = nullptr;
  }
  return *this;
}

void DatabasePool::Lease::Release() {
  if (pool_ != nullptr && database_) pool_->GiveBack(std::move(database_), true);
  database_.reset();
  pool_ = nullptr;
}

void DatabasePool::Lease::Discard() {
  if (pool_ != nullptr && database_) pool_->GiveBack(std::move(database_), false);
  database_.reset();
  pool_ = nullptr;
}

DatabasePool::DatabasePool(std::string connect, Limits limits) : connect_(std::move(connect)), limits_(limits) {}

DatabasePool::~DatabasePool() { CloseIdle(); }

DatabasePool::Lease DatabasePool::Acquire() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A mostOpen of 0 is read as 1, so a wait can still end with a connection.
    const std::size_t most = limits_.mostOpen == 0 ? 1 : limits_.mostOpen;
    // The predicate form returns false only when longestWait passes with no idle connection and no
    // free slot.
    if (!returned_.wait_for(lock, limits_.longestWait, [&] { return !idle_.empty() || lent_ < most; })) {
      throw CDBException("Every database connection of the server is busy.");
    }
    if (!idle_.empty()) {
      std::unique_ptr<CDatabase> database = std::move(idle_.back());
      idle_.pop_back();
      ++lent_;
      return Lease(this, std::move(database));
    }
    ++lent_;  // counted while it opens, so OpenCount never runs short
  }
  try {
    auto database = std::make_unique<CDatabase>();
    database->OpenEx(connect_, CDatabase::noOdbcDialog);
    if (limits_.cacheKiB > 0) database->ExecuteSQL("PRAGMA cache_size = -" + std::to_string(limits_.cacheKiB));
    return Lease(this, std::move(database));
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The slot counted before opening is freed and one waiter is woken, since no connection will
      // ever come back for it.
      --lent_;
    }
    returned_.notify_one();
    throw;
  }
}

void DatabasePool::GiveBack(std::unique_ptr<CDatabase> database, bool reusable) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The connection is kept only when it is reusable, still open and the idle list has room;
    // otherwise it falls through to be closed.
    if (reusable && database->IsOpen() && idle_.size() < limits_.idleBound) {
      --lent_;
      idle_.push_back(std::move(database));
      returned_.notify_one();
      return;
    }
  }
  database.reset();  // closed outside the lock: a close may wait for the driver
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --lent_;  // counted until closed, so the open connections never pass the bound
  }
  returned_.notify_one();
}

std::size_t DatabasePool::OpenCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lent_ + idle_.size();
}

std::size_t DatabasePool::IdleCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_.size();
}

void DatabasePool::CloseIdle() {
  std::vector<std::unique_ptr<CDatabase>> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swapped-out connections are closed when closing goes out of scope, after the lock is
    // released.
    closing.swap(idle_);
  }
}

}  // namespace ostrane
