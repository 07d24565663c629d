#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One mail group.
class CGroups : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"ID", "Name"}); empty binds all.
  explicit CGroups(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[Groups]"; }

  long m_ID = 0;
  std::string m_Name;
};

}  // namespace ostrane
