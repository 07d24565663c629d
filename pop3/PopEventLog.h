#pragma once

// The event rows of one POP3 session ("CONN", "POP3", "ERRO", "DCON" in the
// [Event Log] table), each with the peer's host name and address. Rows are
// handed to the server's event-log writer, which writes them on its own
// thread: no session waits for the database to write an event row.

#include "records/EventLogWriter.h"

#include <string>

namespace ostrane {

class PopEventLog {
 public:
  explicit PopEventLog(EventLogWriter& writer) : writer_(writer) {}
  PopEventLog(const PopEventLog&) = delete;
  PopEventLog& operator=(const PopEventLog&) = delete;

  void SetPeer(std::string hostName, std::string address);
  // One row with `action` and, when not empty, `info` (also traced).
  void Write(const char* action, const std::string& info = {});

 private:
  EventLogWriter& writer_;
  std::string peerHost_;
  std::string peerAddress_;
};

}  // namespace ostrane
