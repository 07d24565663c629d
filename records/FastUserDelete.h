#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One account's domain link (ID is the link's key) with the account's kind
// (view; read-only).
class CFastUserDelete : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"ID", "UserID"}); empty binds all.
  explicit CFastUserDelete(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[FastUserDelete]"; }

  long m_ID = 0;
  long m_UserID = 0;
  long m_DomainID = 0;
  unsigned char m_Type = 0;
};

}  // namespace ostrane
