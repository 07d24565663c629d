#pragma once

// The remote administration server's hidden main window: at creation it checks
// that the data source opens, reads the server's version and starts the listener
// on the Admin Port and the sweep timer. It requires no table rows and keeps no
// database connection: each session opens its own when a command first needs it.

#include "remoteadmin/server/AdminBox.h"
#include "serverhost/ServerFrame.h"

#include <string>

namespace ostrane::dunmere {

class CMainFrame : public CServerFrame {
 public:
  // What each session's own connection connects with.
  static constexpr char kConnectString[] = "ODBC;DSN=Ostrane";

  // serviceFlag: the servers run as services (registry value `Service` = 1).
  CMainFrame(const ServerProfile& profile, bool debugMode, bool serviceFlag);
  ~CMainFrame() override;

  // Read at creation, constant afterwards (sessions read them from their threads).
  const std::string& Version() const { return version_; }
  bool ServiceFlag() const { return serviceFlag_; }

 protected:
  bool OnCreate() override;
  CSessionListener& Listener() override { return adminBox_; }

 private:
  bool CheckDataSource();

  CAdminBox adminBox_;
  std::string version_;
  bool serviceFlag_;
};

}  // namespace ostrane::dunmere
