#pragma once

// Opening a file to read it on a thread that must never wait on it (a GUI
// thread): a FIFO without a writer, a terminal or another device would block
// the open or the reads that follow, so only a regular file is opened.

#include <filesystem>

namespace ostrane {

enum class LinkHandling { kFollow, kRefuse };

// A read-only descriptor (close-on-exec, blocking reads) of the regular file
// `path` names, following symbolic links unless `links` refuses them; -1 with
// errno set when it cannot be opened or is not a regular file (EISDIR for a
// directory, ELOOP for a refused link, ENXIO otherwise). The open itself
// never waits for another process.
int OpenRegularFileForReading(const std::filesystem::path& path, LinkHandling links = LinkHandling::kFollow);

}  // namespace ostrane
