#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// The single row of [System]: host, name server, console and event-log switches.
class OsMailProps : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"Host", "Domain"}); empty binds all.
  explicit OsMailProps(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[System]"; }

  std::string m_Host;
  std::string m_Domain;
  std::string m_NameServer;
  bool m_Tray = false;
  bool m_AutoSMTP = false;
  bool m_AutoPOP3 = false;
  bool m_AutoAdmin = false;
  bool m_LogConnect = false;
  bool m_LogDisconnect = false;
  bool m_LogErrors = false;
  bool m_LogDataTransfer = false;
  bool m_LogSMTP = false;
  bool m_LogPOP3 = false;
  bool m_LogESMTP = false;
  bool m_DisableReverseLookup = false;
};

}  // namespace ostrane
