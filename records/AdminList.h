#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One account that administers one domain.
class AdminList : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"UserID", "DomainID"}); empty binds all.
  explicit AdminList(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[AdminList]"; }

  long m_UserID = 0;
  long m_DomainID = 0;
};

}  // namespace ostrane
