#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// The link of one account (UserID) to its domain (DomainID).
class CDomainList : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"ID", "UserID"}); empty binds all.
  explicit CDomainList(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[DomainList]"; }

  long m_ID = 0;
  long m_UserID = 0;
  long m_DomainID = 0;
};

}  // namespace ostrane
