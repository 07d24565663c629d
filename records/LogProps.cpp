/*
 * Binds an event-log row: ID as key, the caller's domain and IP, action, info, and Date starting
 * at now.
 */
#include "records/LogProps.h"

#include <utility>

namespace ostrane {

CLogProps::CLogProps(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindKey("ID", m_ID);
  BindText("Domain", m_Domain);
  BindText("IP", m_IP);
  BindText("Action", m_Action);
  BindDateNow("Date", m_Date);
  BindText("Info", m_Info);
}

}  // namespace ostrane
