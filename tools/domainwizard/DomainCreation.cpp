/*
 * Free functions behind the domain wizard's Finish. The check and the insert each open their own
 * database connection from the connection string. The directory helpers make or remove only the
 * last level of a path. The notice posts the domain-list-changed message to the console window, if
 * one is found.
 */
#include "tools/domainwizard/DomainCreation.h"

#include "mailstore/DomainDirectory.h"
#include "platform/ipc/WindowEndpoint.h"
#include "records/Database.h"
#include "records/DomainRows.h"
#include "serverhost/ServerMessages.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ostrane::tools {

std::string MailboxDirectory(const std::string& base, const std::string& name) {
  const std::string typed = base + '/' + name;
  // If NormalDomainDirectory gives no value, for example for a relative base, the joined text is
  // returned as typed: "mail" and "x" give "mail/x".
  return NormalDomainDirectory(typed).value_or(typed);
}

// mkdir makes a single level and fails if the path exists or its parent is missing. The 0777 mode
// is narrowed by the process umask.
bool MakeMailboxDirectory(const std::string& dir) { return ::mkdir(dir.c_str(), 0777) == 0; }

void RemoveMailboxDirectory(const std::string& dir) { ::rmdir(dir.c_str()); }

DomainCheck CheckDomainAnswers(const DomainAnswers& answers, const std::string& connect) {
  CDatabase database;
  database.Open(connect);
  return CheckDomainFields(database, {answers.name, answers.ip, answers.dir});
}

AddedDomain AddDomainToDatabase(const DomainAnswers& answers, const std::string& connect) {
  CDatabase database;
  database.Open(connect);
  const DomainFields fields{answers.name, answers.ip, answers.dir, 0};
  return AddDomainWithBuiltInAccounts(database, fields, BuiltInAccountOrder::PostmasterFirst);
}

ConsoleNotice NotifyConsoleDomainAdded() {
  const auto console = FindOwnWindow(kConsoleWindowTitle);
  if (!console) return ConsoleNotice::NoConsole;
  // The message carries zero in both parameters. A false result from PostMessage becomes
  // PostFailed, which the caller reports to the user.
  return PostMessage(*console, WM_DOMAIN_LIST_CHANGED, 0, 0) ? ConsoleNotice::Posted : ConsoleNotice::PostFailed;
}

}  // namespace ostrane::tools
