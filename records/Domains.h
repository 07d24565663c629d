#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One hosted mail domain of [Domain].
class CDomains : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"ID", "Name"}); empty binds all.
  explicit CDomains(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[Domain]"; }

  long m_ID = 0;
  std::string m_Name;
  std::string m_IP;
  std::string m_Dir;
  long m_EmailLimit = 0;
};

}  // namespace ostrane
