#pragma once

// A domain's mail directory, made by every program that adds a domain or moves
// one to another directory. A domain's mail is kept there: without it every
// delivery to the domain and every login to its mailboxes fails.

#include <string>

namespace ostrane {

struct DomainDirectoryResult {
  bool ok = false;       // the directory is there now
  bool created = false;  // this call made it (undo with RemoveCreatedDomainDirectory)
  int error = 0;         // errno of the failure; ENOTDIR when the name is taken by something else
};

// Makes the last level of `dir` (mode 0750: mailboxes are private); the levels
// above must exist. A directory that is already there stays as it is.
DomainDirectoryResult MakeDomainDirectory(const std::string& dir);

// Removes a directory MakeDomainDirectory created, when the domain it was made
// for was not added after all. Only an empty directory goes.
void RemoveCreatedDomainDirectory(const std::string& dir, const DomainDirectoryResult& made);

}  // namespace ostrane
