#pragma once

// Writes a server's event rows into [Event Log] on a thread of its own; the
// SMTP and POP3 servers each have one.
//
// Sessions hand in rows (Add never blocks on the database); the writer thread
// takes whatever has gathered and inserts it on its own connection in one
// transaction, so a busy server pays one commit per batch, not one connection
// per row, and no session waits while another program holds the database's
// write lock. A batch that cannot be written (the database locked or
// unreachable) is tried again after kRetryWait on a fresh connection; rows
// beyond kMaxWaiting while the database lags are dropped, and at shutdown
// what cannot be written at once is given up: event rows never hold up mail.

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
  static constexpr std::chrono::milliseconds kRetryWait{1000};
  // How long a server about to end waits for its last rows.
  static constexpr std::chrono::milliseconds kShutdownDrain{1000};

  EventLogWriter();
  // Writes what is waiting, then ends the thread.
  ~EventLogWriter();
  EventLogWriter(const EventLogWriter&) = delete;
  EventLogWriter& operator=(const EventLogWriter&) = delete;

  void Add(EventRow row);
  // Waits at most `limit` until every row handed in so far is written (or
  // given up); for a process about to end without running destructors.
  void Drain(std::chrono::milliseconds limit);

 private:
  void Run();
  // False when the batch was not written.
  bool WriteBatch(const std::deque<EventRow>& batch);
  // Puts a batch that was not written back in front of the rows that came
  // since, keeping at most kMaxWaiting (the newest go).
  void Requeue(std::deque<EventRow>& batch);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;  // nothing waiting and no batch being written
  bool writing_ = false;
  std::deque<EventRow> waiting_;
  bool stopping_ = false;
  std::unique_ptr<CDatabase> database_;  // the writer thread's own connection
  std::thread thread_;
};

}  // namespace ostrane
