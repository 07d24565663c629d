#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One named listening port.
class CPortSettings : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"ID", "Name"}); empty binds all.
  explicit CPortSettings(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[Ports]"; }

  long m_ID = 0;
  std::string m_Name;
  long m_Num = 0;
};

}  // namespace ostrane
