#pragma once

// Connections to the mail database for many short users (session threads):
// opening a connection reads the ODBC ini files, loads the driver's state and
// the WAL index, so a connection given back is kept for the next user instead
// of being closed. The pool keeps at most `idleBound` idle connections; one
// given back beyond that is closed, so a burst of sessions leaves no crowd of
// open connections (descriptors, page caches) behind it. At most `mostOpen`
// connections are open at once: a user beyond that waits for one to come
// back (users hold one for a command, milliseconds), up to `longestWait`.
//
// A connection is lent to one user at a time and never used by two threads at
// once: while a Lease holds it, the pool does not hand it to anyone else.

#include "records/Database.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ostrane {

class DatabasePool {
 public:
  // One connection lent by the pool; given back when the lease ends.
  class Lease {
   public:
    Lease() = default;
    ~Lease() { Release(); }
    Lease(Lease&& other) noexcept : pool_(other.pool_), database_(std::move(other.database_)) {
      other.pool_ = nullptr;
    }
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const { return database_ != nullptr; }
    CDatabase& operator*() const { return *database_; }
    CDatabase* operator->() const { return database_.get(); }

    // Gives the connection back for the next user.
    void Release();
    // Closes the connection instead of giving it back: after a database error
    // its state is unknown, and the next user starts on a fresh one.
    void Discard();

   private:
    friend class DatabasePool;
    Lease(DatabasePool* pool, std::unique_ptr<CDatabase> database) : pool_(pool), database_(std::move(database)) {}

    DatabasePool* pool_ = nullptr;
    std::unique_ptr<CDatabase> database_;
  };

  struct Limits {
    std::size_t idleBound = 8;
    std::size_t mostOpen = 16;
    std::chrono::milliseconds longestWait{30000};
    int cacheKiB = 0;  // the page cache each connection may hold; 0 keeps SQLite's default
  };

  // `connect`: the connect string of every connection.
  DatabasePool(std::string connect, Limits limits);
  ~DatabasePool();
  DatabasePool(const DatabasePool&) = delete;
  DatabasePool& operator=(const DatabasePool&) = delete;

  // An idle connection, or a new one. Throws CDBException when none can be
  // opened, or when all stayed lent for the longest wait.
  Lease Acquire();

  // Connections lent or idle, and idle ones (for tests and traces).
  std::size_t OpenCount() const;
  std::size_t IdleCount() const;
  // Closes every idle connection (at shutdown, before the driver goes away).
  void CloseIdle();

 private:
  void GiveBack(std::unique_ptr<CDatabase> database, bool reusable);

  const std::string connect_;
  const Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<CDatabase>> idle_;
  std::size_t lent_ = 0;
};

}  // namespace ostrane
