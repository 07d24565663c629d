/*
 * Binds the eight columns of the QueryUsers view and marks the record set read-only, so it is
 * opened and read but never written.
 */
#include "records/QueryUsers.h"

#include <utility>

namespace ostrane {

CQueryUsers::CQueryUsers(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindLong("UserID", m_UserID);
  BindLong("DomainID", m_DomainID);
  BindText("UserName", m_UserName);
  BindLong("ID", m_ID);
  // Bound as a byte, so LoadMembers narrows the stored integer to unsigned char.
  BindByte("Type", m_Type);
  BindLong("DiskLimit", m_DiskLimit);
  BindBool("StoreToDisk", m_StoreToDisk);
  BindBool("Disable", m_Disable);
  SetReadOnly();
}

}  // namespace ostrane
