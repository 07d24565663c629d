#include "remoteadmin/server/MainFrame.h"

#include "serverhost/ServerVersion.h"

namespace ostrane::dunmere {

CMainFrame::CMainFrame(const ServerProfile& profile, bool debugMode, bool serviceFlag)
    : CServerFrame(profile, debugMode), adminBox_(*this), serviceFlag_(serviceFlag) {}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnCreate() {
  FrameLog("Creating Msg Window");
  version_ = GetServerVersion(Profile().versionFile);
  adminBox_.StartListening();  // without a listener the server still runs, with its timer
  StartSweepTimer();
}

SharedDatabase::Guard CMainFrame::OpenDatabase() {
  SharedDatabase::Guard db = Database().Lock();
  if (!db->IsOpen()) db->OpenEx(kConnectString);
  return db;
}

}  // namespace ostrane::dunmere
