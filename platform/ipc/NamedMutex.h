#pragma once

// A named mutex used as a single-instance guard: an exclusive flock on
// UserRunDir()/locks/<SafeObjectName(name)>.lock, held for the life of the object and
// released by the kernel when the process ends in any way. The owner removes the
// file when it lets go; one left by a killed owner is simply taken over. The lock
// lives in the user's own part of the run directory, so only another process of
// the same user can hold it: another user's copy of a program neither keeps this
// one from starting nor is kept from starting by it.

#include <filesystem>
#include <string>

namespace ostrane {

class NamedMutex {
 public:
  explicit NamedMutex(const std::string& name);  // e.g. "Prevent2ndInst_CORVANE"
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when another live process held the mutex when this object was made;
  // this object then holds nothing.
  bool AlreadyExists() const { return alreadyExists_; }
  // True when this object holds the mutex.
  bool Owned() const { return fd_ >= 0; }
  // Why the mutex could be neither taken nor found held (empty otherwise).
  const std::string& Error() const { return error_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool alreadyExists_ = false;
  std::string error_;
};

}  // namespace ostrane
