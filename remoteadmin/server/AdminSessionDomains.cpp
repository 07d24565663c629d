// The domain and system commands: DOMAIN, INFO, NS, CHADMIN, ADDDOMAIN and
// DELDOMAIN.

#include "mailstore/DomainDirectory.h"
#include "platform/base/Paths.h"
#include "platform/ipc/ProgramWindow.h"
#include "records/AdminList.h"
#include "records/Database.h"
#include "records/DomainRows.h"
#include "records/Domains.h"
#include "records/OsAdminProps.h"
#include "records/OsMailProps.h"
#include "records/SqlText.h"
#include "remoteadmin/server/AdminArguments.h"
#include "remoteadmin/server/AdminSession.h"
#include "serverhost/ManagedServers.h"

#include <cstring>
#include <optional>
#include <string>

namespace ostrane::dunmere {
namespace {

constexpr char kDomainNotAdded[] = "- Could not append new data to database. Domain NOT added.\r\n";

// Only a window the kernel shows to be held by the server's own program, run
// by this server's user, counts: another local user's endpoint of that title,
// or that user's own copy of the server, does not make it run.
bool IsRunning(const ManagedServer& server) {
  return ipc::FindProgramWindow(server.windowTitle, ExecutableDir() / server.executable, false).has_value();
}

}  // namespace

// ---- DOMAIN ---------------------------------------------------------------------------------

// A full administrator's are every domain; a domain administrator's those
// assigned to them in [AdminList] (links to domains that no longer exist are
// left out, so they neither show nor take a number).
std::vector<DomainEntry> CAdminSession::DomainsOfThisAdministrator(CDatabase& db) {
  std::vector<DomainEntry> entries;
  if (fullAdmin_) {
    CDomains domains(&db, {"ID", "Name"});
    domains.Open();
    for (; !domains.IsEOF(); domains.MoveNext()) entries.push_back({domains.m_ID, domains.m_Name});
    return entries;
  }
  AdminList assigned(&db, {"DomainID"});
  assigned.m_strFilter = FormatFilter("USERID = %ld", domainAdminUserId_);
  assigned.Open();
  for (; !assigned.IsEOF(); assigned.MoveNext()) {
    CDomains domain(&db, {"ID", "Name"});
    domain.m_strFilter = FormatFilter("ID = %ld", assigned.m_DomainID);
    domain.Open();
    if (!domain.IsEOF()) entries.push_back({domain.m_ID, domain.m_Name});
  }
  return entries;
}

void CAdminSession::CmdDomain() {
  if (!Meets(kLogin)) return;
  std::vector<DomainEntry> domains;
  if (!RunDatabaseCommand(false, [&](CDatabase& db) { domains = DomainsOfThisAdministrator(db); })) return;
  if (!fullAdmin_ && domains.empty()) {
    SendReply("- No Domains specified for you.\r\n");
    return;
  }
  if (argument_.empty()) {
    SendReply("+ Domains\r\n");
    SendReply("+ =======\r\n");
    for (std::size_t i = 0; i < domains.size(); ++i) SendReply("+ %zu %s\r\n", i, domains[i].name.c_str());
    SendReply("+ =======\r\n");
    SendReply("+ .\r\n");
    return;
  }
  // Only a number picks a domain: any other argument would lock one the
  // administrator did not name, and the account commands would then act there.
  const std::optional<long> number = ParseDomainNumber(argument_);
  const std::size_t index = number ? static_cast<std::size_t>(*number) : domains.size();
  if (index >= domains.size()) {
    SendReply("- Domain # is out of range.\r\n");
    SendReply("- Type DOMAIN to see a current list of domains.\r\n");
    return;
  }
  lockedDomainId_ = domains[index].id;
  lockedDomainName_ = domains[index].name;
  SendReply("+ Domain \"%s\" locked and ready.\r\n", lockedDomainName_.c_str());
}

// ---- INFO, NS, CHADMIN ------------------------------------------------------------------------

void CAdminSession::SendSystemInfo() {
  if (!Meets(kLogin)) return;
  std::string nameServer;
  std::string adminName;
  bool ran = RunDatabaseCommand(false, [&](CDatabase& db) {
    OsAdminProps admin(&db, {"Name"});
    admin.Open();
    if (!admin.IsEOF()) adminName = admin.m_Name;
    OsMailProps system(&db, {"NameServer"});
    system.Open();
    if (!system.IsEOF()) nameServer = system.m_NameServer;
  });
  if (!ran) return;
  SendReply("+ %s %s %d %d\r\n", nameServer.c_str(), adminName.c_str(), IsRunning(CorvaneServer()) ? 1 : 0,
            IsRunning(SellivoServer()) ? 1 : 0);
}

// The running SMTP server keeps the name server it read at its start.
void CAdminSession::CmdNs() {
  if (!Meets(kFull | kLogin | kArgument)) return;
  bool changed = false;
  bool ran = RunDatabaseCommand(true, [&](CDatabase& db) {
    OsMailProps system(&db, {"NameServer"});
    system.Open();
    if (system.IsEOF() || !system.CanUpdate()) return;
    system.Edit();
    system.m_NameServer = argument_;
    system.Update();
    changed = true;
  });
  if (!ran) return;
  SendReply(changed ? "+ Name Server changed\r\n" : "- Name Server could not be changed\r\n");
}

// Every later login, in any session, is checked against the administrator as
// it is then (also one whose answer is still waiting).
void CAdminSession::CmdChAdmin() {
  if (!Meets(kFull | kLogin | kArgument)) return;
  auto words = ParseTwoWords(argument_);
  if (!words) {
    SendReply("- Couldn't parse arguments. Please send in the form CHADMIN <user> <password>\r\n");
    return;
  }
  bool changed = false;
  bool ran = RunDatabaseCommand(true, [&](CDatabase& db) {
    OsAdminProps admin(&db, {"Name", "Password"});
    admin.Open();
    if (admin.IsEOF() || !admin.CanUpdate()) return;
    admin.Edit();
    admin.m_Name = (*words)[0];
    admin.m_Password = (*words)[1];
    admin.Update();
    changed = true;
  });
  if (!ran) return;
  SendReply(changed ? "+ Admin updated successfully.\r\n" : "- Error while updating Admin options.\r\n");
}

// ---- ADDDOMAIN, DELDOMAIN ---------------------------------------------------------------------
// The shared domain rows take their own transaction, so the commands run them
// outside the session's.

void CAdminSession::CmdAddDomain() {
  if (!Meets(kFull | kLogin | kArgument)) return;
  auto words = ParseThreeWords(argument_);
  if (!words) {
    SendReply("- Couldn't parse arguments. Please send in the form ADDOMAIN <name> <ip> <dir>\r\n");
    return;
  }
  const DomainFields fields{(*words)[0], (*words)[1], (*words)[2]};
  // The name and directory are checked before the directory is made: neither a
  // relative directory nor another domain's is ever made or touched.
  DomainCheck check;
  if (!RunDatabaseCommand(false, [&](CDatabase& db) { check = CheckDomainFields(db, fields); })) {
    return;
  }
  if (!check.Accepted()) {
    SendReply("- %s Domain NOT added.\r\n", check.Text().c_str());
    return;
  }
  const DomainDirectoryResult made = MakeDomainDirectory(check.dir);
  if (!made.ok) {
    SendReply("- The directory \"%s\" could not be made: %s. Domain NOT added.\r\n", check.dir.c_str(),
              std::strerror(made.error));
    return;
  }
  AddedDomain added;
  bool ran = RunDatabaseCommand(false, [&](CDatabase& db) {
    added = AddDomainWithBuiltInAccounts(db, fields, BuiltInAccountOrder::PostmasterFirst);
  });
  if (!(ran && added.id)) RemoveCreatedDomainDirectory(check.dir, made);  // the domain it was made for does not exist
  if (!ran) return;
  if (added.id) {
    SendReply("+ Domain added successfully.\r\n");
  } else if (!added.check.Accepted()) {
    SendReply("- %s Domain NOT added.\r\n", added.check.Text().c_str());
  } else {
    SendReply(kDomainNotAdded);
  }
}

// A session that had the domain locked no longer has.
void CAdminSession::CmdDelDomain() {
  if (!Meets(kFull | kLogin | kArgument)) return;
  const std::optional<std::string> word = ParseOneWord(argument_);
  if (!word) {
    SendReply("- Couldn't parse arguments. Please send in the form DELDOMAIN <domain>\r\n");
    return;
  }
  const std::string& name = *word;
  DeletedDomain deleted;
  if (!RunDatabaseCommand(false, [&](CDatabase& db) { deleted = DeleteDomainRows(db, name); })) return;
  if (deleted.outcome == DeletedDomain::Outcome::kAmbiguous) {
    // Deleting one of them would be a guess, and could take another domain's accounts.
    SendReply("- Domain name \"%s\" is ambiguous: more than one domain has it. Nothing was deleted.\r\n", name.c_str());
    return;
  }
  if (deleted.outcome == DeletedDomain::Outcome::kNotFound) {
    SendReply("- Error while trying to get domain for delete.\r\n");
    return;
  }
  if (lockedDomainId_ == deleted.id) {
    lockedDomainId_ = 0;
    lockedDomainName_.clear();
  }
  if (deleted.accounts == 0) SendReply("- Error deletings users for dead domain.\r\n");
  SendReply("+ Domain deleted successfully.\r\n");
}

}  // namespace ostrane::dunmere
