#pragma once

// A session keeps the message it is receiving in a spool file "<thread>.xob" in
// its domain's directory (or the queue directory) and empties it when the
// message ends (SpoolRecycler keeps the empty files for later sessions and
// removes them when the server stops). A run that was killed leaves its spool
// files behind, and nothing ever reads them: they are removed at start, before
// the first session.

#include <string>
#include <vector>

namespace ostrane {

// Removes every "<digits>.xob" file directly in `domainDirs` and `queueDir`;
// a directory that cannot be read is skipped. Returns how many were removed.
std::size_t RemoveLeftoverSpools(const std::vector<std::string>& domainDirs, const std::string& queueDir);

}  // namespace ostrane
