#pragma once

// A named mutex used as a single-instance guard: an exclusive flock on
// RunDir()/locks/<SafeObjectName(name)>.lock, held for the life of the object and
// released by the kernel when the process ends in any way. The owner removes the
// file when it lets go; one left by a killed owner is simply taken over.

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

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool alreadyExists_ = false;
};

}  // namespace ostrane
