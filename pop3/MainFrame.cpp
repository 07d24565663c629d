#include "pop3/MainFrame.h"

#include "records/DBException.h"
#include "records/Domains.h"
#include "records/OsUserProps.h"
#include "records/QueryUsers.h"
#include "serverhost/ServerVersion.h"

#include <unistd.h>

namespace ostrane {
namespace {

constexpr std::size_t kHostNameSize = 64;

std::string LocalHostName() {
  char name[kHostNameSize] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return CMainFrame::kDefaultHostName;
  return name;
}

}  // namespace

CMainFrame::CMainFrame(const ServerProfile& profile, bool debugMode, const MaildropWaits& waits)
    : CServerFrame(profile, debugMode), popBox_(*this), waits_(waits) {}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::OnCreate() {
  FrameLog("Creating Msg Window");
  try {
    Database().Open(kConnectString);
  } catch (const CDBException& e) {
    ShowDatabaseError(e.m_strError);
    return false;
  }
  if (!RequireDomains() || !OpenAccountTables()) return false;

  hostName_ = LocalHostName();
  version_ = GetServerVersion(Profile().versionFile);
  if (!popBox_.StartListening()) return false;
  StartSweepTimer();
  return true;
}

bool CMainFrame::RequireDomains() {
  return ReadRequiredRow<CDomains>(
      {"ID", "Name", "IP", "Dir"}, "Domain properties not properly set! Please set them in the Vyn admin tool.",
      [](const CDomains&) {}, DatabaseErrorCaption::kDatabaseInit);
}

// The sessions read these two at every login: a database they cannot be read
// from (an older schema, for instance) stops the server at start instead. The
// filters match no row: only whether the tables open matters here.
bool CMainFrame::OpenAccountTables() {
  try {
    auto db = Database().Lock();
    CQueryUsers users(db.get(), {"UserID", "DomainID", "UserName", "ID", "Type", "Disable"});
    users.m_strFilter = "UserID = 0";
    users.Open();
    OsUserProps accounts(db.get(), {"ID", "UserName", "Password", "Disable"});
    accounts.m_strFilter = "ID = 0";
    accounts.Open();
  } catch (const CDBException& e) {
    ShowDatabaseError(e.m_strError);
    return false;
  }
  return true;
}

}  // namespace ostrane
