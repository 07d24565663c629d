/*
 * Binds a card type's ID as its key, and its name, to fields.
 */
#include "records/CreditCard.h"

#include <utility>

namespace ostrane {

CCreditCard::CCreditCard(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindKey("ID", m_ID);
  BindText("Name", m_Name);
}

}  // namespace ostrane
