#pragma once

#include <ctime>
#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One event-log row. Date starts as the current time.
class CLogProps : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"ID", "Domain"}); empty binds all.
  explicit CLogProps(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[Event Log]"; }

  long m_ID = 0;
  std::string m_Domain;
  std::string m_IP;
  std::string m_Action;
  std::time_t m_Date = 0;
  std::string m_Info;
};

}  // namespace ostrane
