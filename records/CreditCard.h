#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One card type offered for billing.
class CCreditCard : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"ID", "Name"}); empty binds all.
  explicit CCreditCard(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[Credit Card]"; }

  long m_ID = 0;
  std::string m_Name;
};

}  // namespace ostrane
