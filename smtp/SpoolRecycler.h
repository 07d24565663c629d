#pragma once

// Spool files kept empty for later sessions instead of deleted.
//
// Every message passes through a spool file, and a session's spool is named by
// its thread ("<thread>.xob"), so a server that deleted it after each session
// (and each message) would create and delete a file per message: the costliest
// file-system work a message does (an inode allocated and freed, the domain
// directory's lock taken twice). A session instead empties its spool after a
// message and keeps it for its next one; when it ends the empty file is kept
// here. A pooled thread keeps its handle from one session to the next, so its
// next session in that directory finds the file under its own name and only
// opens it. A session of a thread that kept none there (a new thread, another
// domain) renames another kept file of the directory to its own name: one
// whose thread has ended or waits idle.
//
// Bounded: at most kMostKept files are kept; more are deleted. The files left
// when the server stops are deleted with the recycler (and a killed server's
// are removed at the next start, as every leftover spool is).

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrane {

class SpoolRecycler {
 public:
  static constexpr std::size_t kMostKept = 256;

  SpoolRecycler() = default;
  ~SpoolRecycler();
  SpoolRecycler(const SpoolRecycler&) = delete;
  SpoolRecycler& operator=(const SpoolRecycler&) = delete;

  // Gives a kept file of `path`'s directory the name `path`: the one kept under
  // that name, else another renamed; false when none was kept there (or none
  // could be renamed), and the caller creates it.
  bool Claim(const std::string& path);
  // Empties the spool at `path` (unless the caller did) and keeps it; deletes
  // it instead when the bound is reached, the recycler was closed, or it
  // cannot be emptied.
  void Keep(const std::string& path, bool emptied = false);
  // Deletes every kept file; later Keeps delete at once (the server stops).
  void Close();

  std::size_t KeptCount() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::vector<std::string>> keptByDirectory_;
  std::size_t kept_ = 0;
  bool closed_ = false;
};

}  // namespace ostrane
