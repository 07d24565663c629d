/*
 * Binds a membership's account, group and domain IDs by name, with no SetReadOnly call.
 */
#include "records/GroupList.h"

#include <utility>

namespace ostrane {

CGroupList::CGroupList(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindLong("UserID", m_UserID);
  BindLong("GroupID", m_GroupID);
  BindLong("DomainID", m_DomainID);
}

}  // namespace ostrane
