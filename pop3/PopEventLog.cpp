#include "pop3/PopEventLog.h"

#include "records/DBException.h"
#include "records/LogProps.h"
#include "serverhost/TraceLog.h"

namespace ostrane {

PopEventLog::~PopEventLog() = default;

void PopEventLog::SetPeer(std::string hostName, std::string address) {
  peerHost_ = std::move(hostName);
  peerAddress_ = std::move(address);
}

void PopEventLog::Write(const char* action, const std::string& info) {
  DatabasePool::Lease connection;
  try {
    connection = connections_.Acquire();
    CLogProps log(&*connection, {"ID", "Domain", "IP", "Action", "Date", "Info"});
    if (!log.CanAppend()) return;
    log.AddNew();
    log.m_Domain = peerHost_;
    log.m_IP = peerAddress_;
    log.m_Action = action;
    if (!info.empty()) log.m_Info = info;
    if (!log.Update()) {
      WriteSessionLog("Record not added; no field values were set.");
      return;
    }
    if (!info.empty()) WriteSessionLog("%s", info.c_str());
  } catch (const CDBException& e) {
    // A broken connection is not lent again: the next row gets a fresh one.
    WriteSessionLog("%s", e.m_strError.c_str());
    connection.Discard();
  }
}

}  // namespace ostrane
