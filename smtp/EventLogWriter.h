#pragma once

// Writes the server's event rows into [Event Log] on a thread of its own.
//
// Sessions hand in rows (Add never blocks on the database); the writer thread
// takes whatever has gathered and inserts it on its own connection in one
// transaction, so a busy server pays one commit per batch, not one connection
// per row. A batch that cannot be written is lost silently, and so are rows
// beyond kMaxWaiting while the database lags: event rows never hold up mail.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ostrane {

class CDatabase;

struct EventRow {
  std::string domain;  // the caller's host name, or its address
  std::string ip;      // the caller's dotted address
  std::string action;  // four-letter action code
  std::int64_t time = 0;  // seconds since 1970
  std::string info;    // empty: none
};

class EventLogWriter {
 public:
  static constexpr std::size_t kMaxWaiting = 100000;
  static constexpr char kConnectString[] = "DSN=Ostrane;UID=;PWD=;";
  // How long the writer lets rows gather before it writes them.
  static constexpr std::chrono::milliseconds kGatherTime{25};

  EventLogWriter();
  // Writes what is waiting, then ends the thread.
  ~EventLogWriter();
  EventLogWriter(const EventLogWriter&) = delete;
  EventLogWriter& operator=(const EventLogWriter&) = delete;

  void Add(EventRow row);

 private:
  void Run();
  void WriteBatch(std::deque<EventRow>& batch);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<EventRow> waiting_;
  bool stopping_ = false;
  std::unique_ptr<CDatabase> database_;  // the writer thread's own connection
  std::thread thread_;
};

}  // namespace ostrane
