/*
 * Binds the user and domain IDs of an [AdminList] row to the recordset's fields.
 */
#include "records/AdminList.h"

#include <utility>

namespace ostrane {

AdminList::AdminList(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindLong("UserID", m_UserID);
  BindLong("DomainID", m_DomainID);
}

}  // namespace ostrane
