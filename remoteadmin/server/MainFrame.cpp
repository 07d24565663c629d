#include "remoteadmin/server/MainFrame.h"

#include "records/DBException.h"
#include "records/Database.h"
#include "serverhost/ServerVersion.h"

namespace ostrane::dunmere {

CMainFrame::CMainFrame(const ServerProfile& profile, bool debugMode, bool serviceFlag)
    : CServerFrame(profile, debugMode), adminBox_(*this), serviceFlag_(serviceFlag) {}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::OnCreate() {
  FrameLog("Creating Msg Window");
  if (!CheckDataSource()) return false;
  version_ = GetServerVersion(Profile().versionFile);
  if (!adminBox_.StartListening()) return false;
  StartSweepTimer();
  return true;
}

// Every command needs the database: a server that could not open it would only
// answer errors, so a missing data source ends it at start, as in the other servers.
bool CMainFrame::CheckDataSource() {
  try {
    CDatabase probe;
    probe.OpenEx(kConnectString);
    probe.Close();
  } catch (const CDBException& e) {
    ShowDatabaseError(e.m_strError);
    return false;
  }
  return true;
}

}  // namespace ostrane::dunmere
