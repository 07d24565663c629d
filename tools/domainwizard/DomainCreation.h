#pragma once

// What the domain wizard does on Finish, without its pages: the mailbox
// directory (one level), the domain's rows and the console's notice.

#include "records/DomainRows.h"

#include <string>

namespace ostrane::tools {

// The answers the wizard carries from page to page.
struct DomainAnswers {
  std::string name;
  std::string ip;
  std::string dir;  // the mailbox directory: base directory, '/', directory name
};

// The mailbox directory of a base directory and a directory name, joined by a
// '/' and, when absolute, in the normal form domain directories are stored in
// (no "." or ".." parts, no doubled separators).
std::string MailboxDirectory(const std::string& base, const std::string& name);

// Makes the last level of `dir` only: false when it exists already, its parent
// is missing, or it cannot be made.
bool MakeMailboxDirectory(const std::string& dir);
// Removes the directory MakeMailboxDirectory made (when it is still empty).
void RemoveMailboxDirectory(const std::string& dir);

// The check every path that adds a domain makes (CheckDomainFields): a name
// another domain has, a directory another uses or that reaches into another's
// or the queue directory, is refused. Throws
// CDBException on a database error.
DomainCheck CheckDomainAnswers(const DomainAnswers& answers, const std::string& connect);

// Adds the [Domain] row (no account limit) with "postmaster" and "root" on one
// connection to `connect`, in one transaction, after the same check. Throws
// CDBException on a database error (nothing is then added); id 0 when refused
// or when the row had nothing to write.
AddedDomain AddDomainToDatabase(const DomainAnswers& answers, const std::string& connect);

enum class ConsoleNotice { NoConsole, Posted, PostFailed };
// Tells the running console, if any, that the domain list changed.
ConsoleNotice NotifyConsoleDomainAdded();

}  // namespace ostrane::tools
