#pragma once

// One connection of the control as the Qt tests run it: the real
// CAdminLinkSocket with a sheet that records what the link hands it, and
// helpers that run the event loop until something has happened.

#include "remoteadmin/control/AdminLinkSocket.h"

#include <functional>
#include <string>
#include <vector>

namespace ostrane::falkrin::testing {

struct SheetLog {
  int opened = 0;
  bool fullAdministrator = false;
  int closed = 0;
  std::vector<std::string> results;  // LinkResult's Describe, in order
};

class LinkSession {
 public:
  LinkSession(const std::string& user, const std::string& password, const QString& address = "127.0.0.1");

  CAdminLinkSocket& Socket() { return socket_; }
  AdminLink& Link() { return socket_.Link(); }
  const SheetLog& Sheet() const { return sheet_; }
  int DoneCount() const { return done_; }

  bool WaitForSheet(int milliseconds = 10000);
  bool WaitForEnd(int milliseconds = 10000);
  // Writes a command and waits until its reply, or its chain, has ended;
  // returns the results the sheet got meanwhile.
  std::vector<std::string> Command(const std::function<WriteRefusal(AdminLink&)>& write, int milliseconds = 20000);

 private:
  SheetLog sheet_;
  int done_ = 0;
  CAdminLinkSocket socket_;
};

}  // namespace ostrane::falkrin::testing
