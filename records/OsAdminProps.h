#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// The single row of [Admin]: postmaster and queue settings.
class OsAdminProps : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"Name", "Password"}); empty binds all.
  explicit OsAdminProps(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[Admin]"; }

  std::string m_Name;
  std::string m_Password;
  bool m_Remote = false;
  bool m_SendNow = false;
  long m_CheckQue = 0;
  bool m_Return = false;
  bool m_Notify = false;
  long m_UndeliveredTime = 0;
  int m_UndeliveredType = 0;
  std::string m_QueDir;
};

}  // namespace ostrane
