/*
 * Binds a group's ID through BindKey and its Name by name.
 */
#include "records/Groups.h"

#include <utility>

namespace ostrane {

CGroups::CGroups(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindKey("ID", m_ID);
  BindText("Name", m_Name);
}

}  // namespace ostrane
