/*
 * Binds each column of the account lookup view by name to a CFastUserLookup member: login and
 * password, personal details, the billing fields, Type, DiskLimit, the Disable and RemoteAdmin
 * switches and DomainID, then marks the set read-only.
 */
#include "records/FastUserLookup.h"

#include <utility>

namespace ostrane {

CFastUserLookup::CFastUserLookup(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindLong("ID", m_ID);
  BindText("UserName", m_UserName);
  BindText("Password", m_Password);
  BindText("Title", m_Title);
  // Column names keep their spaces and slashes as the table spells them, while the member names
  // use underscores instead.
  BindText("First Name", m_First_Name);
  BindText("Middle Name", m_Middle_Name);
  BindText("Last Name", m_Last_Name);
  // Birthdate is bound with BindDate here, whereas OsUserProps binds the same column with
  // BindDateNow.
  BindDate("Birthdate", m_Birthdate);
  BindText("Work Phone", m_Work_Phone);
  BindText("Home Phone", m_Home_Phone);
  BindText("Address 1", m_Address_1);
  BindText("Address 2", m_Address_2);
  BindText("City", m_City);
  BindText("State/Province", m_State_Province);
  BindText("Postal Code", m_Postal_Code);
  BindText("Country", m_Country);
  BindByte("Type", m_Type);
  BindLong("DiskLimit", m_DiskLimit);
  BindText("BillCard", m_BillCard);
  BindText("BillUser", m_BillUser);
  BindText("BillNum", m_BillNum);
  BindText("BillExpiry", m_BillExpiry);
  BindText("BillBankName", m_BillBankName);
  BindText("BillBankUser", m_BillBankUser);
  BindText("BillAccountNum", m_BillAccountNum);
  BindText("BillRouting", m_BillRouting);
  BindText("BillAmount", m_BillAmount);
  BindText("BillBalance", m_BillBalance);
  BindText("BillComment", m_BillComment);
  BindBool("BillMonthly", m_BillMonthly);
  BindBool("Disable", m_Disable);
  BindLong("DomainID", m_DomainID);
  BindBool("RemoteAdmin", m_RemoteAdmin);
  SetReadOnly();
}

}  // namespace ostrane
