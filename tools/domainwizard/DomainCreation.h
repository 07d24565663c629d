#pragma once

// What the domain wizard does on Finish, without its pages: the mailbox
// directory (one level), the domain's rows and the console's notice.

#include <string>

namespace ostrane::tools {

// The answers the wizard carries from page to page.
struct DomainAnswers {
  std::string name;
  std::string ip;
  std::string dir;  // the mailbox directory: base directory, '/', directory name
};

// The mailbox directory of a base directory and a directory name; the '/' is
// always inserted, also when the base ends in one.
std::string MailboxDirectory(const std::string& base, const std::string& name);

// Makes the last level of `dir` only: false when it exists already, its parent
// is missing, or it cannot be made.
bool MakeMailboxDirectory(const std::string& dir);
// Removes the directory MakeMailboxDirectory made (when it is still empty).
void RemoveMailboxDirectory(const std::string& dir);

// Adds the [Domain] row (no account limit) with "postmaster" and "root" on one
// connection to `connect`, in one transaction. Throws CDBException on a database
// error (nothing is then added); false when the row had nothing to write.
bool AddDomainToDatabase(const DomainAnswers& answers, const std::string& connect);

enum class ConsoleNotice { NoConsole, Posted, PostFailed };
// Tells the running console, if any, that the domain list changed.
ConsoleNotice NotifyConsoleDomainAdded();

}  // namespace ostrane::tools
