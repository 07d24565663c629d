/*
 * Binds each [DomainList] column by name to its field, with ID as the key.
 */
#include "records/DomainList.h"

#include <utility>

namespace ostrane {

CDomainList::CDomainList(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindKey("ID", m_ID);
  BindLong("UserID", m_UserID);
  BindLong("DomainID", m_DomainID);
}

}  // namespace ostrane
