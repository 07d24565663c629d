#pragma once

// The suite's three servers as the programs that control them know them: the
// title of each server's hidden main window, its service name and its program.
// The remote administration server and the GUI programs share this one table.

#include <array>

namespace ostrane {

struct ManagedServer {
  const char* word;         // the server's short name, lower case ("corvane")
  const char* displayName;  // "Corvane"
  const char* windowTitle;  // its hidden main window
  const char* serviceName;  // its service
  const char* executable;   // its program, beside the controlling program's own
};

const ManagedServer& CorvaneServer();
const ManagedServer& SellivoServer();
const ManagedServer& DunmereServer();

// Every server, in the order SMTP, POP3, remote administration.
const std::array<const ManagedServer*, 3>& ManagedServers();

}  // namespace ostrane
