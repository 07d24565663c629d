/*
 * Binds every column of an account row in Users by name to OsUserProps members, with ID through
 * BindKey. Unlike the FastUserLookup view it calls no SetReadOnly, binds Birthdate with
 * BindDateNow and adds StoreToDisk; it binds no DomainID, the domain coming through DomainList.
 */
#include "records/OsUserProps.h"

#include <utility>

namespace ostrane {

OsUserProps::OsUserProps(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindKey("ID", m_ID);
  BindText("UserName", m_UserName);
  BindText("Password", m_Password);
  BindText("Title", m_Title);
  BindText("First Name", m_First_Name);
  BindText("Middle Name", m_Middle_Name);
  BindText("Last Name", m_Last_Name);
  // Birthdate starts as the current time, as Date does for event-log rows.
  BindDateNow("Birthdate", m_Birthdate);
  BindText("Work Phone", m_Work_Phone);
  BindText("Home Phone", m_Home_Phone);
  BindText("Address 1", m_Address_1);
  BindText("Address 2", m_Address_2);
  BindText("City", m_City);
  BindText("State/Province", m_State_Province);
  BindText("Postal Code", m_Postal_Code);
  BindText("Country", m_Country);
  // The billing columns are bound in alphabetical order, which differs from FastUserLookup's
  // order; each one is matched by its column name.
  BindText("BillAccountNum", m_BillAccountNum);
  BindText("BillAmount", m_BillAmount);
  BindText("BillBalance", m_BillBalance);
  BindText("BillBankName", m_BillBankName);
  BindText("BillBankUser", m_BillBankUser);
  BindText("BillCard", m_BillCard);
  BindText("BillComment", m_BillComment);
  BindText("BillExpiry", m_BillExpiry);
  BindBool("BillMonthly", m_BillMonthly);
  BindText("BillNum", m_BillNum);
  BindText("BillRouting", m_BillRouting);
  BindText("BillUser", m_BillUser);
  BindByte("Type", m_Type);
  BindLong("DiskLimit", m_DiskLimit);
  BindBool("Disable", m_Disable);
  BindBool("RemoteAdmin", m_RemoteAdmin);
  BindBool("StoreToDisk", m_StoreToDisk);
}

}  // namespace ostrane
