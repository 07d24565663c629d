#include "records/DatabasePool.h"

#include "records/DBException.h"

#include <utility>

namespace ostrane {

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

DatabasePool::DatabasePool(std::string connect, std::size_t idleBound, int cacheKiB)
    : connect_(std::move(connect)), idleBound_(idleBound), cacheKiB_(cacheKiB) {}

DatabasePool::~DatabasePool() { CloseIdle(); }

DatabasePool::Lease DatabasePool::Acquire() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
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
    if (cacheKiB_ > 0) database->ExecuteSQL("PRAGMA cache_size = -" + std::to_string(cacheKiB_));
    return Lease(this, std::move(database));
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    --lent_;
    throw;
  }
}

void DatabasePool::GiveBack(std::unique_ptr<CDatabase> database, bool reusable) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --lent_;
    if (reusable && database->IsOpen() && idle_.size() < idleBound_) {
      idle_.push_back(std::move(database));
      return;
    }
  }
  database.reset();  // closed outside the lock: a close may wait for the driver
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
    closing.swap(idle_);
  }
}

}  // namespace ostrane
