#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One group member with its account name; ID holds the member's domain
// (view; read-only).
class CQueryPostGroup : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"UserID", "UserName"}); empty binds all.
  explicit CQueryPostGroup(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[QueryPostGroup]"; }

  long m_UserID = 0;
  std::string m_UserName;
  long m_GroupID = 0;
  long m_ID = 0;
};

}  // namespace ostrane
