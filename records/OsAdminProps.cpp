/*
 * Binds the single Admin row by name: postmaster name and password, the Remote, SendNow, Return
 * and Notify switches, the queue check interval, the undelivered time and type, and the queue
 * directory.
 */
#include "records/OsAdminProps.h"

#include <utility>

namespace ostrane {

OsAdminProps::OsAdminProps(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindText("Name", m_Name);
  BindText("Password", m_Password);
  BindBool("Remote", m_Remote);
  BindBool("SendNow", m_SendNow);
  BindLong("CheckQue", m_CheckQue);
  BindBool("Return", m_Return);
  BindBool("Notify", m_Notify);
  BindLong("UndeliveredTime", m_UndeliveredTime);
  BindInt("UndeliveredType", m_UndeliveredType);
  BindText("QueDir", m_QueDir);
}

}  // namespace ostrane
