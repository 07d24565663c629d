#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// Membership of one account in one group, with the account's domain.
class CGroupList : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"UserID", "GroupID"}); empty binds all.
  explicit CGroupList(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[GroupList]"; }

  long m_UserID = 0;
  long m_GroupID = 0;
  long m_DomainID = 0;
};

}  // namespace ostrane
