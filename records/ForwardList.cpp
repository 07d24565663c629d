/*
 * Binds a forward account's ID and one target address by name, with no SetReadOnly call.
 */
#include "records/ForwardList.h"

#include <utility>

namespace ostrane {

CForwardList::CForwardList(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindLong("ID", m_ID);
  BindText("EmailAddr", m_EmailAddr);
}

}  // namespace ostrane
