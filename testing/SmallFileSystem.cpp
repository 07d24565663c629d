/*
 * Mounts a size-limited tmpfs, but only after it finds that the process has a mount namespace
 * other than init's. Problems are reported as gtest failures rather than exceptions; Mounted()
 * tells whether the mount happened, and the destructor detaches it lazily.
 */
#include "testing/SmallFileSystem.h"

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace ostrane::testing {
namespace {

std::string MountNamespace(const char* process) {
  char link[64] = {};
  const auto n = ::readlink((std::string("/proc/") + process + "/ns/mnt").c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

SmallFileSystem::SmallFileSystem(const std::filesystem::path& dir, const char* size) : dir_(dir) {
  // Compares the targets of the /proc/<pid>/ns/mnt links. A link that cannot be read counts as no
  // namespace of its own.
  if (MountNamespace("self").empty() || MountNamespace("self") == MountNamespace("1")) {
    ADD_FAILURE() << "not in a mount namespace of its own: run the test through testing/netns-run.sh";
    return;
  }
  std::filesystem::create_directories(dir_);
  const std::string options = std::string("size=") + size;
  mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  if (!mounted_) ADD_FAILURE() << "mount tmpfs: " << std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

}  // namespace ostrane::testing
