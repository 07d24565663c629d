#pragma once

// Another program holding the database in a write transaction for a while
// (Python's sqlite3, outside the driver the servers use): "BEGIN IMMEDIATE"
// keeps every other writer out, "BEGIN EXCLUSIVE" readers too.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace ostrane::testing {

class DatabaseLockHolder {
 public:
  // Returns once the transaction has begun (see Locked).
  DatabaseLockHolder(const std::filesystem::path& database, std::chrono::seconds hold,
                     const std::string& begin = "BEGIN EXCLUSIVE");
  ~DatabaseLockHolder() { Release(); }
  DatabaseLockHolder(const DatabaseLockHolder&) = delete;
  DatabaseLockHolder& operator=(const DatabaseLockHolder&) = delete;

  bool Locked() const { return locked_; }
  // Waits until the transaction has ended.
  void Release();

 private:
  FILE* pipe_ = nullptr;
  bool locked_ = false;
};

}  // namespace ostrane::testing
