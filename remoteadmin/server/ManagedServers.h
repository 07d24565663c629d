#pragma once

// The two servers that RESTART and STOP act on, and that INFO reports.

#include <string_view>

namespace ostrane::dunmere {

struct ManagedServer {
  const char* word;          // the service word of RESTART and STOP, lower case
  const char* displayName;   // "Corvane", in the reply lines
  const char* windowTitle;   // its hidden main window
  const char* serviceName;   // its service
  const char* executable;    // its program, beside this server's own
  const char* restartFailed; // the failure line of RESTART
};

const ManagedServer& CorvaneServer();
const ManagedServer& SellivoServer();

// The server named by a service word in any case, or nullptr.
const ManagedServer* FindManagedServer(std::string_view word);

}  // namespace ostrane::dunmere
