/*
 * Binds the link's ID, the account's UserID, its DomainID and the account's Type by name, then
 * marks the set read-only.
 */
#include "records/FastUserDelete.h"

#include <utility>

namespace ostrane {

CFastUserDelete::CFastUserDelete(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindLong("ID", m_ID);
  BindLong("UserID", m_UserID);
  BindLong("DomainID", m_DomainID);
  BindByte("Type", m_Type);
  SetReadOnly();
}

}  // namespace ostrane
