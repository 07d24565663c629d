#pragma once

// The server's one shared database connection, opened by the main window at
// start and used by the main thread and by session threads. A connection is
// never used by two threads at once: every use, including the whole life of a
// record set opened on it, happens while a Guard from Lock() is held.

#include "records/Database.h"

#include <mutex>
#include <string_view>

namespace ostrane {

class SharedDatabase {
 public:
  // The connection for one caller at a time.
  class Guard {
   public:
    explicit Guard(SharedDatabase& shared) : lock_(shared.mutex_), database_(shared.database_) {}
    CDatabase& operator*() const { return database_; }
    CDatabase* operator->() const { return &database_; }
    CDatabase* get() const { return &database_; }

   private:
    std::unique_lock<std::mutex> lock_;
    CDatabase& database_;
  };

  // Throws CDBException when the data source cannot be opened.
  void Open(std::string_view connect) {
    Guard db(*this);
    if (db->IsOpen()) db->Close();
    db->OpenEx(connect);
  }
  void Close() {
    Guard db(*this);
    db->Close();
  }
  bool IsOpen() {
    Guard db(*this);
    return db->IsOpen();
  }
  Guard Lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  CDatabase database_;
};

}  // namespace ostrane
