#pragma once

#include <ctime>
#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One account of [Users]. Its domain comes through [DomainList].
class OsUserProps : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"ID", "UserName"}); empty binds all.
  explicit OsUserProps(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[Users]"; }

  long m_ID = 0;
  std::string m_UserName;
  std::string m_Password;
  std::string m_Title;
  std::string m_First_Name;
  std::string m_Middle_Name;
  std::string m_Last_Name;
  std::time_t m_Birthdate = 0;
  std::string m_Work_Phone;
  std::string m_Home_Phone;
  std::string m_Address_1;
  std::string m_Address_2;
  std::string m_City;
  std::string m_State_Province;
  std::string m_Postal_Code;
  std::string m_Country;
  std::string m_BillAccountNum;
  std::string m_BillAmount;
  std::string m_BillBalance;
  std::string m_BillBankName;
  std::string m_BillBankUser;
  std::string m_BillCard;
  std::string m_BillComment;
  std::string m_BillExpiry;
  bool m_BillMonthly = false;
  std::string m_BillNum;
  std::string m_BillRouting;
  std::string m_BillUser;
  unsigned char m_Type = 0;
  long m_DiskLimit = 0;
  bool m_Disable = false;
  bool m_RemoteAdmin = false;
  bool m_StoreToDisk = false;
};

}  // namespace ostrane
