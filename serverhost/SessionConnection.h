#pragma once

// A session's own database connection: opened when a command first needs it
// (a session that never touches the database, or a greeting, costs none),
// dropped after a failure so that the next command starts on a fresh one (a
// connection made while the database was read-only stays read-only), and
// closed when the session ends. Sessions never wait for each other on a
// shared connection; the database's own locking orders their writes.

#include "records/Database.h"

#include <memory>
#include <string>
#include <string_view>

namespace ostrane {

class SessionConnection {
 public:
  explicit SessionConnection(std::string_view connect) : connect_(connect) {}

  // The open connection, opened now when there is none. Throws CDBException.
  CDatabase& Get();
  // Closes the connection after a failure; the next Get opens a new one.
  void Discard() { database_.reset(); }
  bool IsOpen() const { return database_ != nullptr; }

 private:
  std::string connect_;
  std::unique_ptr<CDatabase> database_;
};

}  // namespace ostrane
