#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One target address of a forward account (ID is the account's Users.ID).
class CForwardList : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"ID", "EmailAddr"}); empty binds all.
  explicit CForwardList(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[Forwards]"; }

  long m_ID = 0;
  std::string m_EmailAddr;
};

}  // namespace ostrane
