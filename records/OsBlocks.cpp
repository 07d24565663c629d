/*
 * Binds a blocked sender's domain ID and From address by name, with no SetReadOnly call.
 */
#include "records/OsBlocks.h"

#include <utility>

namespace ostrane {

OsBlocks::OsBlocks(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindLong("DomainID", m_DomainID);
  BindText("From", m_From);
}

}  // namespace ostrane
