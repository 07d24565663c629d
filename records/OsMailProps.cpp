/*
 * Binds the System row by name: host, domain and name server, the Tray and automatic start
 * switches for SMTP, POP3 and the administrator, one switch per event-log kind, and
 * DisableReverseLookup.
 */
#include "records/OsMailProps.h"

#include <utility>

namespace ostrane {

OsMailProps::OsMailProps(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindText("Host", m_Host);
  BindText("Domain", m_Domain);
  BindText("NameServer", m_NameServer);
  BindBool("Tray", m_Tray);
  BindBool("AutoSMTP", m_AutoSMTP);
  BindBool("AutoPOP3", m_AutoPOP3);
  BindBool("AutoAdmin", m_AutoAdmin);
  BindBool("LogConnect", m_LogConnect);
  BindBool("LogDisconnect", m_LogDisconnect);
  BindBool("LogErrors", m_LogErrors);
  BindBool("LogDataTransfer", m_LogDataTransfer);
  BindBool("LogSMTP", m_LogSMTP);
  BindBool("LogPOP3", m_LogPOP3);
  BindBool("LogESMTP", m_LogESMTP);
  BindBool("DisableReverseLookup", m_DisableReverseLookup);
}

}  // namespace ostrane
