/*
 * Binds the four columns of the QueryPostGroup view and marks the record set read-only, so it can
 * be opened and read but never written.
 */
#include "records/QueryPostGroup.h"

#include <utility>

namespace ostrane {

CQueryPostGroup::CQueryPostGroup(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindLong("UserID", m_UserID);
  BindText("UserName", m_UserName);
  BindLong("GroupID", m_GroupID);
  BindLong("ID", m_ID);
  SetReadOnly();
}

}  // namespace ostrane
