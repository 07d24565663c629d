#pragma once

// The hosts file, read as the system's resolver reads it before it asks a name
// server: an administrator who names a mail host or one of this server's
// domains there is answered without any network question. Reading a local
// file never waits on the network, so a session or the lookup thread may do it.

#include <filesystem>
#include <string>
#include <vector>

namespace ostrane {

inline const std::filesystem::path kSystemHostsFile{"/etc/hosts"};

// The IPv4 addresses `file` gives `name` (names compared without ASCII case,
// a trailing "." ignored), in the file's order. Only a regular file is read,
// at most its first kHostsFileMost bytes; a missing or unreadable file gives none.
inline constexpr std::size_t kHostsFileMost = 1 << 20;
std::vector<std::string> HostsFileAddresses(const std::string& name,
                                            const std::filesystem::path& file = kSystemHostsFile);

}  // namespace ostrane
