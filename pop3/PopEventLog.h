#pragma once

// The event rows of one POP3 session ("CONN", "POP3", "ERRO", "DCON" in the
// [Event Log] table), each with the peer's host name and address. The session
// writes them on a connection of its own, opened with the first row and kept
// until the session ends, so a row costs one insert and not a connect as well.
// A database failure never ends the session: it is traced and the row is lost.

#include "records/Database.h"

#include <memory>
#include <string>

namespace ostrane {

class PopEventLog {
 public:
  static constexpr char kConnectString[] = "DSN=Ostrane;UID=;PWD=;";

  PopEventLog() = default;
  ~PopEventLog();
  PopEventLog(const PopEventLog&) = delete;
  PopEventLog& operator=(const PopEventLog&) = delete;

  void SetPeer(std::string hostName, std::string address);
  // One row with `action` and, when not empty, `info` (also traced once written).
  void Write(const char* action, const std::string& info = {});

 private:
  bool Connect();

  std::unique_ptr<CDatabase> connection_;
  std::string peerHost_;
  std::string peerAddress_;
};

}  // namespace ostrane
