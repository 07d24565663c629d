#pragma once

// Opening a file on a thread that must never wait on it (a GUI thread, or a
// delivery holding other mailboxes' locks): a FIFO without a writer, a
// terminal or another device would block the open or the reads and writes
// that follow, or swallow what is written, so only a regular file is opened.

#include <sys/types.h>

#include <filesystem>

namespace ostrane {

enum class LinkHandling { kFollow, kRefuse };

// A read-only descriptor (close-on-exec, blocking reads) of the regular file
// `path` names, following symbolic links unless `links` refuses them; -1 with
// errno set when it cannot be opened or is not a regular file (EISDIR for a
// directory, ELOOP for a refused link, ENXIO otherwise). The open itself
// never waits for another process.
int OpenRegularFileForReading(const std::filesystem::path& path, LinkHandling links = LinkHandling::kFollow);

// The same with any open flags (O_CLOEXEC and O_NOCTTY are added): with
// O_CREAT a missing file is made with `mode`, with O_TRUNC a regular one is
// emptied; anything else named by the path is neither opened nor changed.
int OpenRegularFile(const std::filesystem::path& path, int flags, LinkHandling links = LinkHandling::kFollow,
                    mode_t mode = 0);

}  // namespace ostrane
