/*
 * Starts the POP3 listener and reads the event switches from the [System] row. ListenOn is called
 * first and the switches are read only after it succeeds. Each session made afterwards gets its
 * own copy of those switches.
 */
#include "pop3/POPBox.h"

#include "platform/diag/ServerMessageBox.h"
#include "pop3/MainFrame.h"
#include "pop3/POPSession.h"
#include "records/DBException.h"
#include "records/OsMailProps.h"

namespace ostrane {

CPOPBox::CPOPBox(CMainFrame& frame) : CSessionListener(frame.Profile()), frame_(frame) {}

bool CPOPBox::StartListening() {
  if (!ListenOn(kPort, "POP")) return false;
  return ReadSwitches();
}

bool CPOPBox::ReadSwitches() {
  try {
    auto db = frame_.Database().Lock();
    OsMailProps system(db.get(), {"LogConnect", "LogDisconnect", "LogDataTransfer", "LogErrors", "LogPOP3"});
    system.Open();
    // An empty [System] table shows the message and fails the start, just as a database error
    // does.
    if (system.IsEOF()) {
      ServerMessageBox(Profile().traceWord,
                       "System properties not properly set! Please set them in the Vyn admin tool.");
      return false;
    }
    switches_.logConnect = system.m_LogConnect;
    switches_.logDisconnect = system.m_LogDisconnect;
    switches_.logDataTransfer = system.m_LogDataTransfer;
    switches_.logErrors = system.m_LogErrors;
    switches_.logPop3 = system.m_LogPOP3;
  } catch (const CDBException& e) {
    ServerMessageBox("Error in Database Init", e.m_strError);
    return false;
  }
  return true;
}

CSessionThread::SessionFactory CPOPBox::MakeSessionFactory() {
  // The switches are copied into the factory at the moment it is made, so later changes to
  // switches_ do not reach its sessions. The frame is held by pointer and must outlive every
  // session.
  return [frame = &frame_, switches = switches_](CSessionThread& thread) -> std::unique_ptr<CServerSession> {
    return std::make_unique<CPOPSession>(thread, *frame, switches);
  };
}

}  // namespace ostrane
