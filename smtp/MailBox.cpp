/*
 * Reads the listening port and logging switches from the database, listens, and starts each
 * accepted connection as a CMailSession built from the frame and a copy of the switches.
 * StartListening works in a fixed order: it closes any earlier socket, reads the port, listens,
 * then reads the switches. Any failure shows a message box and makes it return false. Each read
 * locks the frame's database for its own scope only.
 */
#include "smtp/MailBox.h"

#include "platform/diag/ServerMessageBox.h"
#include "records/DBException.h"
#include "records/OsMailProps.h"
#include "records/PortSettings.h"
#include "smtp/MailSession.h"
#include "smtp/MainFrame.h"


namespace ostrane {
namespace {

constexpr char kDatabaseErrorCaption[] = "Error in Database Init";

}  // namespace

CMailBox::CMailBox(CMainFrame& frame) : CSessionListener(frame.Profile()), frame_(frame) {}

bool CMailBox::StartListening() {
  // A repeated call closes the socket already open before listening again.
  if (Handle() != INVALID_SOCKET) Close();
  auto port = ReadPort();
  if (!port) return false;
  if (!ListenOn(*port, "SMTP")) return false;
  return ReadSwitches();
}

std::optional<unsigned> CMailBox::ReadPort() {
  try {
    auto db = frame_.Database().Lock();
    CPortSettings ports(db.get(), {"Name", "Num"});
    ports.Open();
    // An empty [Ports] table is an error, but a table with no "SMTP" row falls back to
    // kDefaultPort.
    if (ports.IsEOF()) {
      ServerMessageBox(Profile().traceWord, "Port Settings not properly set! Please set them in the Vyn admin tool.");
      return std::nullopt;
    }
    // The first row named exactly "SMTP", in table order.
    for (; !ports.IsEOF(); ports.MoveNext()) {
      if (ports.m_Name == "SMTP") return static_cast<unsigned>(ports.m_Num);
    }
    return kDefaultPort;
  } catch (const CDBException& e) {
    ServerMessageBox(kDatabaseErrorCaption, e.m_strError);
    return std::nullopt;
  }
}

bool CMailBox::ReadSwitches() {
  try {
    auto db = frame_.Database().Lock();
    OsMailProps system(db.get(), {"LogConnect", "LogDisconnect", "LogErrors", "LogSMTP", "LogDataTransfer",
                                  "DisableReverseLookup"});
    system.Open();
    if (system.IsEOF()) {
      ServerMessageBox(Profile().traceWord, "System properties not properly set! Please set them in the Vyn admin tool.");
      return false;
    }
    switches_.logConnect = system.m_LogConnect;
    switches_.logDisconnect = system.m_LogDisconnect;
    switches_.logErrors = system.m_LogErrors;
    switches_.logSmtp = system.m_LogSMTP;
    switches_.logDataTransfer = system.m_LogDataTransfer;
    switches_.disableReverseLookup = system.m_DisableReverseLookup;
  } catch (const CDBException& e) {
    ServerMessageBox(kDatabaseErrorCaption, e.m_strError);
    return false;
  }
  return true;
}

CSessionThread::SessionFactory CMailBox::MakeSessionFactory() {
  // The switches are copied now, so a later ReadSwitches leaves this factory's sessions unchanged;
  // the frame is kept by pointer and must outlive them.
  return [frame = &frame_, switches = switches_](CSessionThread& thread) -> std::unique_ptr<CServerSession> {
    return std::make_unique<CMailSession>(thread, *frame, switches);
  };
}

void CMailBox::OnSessionStarted(unsigned threadHandle, const std::string& peerAddress) {
  frame_.NotifyClientAdded(threadHandle, peerAddress);
}

}  // namespace ostrane
