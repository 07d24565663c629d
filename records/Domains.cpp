/*
 * Binds each [Domain] column by name to its CDomains field, with ID as the row's key.
 */
#include "records/Domains.h"

#include <utility>

namespace ostrane {

CDomains::CDomains(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindKey("ID", m_ID);
  BindText("Name", m_Name);
  BindText("IP", m_IP);
  BindText("Dir", m_Dir);
  BindLong("EmailLimit", m_EmailLimit);
}

}  // namespace ostrane
