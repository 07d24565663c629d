#include "mailstore/DomainDirectory.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrane {

DomainDirectoryResult MakeDomainDirectory(const std::string& dir) {
  if (dir.empty()) return {false, false, ENOENT};
  if (::mkdir(dir.c_str(), 0750) == 0) return {true, true, 0};
  const int error = errno;
  if (error != EEXIST) return {false, false, error};
  struct stat existing {};
  if (::stat(dir.c_str(), &existing) != 0) return {false, false, errno};
  if (!S_ISDIR(existing.st_mode)) return {false, false, ENOTDIR};
  return {true, false, 0};
}

void RemoveCreatedDomainDirectory(const std::string& dir, const DomainDirectoryResult& made) {
  if (made.created) ::rmdir(dir.c_str());
}

}  // namespace ostrane
