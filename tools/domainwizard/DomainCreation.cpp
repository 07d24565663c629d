#include "tools/domainwizard/DomainCreation.h"

#include "platform/ipc/WindowEndpoint.h"
#include "records/Database.h"
#include "records/DomainRows.h"
#include "serverhost/ServerMessages.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ostrane::tools {

std::string MailboxDirectory(const std::string& base, const std::string& name) { return base + '/' + name; }

bool MakeMailboxDirectory(const std::string& dir) { return ::mkdir(dir.c_str(), 0777) == 0; }

void RemoveMailboxDirectory(const std::string& dir) { ::rmdir(dir.c_str()); }

bool AddDomainToDatabase(const DomainAnswers& answers, const std::string& connect) {
  CDatabase database;
  database.Open(connect);
  const DomainFields fields{answers.name, answers.ip, answers.dir, 0};
  return AddDomainWithBuiltInAccounts(database, fields, BuiltInAccountOrder::PostmasterFirst).has_value();
}

ConsoleNotice NotifyConsoleDomainAdded() {
  const auto console = FindWindow(kConsoleWindowTitle);
  if (!console) return ConsoleNotice::NoConsole;
  return PostMessage(*console, WM_DOMAIN_LIST_CHANGED, 0, 0) ? ConsoleNotice::Posted : ConsoleNotice::PostFailed;
}

}  // namespace ostrane::tools
