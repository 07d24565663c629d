#pragma once

// A small tmpfs, for tests of what a program does when a file system runs out
// of room. It is only ever mounted in a mount namespace of the test's own (the
// test runs through testing/netns-run.sh, which gives it one), so the
// machine's mounts stay as they are; elsewhere the test fails.

#include <filesystem>

namespace ostrane::testing {

class SmallFileSystem {
 public:
  // Mounts a tmpfs of `size` (for example "64k") on `dir`, made when missing.
  SmallFileSystem(const std::filesystem::path& dir, const char* size);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
};

}  // namespace ostrane::testing
