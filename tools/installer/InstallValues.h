#pragma once

// What the installation wizard's pages collect, copied into the progress
// dialog when Finish is pressed: ten texts as typed.

#include <string>

namespace ostrane::tools {

struct InstallValues {
  std::string accounts;    // number of accounts of the first domain, 0 or no digits: no limit
  std::string domainDir;   // the first domain's mailbox directory
  std::string domainIp;
  std::string domainName;
  std::string queueDir;    // the outgoing queue
  std::string nameServer;
  std::string hostIp;
  std::string hostName;
  std::string adminName;   // the remote administration login
  std::string adminPassword;
};

}  // namespace ostrane::tools
