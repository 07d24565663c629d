/*
 * Writes the installation's rows through record classes. WriteSystemRows and WriteAdminRow each
 * open a transaction, stand on the table's first row or a new one, set three columns and commit;
 * an append or update refusal returns before Commit. The domain functions pass the typed values to
 * the shared domain check and to the shared add.
 */
#include "tools/installer/InstallRows.h"

#include "records/DBException.h"
#include "records/Database.h"
#include "records/DomainRows.h"
#include "records/ImmediateTransaction.h"
#include "records/OsAdminProps.h"
#include "records/OsMailProps.h"
#include "records/PortSettings.h"
#include "tools/installer/InstallPaths.h"

#include <string>

namespace ostrane::tools {
namespace {

// Stands on the first row for editing, or on a new row of an empty table.
bool BeginFirstRow(CRecordset& record) {
  record.Open();
  // Editing the existing first row leaves its other columns as they were, as on a configured
  // database.
  if (!record.IsEOF()) {
    record.Edit();
    return true;
  }
  if (!record.CanAppend()) return false;
  record.AddNew();
  return true;
}

void AddDefaultPortsIfNone(CDatabase& db) {
  CPortSettings ports(&db, {"ID", "Name", "Num"});
  ports.Open();
  // Ports are added only to an empty table, so existing rows are kept; this runs inside the System
  // group's transaction.
  if (!ports.IsEOF()) return;
  for (const auto& [name, number] : {std::pair{"SMTP", 25L}, {"POP3", 110L}, {"Admin", 998L}}) {
    ports.AddNew();
    ports.m_Name = name;
    ports.m_Num = number;
    ports.Update();
  }
}

}  // namespace

RowsOutcome WriteSystemRows(CDatabase& db, const InstallValues& values) {
  CImmediateTransaction transaction(db);
  OsMailProps system(&db, {"Host", "Domain", "NameServer"});
  if (!BeginFirstRow(system)) return RowsOutcome::CannotAppend;
  system.m_Host = values.hostName;
  system.m_Domain = values.hostIp;
  system.m_NameServer = values.nameServer;
  if (!system.CanUpdate()) return RowsOutcome::CannotUpdate;
  system.Update();  // false: the row holds these values already
  AddDefaultPortsIfNone(db);
  transaction.Commit();
  return RowsOutcome::Written;
}

RowsOutcome WriteAdminRow(CDatabase& db, std::string_view queueDir, const InstallValues& values) {
  CImmediateTransaction transaction(db);
  OsAdminProps admin(&db, {"QueDir", "Name", "Password"});
  if (!BeginFirstRow(admin)) return RowsOutcome::CannotAppend;
  admin.m_QueDir = std::string(queueDir);
  admin.m_Name = values.adminName;
  admin.m_Password = values.adminPassword;
  if (!admin.CanUpdate()) return RowsOutcome::CannotUpdate;
  admin.Update();
  transaction.Commit();
  return RowsOutcome::Written;
}

DomainCheck CheckInstalledDomain(CDatabase& db, std::string_view domainDir, const InstallValues& values) {
  const DomainCheck check = CheckDomainFields(db, {values.domainName, values.domainIp, std::string(domainDir)});
  if (!check.Accepted()) return check;
  // The queue directory this run stores replaces the stored one.
  return CheckApartFromQueue(check.dir, values.queueDir);
}

AddedDomain AddInstalledDomain(CDatabase& db, std::string_view domainDir, const InstallValues& values) {
  // AccountLimit turns "25 accounts" into 25 and "none" into 0.
  const DomainFields fields{values.domainName, values.domainIp, std::string(domainDir), AccountLimit(values.accounts)};
  // RootFirst makes "root" the first account, so on an empty database root is user 1 and
  // postmaster is user 2.
  AddedDomain added = AddDomainWithBuiltInAccounts(db, fields, BuiltInAccountOrder::RootFirst);
  // The wizard requires every field, so there is always something to write.
  if (added.id == 0 && added.check.Accepted()) throw CDBException("the domain row had nothing to write");
  return added;
}

}  // namespace ostrane::tools
