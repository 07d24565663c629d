#pragma once

// Flushing several files to disk at once. Each fdatasync waits for the device
// to write the file and empty its write cache; a message appended to fifty
// mailboxes that flushed them one after another would wait fifty times in a
// row, holding every mailbox's lock all the while. Flushes issued together are
// served together (the device empties its cache once for all that wait), so
// the files are handed to a process-wide crew of flushing threads, and the
// calling thread flushes too.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ostrane {

// fdatasync on every descriptor, at once. True when all succeeded; otherwise
// false with errno from a failed one. Works (one after another) even when no
// thread can be started.
bool FlushTogether(const std::vector<int>& fds);

// For mailboxes just created, `directories` naming each one's directory:
// flushes once each directory in which many were created, all at once. The
// first flush of a new file also flushes its directory's new entry on some
// file systems (ext4 without a journal): hundreds of new mailboxes of one
// domain flushed at once would queue on their one directory, while after
// this flush they find nothing left to write there. A directory with fewer
// new mailboxes is left to their own flushes, since a directory flush costs
// a device flush of its own. True when all succeeded; otherwise false with
// errno from a failed one.
bool FlushNewEntries(std::vector<std::string> directories);

// Runs job(0) .. job(count - 1) at once on the same crew (the caller runs
// some too) and returns when all have ended. The jobs must not throw. Runs
// them one after another when no thread can be started.
void RunTogether(std::size_t count, const std::function<void(std::size_t)>& job);

}  // namespace ostrane
