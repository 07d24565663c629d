#pragma once

// The part of the shared run directory that belongs to one user.
//
// The run directory is open to every local user, so a lock file or a control
// endpoint kept there could be made, held or bound by anyone: a program that
// obeyed such a file would take another user's lock for a running instance of
// itself and send its controls to another user's socket. A program's single-
// instance locks and its service files therefore live in RunDir()/user-<euid>,
// a directory its user makes with mode 0700. Nobody but that user (and root)
// can create a file inside it, so whatever is found there is the user's own;
// the directory itself is checked (with lstat: a real directory, owned by the
// effective user, no access for group or others) before anything in it is
// used. An entry of that name that fails the check is moved aside when this
// process may (its own entry, or root, who may rename any entry of the sticky
// run directory); another user's is refused, loudly. Moving aside is one
// exchange with a new private directory made under a random name beside it,
// so neither names planted beside it nor a user re-making the entry while the
// program starts can keep the directory from being ready.

#include <filesystem>
#include <string>

namespace ostrane::ipc {

// RunDir()/user-<effective uid of this process>.
std::filesystem::path UserRunDir();

// Whether UserRunDir() passes the check above. Nothing is created or moved.
bool UserRunDirTrusted();

// Makes UserRunDir() ready, and the directory `sub` inside it when given:
// creates what is missing (mode 0700) and moves aside an entry that fails the
// check where this process may. Returns an empty string when the directory can
// be used, else the reason it cannot.
std::string PrepareUserRunDir(const std::string& sub = {});

}  // namespace ostrane::ipc
