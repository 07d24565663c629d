#pragma once

// The event rows of one POP3 session ("CONN", "POP3", "ERRO", "DCON" in the
// [Event Log] table), each with the peer's host name and address. Each row is
// written on a connection borrowed from the server's session pool for that one
// insert, so a row costs no connect and an idle session holds no connection.
// A database failure never ends the session: it is traced and the row is lost.

#include "records/DatabasePool.h"

#include <string>

namespace ostrane {

class PopEventLog {
 public:
  explicit PopEventLog(DatabasePool& connections) : connections_(connections) {}
  ~PopEventLog();
  PopEventLog(const PopEventLog&) = delete;
  PopEventLog& operator=(const PopEventLog&) = delete;

  void SetPeer(std::string hostName, std::string address);
  // One row with `action` and, when not empty, `info` (also traced once written).
  void Write(const char* action, const std::string& info = {});

 private:
  DatabasePool& connections_;
  std::string peerHost_;
  std::string peerAddress_;
};

}  // namespace ostrane
