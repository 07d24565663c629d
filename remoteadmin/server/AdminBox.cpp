/*
 * Listens for administration connections on kAdminPort and builds a CAdminSession for each, given
 * its thread and the main frame.
 */
#include "remoteadmin/server/AdminBox.h"

#include "remoteadmin/server/AdminSession.h"
#include "remoteadmin/server/MainFrame.h"

namespace ostrane::dunmere {

CAdminBox::CAdminBox(CMainFrame& frame) : CSessionListener(frame.Profile()), frame_(frame) {}

bool CAdminBox::StartListening() { return ListenOn(kAdminPort, "Admin"); }

CSessionThread::SessionFactory CAdminBox::MakeSessionFactory() {
  // Only a pointer to frame_ is captured, so the frame must outlive every session.
  return [frame = &frame_](CSessionThread& thread) -> std::unique_ptr<CServerSession> {
    return std::make_unique<CAdminSession>(thread, *frame);
  };
}

}  // namespace ostrane::dunmere
