#pragma once

// The rows a first installation writes, each group on a connection of its own
// and in one transaction: a database error (CDBException, thrown) leaves that
// group as it was.

#include "records/DomainRows.h"
#include "tools/installer/InstallValues.h"

#include <string_view>

namespace ostrane {
class CDatabase;
}

namespace ostrane::tools {

// How a group of rows ended when no database error was raised.
enum class RowsOutcome { Written, CannotAppend, CannotUpdate };

// The first [System] row gets Host, Domain (the host's address) and NameServer,
// or a row with those three is added to an empty table; no other column is
// written. An empty [Ports] table gets "SMTP" 25, "POP3" 110 and "Admin" 998,
// without which the SMTP server does not start.
RowsOutcome WriteSystemRows(CDatabase& db, const InstallValues& values);

// The first [Admin] row gets QueDir, Name and Password, or a row with those
// three is added to an empty table; no other column is written. `queueDir` is
// the directory as stored (its trailing separator dropped).
RowsOutcome WriteAdminRow(CDatabase& db, std::string_view queueDir, const InstallValues& values);

// The check every path that adds a domain makes before anything is written or
// made (CheckDomainFields): a name another domain has, or a directory another
// uses or that reaches into another's, is refused; so is a directory that is,
// holds or lies inside the queue directory typed in this run.
DomainCheck CheckInstalledDomain(CDatabase& db, std::string_view domainDir, const InstallValues& values);

// A new [Domain] row with its accounts "root" and "postmaster" (in that order);
// `domainDir` as stored. The domain's ID, or 0 with the refusal of the check.
AddedDomain AddInstalledDomain(CDatabase& db, std::string_view domainDir, const InstallValues& values);

}  // namespace ostrane::tools
