#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One blocked sender address of a domain.
class OsBlocks : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"DomainID", "From"}); empty binds all.
  explicit OsBlocks(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[Blocks]"; }

  long m_DomainID = 0;
  std::string m_From;
};

}  // namespace ostrane
