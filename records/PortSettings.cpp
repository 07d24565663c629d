/*
 * Binds the Ports table's counter key ID, its text Name and its number Num to this record object's
 * members.
 */
#include "records/PortSettings.h"

#include <utility>

namespace ostrane {

CPortSettings::CPortSettings(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindKey("ID", m_ID);
  BindText("Name", m_Name);
  BindLong("Num", m_Num);
}

}  // namespace ostrane
