#pragma once

// The remote administration server's listener: the fixed Admin Port 998, each
// accepted connection a CAdminSession on its own thread. Nothing is posted to
// the console.

#include "remoteadmin/AdminProtocol.h"
#include "serverhost/SessionListener.h"

namespace ostrane::dunmere {

class CMainFrame;

class CAdminBox : public CSessionListener {
 public:
  static constexpr unsigned kAdminPort = remoteadmin::kAdminPort;

  explicit CAdminBox(CMainFrame& frame);

  // True when listening. A failure shows its message; the server runs on without a listener.
  bool StartListening();

 protected:
  CSessionThread::SessionFactory MakeSessionFactory() override;

 private:
  CMainFrame& frame_;
};

}  // namespace ostrane::dunmere
