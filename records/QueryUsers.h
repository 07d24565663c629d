#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One account with its domain link (view; read-only). UserID and ID both
// hold the account's Users.ID.
class CQueryUsers : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"UserID", "DomainID"}); empty binds all.
  explicit CQueryUsers(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[QueryUsers]"; }

  long m_UserID = 0;
  long m_DomainID = 0;
  std::string m_UserName;
  long m_ID = 0;
  unsigned char m_Type = 0;
  long m_DiskLimit = 0;
  bool m_StoreToDisk = false;
  bool m_Disable = false;
};

}  // namespace ostrane
